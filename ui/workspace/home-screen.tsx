import { memo, useCallback, useEffect, useId, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { DatabaseHandle } from "../data/database-handle";
import { discardDraft, flushDrafts, keepDraft } from "../data/note-drafts";
import type { SearchHit } from "../data/note-search";
import { createFolder, createNote, deleteFolder, deleteNote, loadAll, readNote, renameNote, saveNoteContent } from "../data/note-store";
import type { ExpandedFolders, Folder, Note, NoteSummary, NotesByFolder } from "../data/records";
import { ConfirmDialog } from "./dialogs/confirm-dialog";
import { TextFieldDialog } from "./dialogs/text-field-dialog";
import { NoteEditor, type DraftStore } from "./editor/note-editor";
import { loadSourceEditor } from "./editor/source/source-editor";
import { readTypedKey } from "./editor/source/typed-key";
import { FolderColumn } from "./panel/folder-column";
import { FolderList, type FolderListActions } from "./panel/folder-list";
import { OptionsMenu } from "./panel/options-menu";
import { PanelToggleButton } from "./panel/panel-toggle-button";
import { linkLibrary, resolveNoteLink, type LinkLibrary } from "./preview/note-links";
import { NoteLinksContext, type NoteLinks } from "./preview/note-links-context";
import { QuickSwitcher } from "./search/quick-switcher";
import { SearchField } from "./search/search-field";
import { SearchResults } from "./search/search-results";
import { useNoteSearch } from "./search/use-note-search";
import { useOptionKeys } from "./search/use-option-keys";
import { useShortcuts } from "./use-shortcuts";

// The folder menu sits at a fixed offset per position, whatever the folders
// above it show.
const folderMenuTop = (position: number) => position * 40 + 56;

const noHits: SearchHit[] = [];
const noDrafts: ReadonlySet<number> = new Set();

const withId = (ids: ReadonlySet<number>, id: number) => (ids.has(id) ? ids : new Set(ids).add(id));
const withoutId = (ids: ReadonlySet<number>, id: number) => {
  if (!ids.has(id)) return ids;
  const rest = new Set(ids);
  rest.delete(id);
  return rest;
};

// Drawn again only when its own inputs change, not at each key stroke in
// the search field or a dialog.
const Editor = memo(NoteEditor);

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
  const [menuNote, setMenuNote] = useState<NoteSummary | null>(null);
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
  const [showSwitcher, setShowSwitcher] = useState(false);
  const [savedCount, setSavedCount] = useState(0);
  // Notes holding unsaved text, and the one whose text could not be kept.
  const [draftIds, setDraftIds] = useState(noDrafts);
  const [draftNotKept, setDraftNotKept] = useState<number | null>(null);
  const menuElements = useRef(new Map<number, HTMLElement>());
  const searchField = useRef<HTMLInputElement>(null);
  const focusBeforeSwitcher = useRef<Element | null>(null);
  const isShown = useRef(true);

  useEffect(() => {
    isShown.current = true;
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
      setDraftIds: whileShown(setDraftIds),
    }).then((handle) => {
      console.info(handle);
      if (shown) setIsLoading(false);
    });
    // Typed text waiting for its delay is written when the page is hidden
    // or closed, and when the home screen is left.
    const hidden = () => void flushDrafts();
    window.addEventListener("pagehide", hidden);
    document.addEventListener("visibilitychange", hidden);
    // The source editor's code, fetched while the user picks a note.
    void loadSourceEditor();
    return () => {
      shown = false;
      isShown.current = false;
      window.removeEventListener("pagehide", hidden);
      document.removeEventListener("visibilitychange", hidden);
      void flushDrafts();
    };
  }, []);

  // Opening reads the note's text; of several notes opened quickly, the
  // last one opened wins.
  const openings = useRef(0);
  const openNote = useCallback(
    async (noteId: number) => {
      const ticket = ++openings.current;
      void flushDrafts();
      try {
        const note = await readNote(dbHandle, noteId);
        // Typing that came back to the saved text leaves nothing unsaved.
        if (note && note.draft != null && note.draft === note.content) {
          setDraftIds((ids) => withoutId(ids, noteId));
          discardDraft(dbHandle, noteId).catch((error) => console.error("Failed to discard the draft:", error));
        }
        if (note && openings.current === ticket && isShown.current) {
          // A key typed into the open note meanwhile belongs to it.
          readTypedKey();
          setActiveNote(note);
        }
      } catch {
        if (openings.current === ticket && isShown.current) window.alert(t("panel.openNoteFailed"));
      }
    },
    [dbHandle, t],
  );
  const openNoteRef = useRef(openNote);
  useEffect(() => {
    openNoteRef.current = openNote;
  }, [openNote]);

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

  // Typed text goes to the database a moment after the typing; the panel
  // marks the note at once.
  const drafts = useMemo<DraftStore>(
    () => ({
      keep: (noteId, text) => {
        setDraftIds((ids) => withId(ids, noteId));
        keepDraft(dbHandle, noteId, text, {
          onKept: (id) => setDraftNotKept((failed) => (failed === id ? null : failed)),
          onFailed: (id) => setDraftNotKept(id),
        });
      },
      discard: (noteId) => {
        setDraftIds((ids) => withoutId(ids, noteId));
        setDraftNotKept((failed) => (failed === noteId ? null : failed));
        discardDraft(dbHandle, noteId).catch((error) => {
          console.error("Failed to discard the draft:", error);
          setDraftIds((ids) => withId(ids, noteId));
        });
      },
    }),
    [dbHandle],
  );

  // Never raises to the editor; false tells it the draft is still unsaved.
  const onSaveNote = useCallback(
    async (noteId: number, content: string) => {
      try {
        await saveNoteContent(dbHandle, noteId, content);
        setSavedCount((count) => count + 1);
        setDraftIds((ids) => withoutId(ids, noteId));
        return true;
      } catch (error) {
        console.error("Failed to update note:", error);
        // The text stays a draft, as if it had just been typed.
        drafts.keep(noteId, () => content);
        void flushDrafts(noteId);
        window.alert("Failed to save note");
        return false;
      }
    },
    [dbHandle, drafts],
  );
  const onCloseNote = useCallback(() => {
    void flushDrafts();
    setActiveNote(null);
  }, []);

  // Search answers again whenever the notes changed.
  const notesVersion = useMemo(() => ({ notesByFolder, savedCount }), [notesByFolder, savedCount]);
  const folderPaths = useMemo(() => folderList.map((folder) => folder.name), [folderList]);
  const search = useNoteSearch(dbHandle, notesVersion, folderPaths);
  const searchId = useId();
  const hits = search.answer?.hits ?? noHits;
  const chooseHit = useCallback((hit: SearchHit) => void openNote(hit.id), [openNote]);
  const searchKeys = useOptionKeys(hits, chooseHit, () => search.setQuery(""));
  const optionId = (index: number) => `${searchId}-hit-${index}`;

  const allNotes = useMemo(
    () => (showSwitcher ? folderList.flatMap((folder) => notesByFolder[folder.id] ?? []) : []),
    [showSwitcher, folderList, notesByFolder],
  );
  const folderNames = useMemo(() => new Map(folderList.map((folder) => [folder.id, folder.name])), [folderList]);
  // Links between notes lead from the open note's folder; a link to a
  // heading scrolls there once its note is shown.
  const [linkedHeading, setLinkedHeading] = useState<NoteLinks["heading"]>(null);
  // Made when a preview first asks, not at each change of the notes.
  const library = useMemo(() => {
    let made: LinkLibrary | undefined;
    return () => (made ??= linkLibrary(folderList, notesByFolder));
  }, [folderList, notesByFolder]);
  const activeNoteId = activeNote?.id;
  const activeFolderId = activeNote?.folder_id;
  const noteLinks = useMemo<NoteLinks>(
    () => ({
      resolve: (href) => {
        const made = library();
        return resolveNoteLink(href, activeFolderId === undefined ? undefined : made.byId.get(activeFolderId), made);
      },
      open: (noteId, fragment) => {
        setLinkedHeading(fragment ? { noteId, fragment } : null);
        if (noteId !== activeNoteId) void openNote(noteId);
      },
      heading: linkedHeading,
      headingShown: () => setLinkedHeading(null),
    }),
    [activeFolderId, library, activeNoteId, openNote, linkedHeading],
  );
  const closeSwitcher = () => {
    setShowSwitcher(false);
    const previous = focusBeforeSwitcher.current;
    if (previous instanceof HTMLElement && previous.isConnected) previous.focus();
  };

  const isDialogOpen =
    showFolderDialog || showNoteDialog || showRenameNoteDialog || showDeleteNoteConfirm || showDeleteFolderConfirm || showSwitcher;
  useShortcuts(
    {
      k: () => {
        setIsPanelOpen(true);
        searchField.current?.focus();
        searchField.current?.select();
      },
      p: () => {
        focusBeforeSwitcher.current = document.activeElement;
        setShowSwitcher(true);
      },
      n: () => setShowFolderDialog(true),
    },
    !isDialogOpen,
  );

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

  // Stable, so that the folder list is not drawn again for a key stroke in
  // a dialog or a change it does not show.
  const menuNoteId = useRef<number | undefined>(undefined);
  useEffect(() => {
    menuNoteId.current = menuNote?.id;
  }, [menuNote]);
  const folderListActions = useMemo<FolderListActions>(
    () => ({
      toggleFolder: (folderId) => setExpandedFolders((flags) => ({ ...flags, [folderId]: !flags[folderId] })),
      toggleFolderMenu: (position) => setOpenFolderMenu((open) => (open === position ? null : position)),
      selectNote: (noteId) => void openNoteRef.current(noteId),
      toggleNoteMenu: (note, folderId) => {
        if (menuNoteId.current === note.id) {
          setMenuNote(null);
          return;
        }
        setMenuNote({ ...note, folder_id: folderId });
        setRenameTitle(note.title);
      },
      renameNote: () => setShowRenameNoteDialog(true),
      deleteNote: () => {
        setDeleteNoteFailure("");
        setShowDeleteNoteConfirm(true);
      },
    }),
    [],
  );

  const folderMenu = openFolderMenu !== null && folderAtMenu && (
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
  );

  return (
    <div className="ml-20 flex h-screen bg-(--background) text-(--on-background)">
      <PanelToggleButton isPanelOpen={isPanelOpen} onToggle={() => setIsPanelOpen((open) => !open)} />

      <FolderColumn
        isPanelOpen={isPanelOpen}
        isLoading={isLoading}
        onAddFolder={() => setShowFolderDialog(true)}
        search={
          <SearchField
            ref={searchField}
            query={search.query}
            listId={`${searchId}-hits`}
            activeOptionId={hits.length ? optionId(searchKeys.active) : undefined}
            onQueryChange={search.setQuery}
            onKeyDown={searchKeys.onKeyDown}
          />
        }
        results={
          search.query.trim() ? (
            <SearchResults
              answer={search.answer}
              failed={search.failed}
              listId={`${searchId}-hits`}
              optionId={optionId}
              active={searchKeys.active}
              onChoose={chooseHit}
              onHover={searchKeys.setActive}
            />
          ) : null
        }
      >
        <FolderList
          folders={folderList}
          notesByFolder={notesByFolder}
          expandedFolders={expandedFolders}
          activeNoteId={activeNote?.id}
          menuNoteId={menuNote?.id}
          draftIds={draftIds}
          openFolderMenu={openFolderMenu}
          actions={folderListActions}
          folderMenu={folderMenu}
          hidden={search.query.trim() !== ""}
        />
      </FolderColumn>

      <section className="ml-56 flex-1 overflow-x-hidden bg-(--surface) md:ml-72">
        <NoteLinksContext value={noteLinks}>
          <Editor
            activeNote={activeNote}
            onSaveNote={onSaveNote}
            onCloseNote={onCloseNote}
            drafts={drafts}
            draftNotKept={draftNotKept !== null && draftNotKept === activeNote?.id}
          />
        </NoteLinksContext>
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
      {showSwitcher && (
        <QuickSwitcher notes={allNotes} folderNames={folderNames} onOpen={(note) => void openNote(note.id)} onClose={closeSwitcher} />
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
