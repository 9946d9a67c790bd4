import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { DatabaseHandle } from "../data/database-handle";
import { createFolder, createNote, deleteFolder, deleteNote, loadAll, renameNote, saveNoteContent } from "../data/note-store";
import type { ExpandedFolders, Folder, Note, NotesByFolder } from "../data/records";
import { ConfirmDialog } from "./dialogs/confirm-dialog";
import { TextFieldDialog } from "./dialogs/text-field-dialog";
import { NoteEditor } from "./editor/note-editor";
import { FolderBlock } from "./panel/folder-block";
import { FolderColumn } from "./panel/folder-column";
import { NoteRow } from "./panel/note-row";
import { OptionsMenu } from "./panel/options-menu";
import { PanelToggleButton } from "./panel/panel-toggle-button";

// The folder menu sits at a fixed offset per position, whatever the folders
// above it show.
const folderMenuTop = (position: number) => position * 40 + 56;

// The home screen owns the in-memory copy of the user's folders and notes
// while it is shown; everything is read again each time it is entered.
export function HomeScreen() {
  const { t } = useTranslation();
  const [folderList, setFolderList] = useState<Folder[]>([]);
  const [notesByFolder, setNotesByFolder] = useState<NotesByFolder>({});
  const [activeNote, setActiveNote] = useState<Note | null>(null);
  const [expandedFolders, setExpandedFolders] = useState<ExpandedFolders>({});
  const [dbHandle, setDbHandle] = useState<DatabaseHandle | null>(null);
  const [openFolderMenu, setOpenFolderMenu] = useState<number | null>(null);
  const [menuNote, setMenuNote] = useState<Note | null>(null);
  const [isPanelOpen, setIsPanelOpen] = useState(false);
  const [showFolderDialog, setShowFolderDialog] = useState(false);
  const [newFolderName, setNewFolderName] = useState("");
  const [showNoteDialog, setShowNoteDialog] = useState(false);
  const [newNoteTitle, setNewNoteTitle] = useState("");
  const [targetFolderId, setTargetFolderId] = useState<number | null>(null);
  const [showRenameNoteDialog, setShowRenameNoteDialog] = useState(false);
  const [renameTitle, setRenameTitle] = useState("");
  const [showDeleteFolderConfirm, setShowDeleteFolderConfirm] = useState(false);
  const [folderToDelete, setFolderToDelete] = useState<number | null>(null);
  const [showDeleteNoteConfirm, setShowDeleteNoteConfirm] = useState(false);
  const [deleteNoteFailure, setDeleteNoteFailure] = useState("");
  const [errorMessage, setErrorMessage] = useState("");
  const [isLoading, setIsLoading] = useState(true);
  const menuElements = useRef(new Map<number, HTMLElement>());

  useEffect(() => {
    let shown = true;
    const whileShown =
      <T,>(set: (value: T) => void) =>
      (value: T) => {
        if (shown) set(value);
      };
    void loadAll({
      setFolderList: whileShown(setFolderList),
      setNotesByFolder: whileShown(setNotesByFolder),
      setHandle: whileShown(setDbHandle),
    }).then((handle) => {
      console.info(handle);
      if (shown) setIsLoading(false);
    });
    return () => {
      shown = false;
    };
  }, []);

  // A press outside the open folder menu and its button closes the menu,
  // on the press itself, before the click that may follow.
  useEffect(() => {
    if (openFolderMenu === null) return;
    const onPress = (event: MouseEvent) => {
      const menu = menuElements.current.get(openFolderMenu);
      const button = document.querySelector(`.three-dots-button[data-index="${openFolderMenu}"]`);
      if (!menu || !button) return;
      const target = event.target as Node;
      if (!menu.contains(target) && !button.contains(target)) setOpenFolderMenu(null);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [openFolderMenu]);

  // Never raises to the editor; false tells it the draft is still unsaved.
  const onSaveNote = useCallback(
    async (noteId: number, content: string) => {
      try {
        await saveNoteContent(dbHandle, noteId, content, setNotesByFolder);
        return true;
      } catch (error) {
        console.error("Failed to update note:", error);
        window.alert("Failed to save note");
        return false;
      }
    },
    [dbHandle],
  );
  const onCloseNote = useCallback(() => setActiveNote(null), []);

  const folderAtMenu = openFolderMenu === null ? undefined : folderList[openFolderMenu];

  const submitFolder = () =>
    void createFolder({
      name: newFolderName,
      folderList,
      handle: dbHandle,
      setName: setNewFolderName,
      setDialogOpen: setShowFolderDialog,
      setFolderList,
      setError: setErrorMessage,
    });

  const submitNote = () =>
    void createNote({
      title: newNoteTitle,
      folderId: targetFolderId!,
      handle: dbHandle,
      setTitle: setNewNoteTitle,
      setDialogOpen: setShowNoteDialog,
      setError: setErrorMessage,
      updateNotesByFolder: setNotesByFolder,
      updateExpandedFolders: setExpandedFolders,
    });

  const submitRename = async () => {
    const title = renameTitle.trim();
    if (!title) {
      setErrorMessage("Note title cannot be empty");
      return;
    }
    try {
      await renameNote(dbHandle, menuNote!.id, title, setNotesByFolder);
      setShowRenameNoteDialog(false);
      setRenameTitle("");
      setMenuNote(null);
    } catch (error) {
      console.error("Failed to rename note:", error);
      setErrorMessage("Failed to rename note");
    }
  };

  const confirmDeleteNote = async () => {
    if (!menuNote) return;
    try {
      await deleteNote({
        handle: dbHandle,
        noteId: menuNote.id,
        folderId: menuNote.folder_id,
        activeNote,
        updateNotesByFolder: setNotesByFolder,
        setActiveNote,
      });
      setShowDeleteNoteConfirm(false);
      setMenuNote(null);
    } catch (error) {
      console.error("Failed to delete note:", error);
      // The confirmation stays open and says so itself.
      setDeleteNoteFailure("Failed to delete note");
    }
  };

  const confirmDeleteFolder = async () => {
    setShowDeleteFolderConfirm(false);
    try {
      await deleteFolder({
        folderId: folderToDelete!,
        folderList,
        notesByFolder,
        activeNote,
        handle: dbHandle,
        setFolderList,
        setNotesByFolder,
        setOpenFolderMenu,
        setActiveNote,
      });
    } catch (error) {
      console.error("Failed to delete folder:", error);
      window.alert("Failed to delete folder");
    }
    setFolderToDelete(null);
  };

  const toggleNoteMenu = (note: Note, folderId: number) => {
    if (menuNote?.id === note.id) {
      setMenuNote(null);
      return;
    }
    setMenuNote({ ...note, folder_id: folderId });
    setRenameTitle(note.title);
  };

  return (
    <div className="ml-20 flex h-screen bg-(--background) text-(--on-background)">
      <PanelToggleButton isPanelOpen={isPanelOpen} onToggle={() => setIsPanelOpen((open) => !open)} />

      <FolderColumn isPanelOpen={isPanelOpen} isLoading={isLoading} onAddFolder={() => setShowFolderDialog(true)}>
        {folderList.map((folder, position) => {
          const notes = notesByFolder[folder.id];
          const isExpanded = expandedFolders[folder.id] ?? false;
          return (
            <FolderBlock
              key={folder.id}
              folder={folder}
              position={position}
              optionsLabel={t("panel.folderOptions")}
              isExpanded={isExpanded}
              isMenuOpen={openFolderMenu === position}
              onToggle={() => setExpandedFolders((flags) => ({ ...flags, [folder.id]: !flags[folder.id] }))}
              onToggleMenu={() => setOpenFolderMenu((open) => (open === position ? null : position))}
            >
              {isExpanded &&
                notes?.map((note) => (
                  <NoteRow
                    key={note.id}
                    note={note}
                    isActive={activeNote?.id === note.id}
                    isMenuOpen={menuNote?.id === note.id}
                    onSelect={() => setActiveNote(note)}
                    onToggleMenu={() => toggleNoteMenu(note, folder.id)}
                    onRename={() => setShowRenameNoteDialog(true)}
                    onDelete={() => {
                      setDeleteNoteFailure("");
                      setShowDeleteNoteConfirm(true);
                    }}
                  />
                ))}
            </FolderBlock>
          );
        })}
        {openFolderMenu !== null && folderAtMenu && (
          // `contents` keeps the list's own box as the menu's reference.
          <li className="contents">
            <OptionsMenu
              ref={(element) => {
                if (element) menuElements.current.set(openFolderMenu, element);
                else menuElements.current.clear();
              }}
              label={t("panel.folderOptions")}
              className="right-4"
              style={{ top: folderMenuTop(openFolderMenu) }}
              entries={[
                {
                  label: t("panel.createNote"),
                  tone: "plain",
                  onChoose: () => {
                    setTargetFolderId(folderAtMenu.id);
                    setShowNoteDialog(true);
                    setOpenFolderMenu(null);
                  },
                },
                // No folder operation renames; the entry is there and does nothing.
                { label: t("panel.renameFolder"), tone: "plain", onChoose: () => undefined },
                {
                  label: t("panel.deleteFolder"),
                  tone: "destructive",
                  onChoose: () => {
                    setFolderToDelete(folderAtMenu.id);
                    setShowDeleteFolderConfirm(true);
                    setOpenFolderMenu(null);
                  },
                },
              ]}
            />
          </li>
        )}
      </FolderColumn>

      <section className="ml-56 flex-1 overflow-x-hidden bg-(--surface) md:ml-72">
        <NoteEditor activeNote={activeNote} onSaveNote={onSaveNote} onCloseNote={onCloseNote} />
      </section>

      {showFolderDialog && (
        <TextFieldDialog
          title={t("panel.createFolder")}
          placeholder={t("panel.folderName")}
          value={newFolderName}
          errorMessage={errorMessage}
          actionLabel={t("panel.create")}
          onChange={setNewFolderName}
          onAction={submitFolder}
          onCancel={() => setShowFolderDialog(false)}
        />
      )}
      {showNoteDialog && (
        <TextFieldDialog
          title={t("panel.createNote")}
          placeholder={t("panel.noteTitle")}
          value={newNoteTitle}
          errorMessage={errorMessage}
          actionLabel={t("panel.create")}
          onChange={setNewNoteTitle}
          onAction={submitNote}
          onCancel={() => setShowNoteDialog(false)}
        />
      )}
      {showRenameNoteDialog && (
        <TextFieldDialog
          variant="rename"
          title={t("panel.renameNote")}
          placeholder={t("panel.noteTitle")}
          value={renameTitle}
          errorMessage={errorMessage}
          actionLabel={t("panel.rename")}
          onChange={(title) => {
            setRenameTitle(title);
            setErrorMessage("");
          }}
          onAction={() => void submitRename()}
          onCancel={() => {
            setShowRenameNoteDialog(false);
            setErrorMessage("");
          }}
        />
      )}
      {showDeleteNoteConfirm && (
        <ConfirmDialog
          title={t("panel.deleteNoteConfirm")}
          body={t("panel.deleteNoteWarning")}
          actionLabel={t("panel.delete")}
          failure={deleteNoteFailure}
          onConfirm={() => void confirmDeleteNote()}
          onCancel={() => setShowDeleteNoteConfirm(false)}
        />
      )}
      {showDeleteFolderConfirm && (
        <ConfirmDialog
          title={t("panel.deleteFolderConfirm")}
          body={t("panel.deleteFolderWarning")}
          actionLabel={t("panel.delete")}
          onConfirm={() => void confirmDeleteFolder()}
          onCancel={() => {
            setShowDeleteFolderConfirm(false);
            setFolderToDelete(null);
          }}
        />
      )}
    </div>
  );
}
