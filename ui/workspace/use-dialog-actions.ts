import { useTranslation } from "react-i18next";
import { descendantIds } from "../data/folder-paths";
import { createFolder, createNote, deleteFolder, deleteNote, nestedLeafProblem, readLibrary, renameNote } from "../data/note-store";
import type { Folder, NoteSummary } from "../data/records";
import { readDeletion, undoDeletion, type Deletion } from "../data/trash";
import { useShowNotice } from "../notices/notices";
import { useRestoreTexts } from "../trash";
import type { FolderMenuState } from "./folder-menu";
import type { HomeDialogs } from "./use-home-dialogs";
import type { Library } from "./use-library";
import type { Selection } from "./use-selection";

// What the dialogs' buttons do: the note store's answers go back into the
// screen's state and into the dialog, which closes once it is done.
export function useDialogActions(library: Library, selection: Selection, dialogs: HomeDialogs, folderMenu: FolderMenuState) {
  const { t } = useTranslation();
  const { dbHandle, folderList, setFolderList, notesByFolder, notesLoaded, setNotesByFolder, setExpandedFolders } = library;
  const { activeNote, setActiveNote, setMenuNote } = selection;
  const { close, setError } = dialogs;
  const showNotice = useShowNotice();
  const restoreTexts = useRestoreTexts();

  // Says where the deleted notes went, with the Undo that brings them back
  // and shows them in the panel again (null: what went is unknown).
  const movedToTrash = (deletion: Deletion | null) =>
    showNotice({
      message: t("trash.movedToTrash"),
      action: deletion
        ? {
            label: t("trash.undo"),
            run: async () => {
              try {
                await undoDeletion(dbHandle, deletion, restoreTexts);
                const { folders, notesByFolder: notes } = await readLibrary(dbHandle);
                setFolderList(folders);
                setNotesByFolder(notes);
              } catch (error) {
                console.error("Failed to undo the deletion:", error);
                window.alert(t("trash.restoreFailed"));
              }
            },
          }
        : undefined,
    });

  const submitFolder = (parent: Folder | null) => {
    const problem = parent && nestedLeafProblem(dialogs.folderName.trim());
    if (problem) {
      setError(t(problem));
      return;
    }
    void createFolder({
      name: dialogs.folderName,
      parent,
      folderList,
      handle: dbHandle,
      setName: dialogs.setFolderName,
      setDialogOpen: (shown) => {
        if (!shown) close("new-folder");
      },
      setFolderList: (list) => {
        setFolderList(list);
        // The new folder shows where it was made.
        if (parent) setExpandedFolders((flags) => ({ ...flags, [parent.id]: true }));
      },
      setError,
    });
  };

  const submitNote = (folderId: number) =>
    void createNote({
      title: dialogs.noteTitle,
      folderId,
      handle: dbHandle,
      setTitle: dialogs.setNoteTitle,
      setDialogOpen: (shown) => {
        if (!shown) close("new-note");
      },
      setError,
      updateNotesByFolder: setNotesByFolder,
      updateExpandedFolders: setExpandedFolders,
    });

  const submitRename = async (note: NoteSummary) => {
    const title = dialogs.renameTitle.trim();
    if (!title) {
      setError("Note title cannot be empty");
      return;
    }
    try {
      await renameNote(dbHandle, note.id, title, setNotesByFolder);
      close("rename-note");
      dialogs.setRenameTitle("");
      setMenuNote(null);
    } catch (error) {
      console.error("Failed to rename note:", error);
      setError("Failed to rename note");
    }
  };

  const confirmDeleteNote = async (note: NoteSummary) => {
    try {
      await deleteNote({
        handle: dbHandle,
        noteId: note.id,
        folderId: note.folder_id,
        activeNote,
        updateNotesByFolder: setNotesByFolder,
        setActiveNote,
      });
      close("delete-note");
      setMenuNote(null);
      movedToTrash({ folders: [], noteIds: [note.id] });
    } catch (error) {
      console.error("Failed to delete note:", error);
      // The confirmation stays open and says so itself.
      dialogs.setFailure("Failed to delete note");
    }
  };

  const confirmDeleteFolder = async (folderId: number) => {
    close("delete-folder");
    // What goes, read first so that Undo can put it back as it was; the
    // deletion goes on without it.
    const deletion = await readDeletion(dbHandle, folderId).catch((error) => {
      console.error("Failed to read what the folder holds:", error);
      return null;
    });
    try {
      await deleteFolder({
        folderId,
        folderList,
        notesByFolder,
        activeNote,
        handle: dbHandle,
        setFolderList,
        updateNotesByFolder: setNotesByFolder,
        setOpenFolderMenu: folderMenu.setOpenFolderMenu,
        setActiveNote,
      });
      movedToTrash(deletion);
    } catch (error) {
      console.error("Failed to delete folder:", error);
      window.alert("Failed to delete folder");
    }
  };

  // What a folder's deletion takes with it, as the confirmation says; none
  // while some of those folders' notes are still on their way (the count
  // would be too low).
  const deletedWith = (folderId: number) => {
    const gone = descendantIds(folderId, folderList);
    if (!notesLoaded && [...gone].some((id) => !notesByFolder[id])) return null;
    let notes = 0;
    for (const id of gone) notes += notesByFolder[id]?.length ?? 0;
    return [`${t("panel.notesInside")} ${notes}`, `${t("panel.subfoldersInside")} ${gone.size - 1}`];
  };

  return { submitFolder, submitNote, submitRename, confirmDeleteNote, confirmDeleteFolder, deletedWith };
}
