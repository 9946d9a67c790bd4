import { useEffect, useMemo, useRef, type Dispatch, type SetStateAction } from "react";
import type { Folder } from "../data/records";
import type { FolderListActions } from "./panel";
import type { FolderMenuState } from "./folder-menu";
import type { HomeDialogs } from "./use-home-dialogs";
import type { Library } from "./use-library";
import type { NoteActions } from "./use-note-actions";
import type { Selection } from "./use-selection";

// What the folder list asks of the home screen. Stable, so that the list is
// not drawn again for a key stroke in a dialog or a change it does not show.
export function useFolderListActions({
  library: { folderList, setExpandedFolders },
  selection: { menuNote, setMenuNote, lastFolderId, openNoteRef },
  dialogs: { open, setRenameTitle },
  folderMenu: { setOpenFolderMenu },
  actions: { newNoteRef, moveToRef },
  setDraggedFolder,
}: {
  library: Library;
  selection: Selection;
  dialogs: HomeDialogs;
  folderMenu: FolderMenuState;
  actions: NoteActions;
  setDraggedFolder: Dispatch<SetStateAction<Folder | null>>;
}): FolderListActions {
  const latest = useRef({ folderList, menuNote });
  useEffect(() => {
    latest.current = { folderList, menuNote };
  }, [menuNote, folderList]);
  return useMemo<FolderListActions>(
    () => ({
      toggleFolder: (folderId) => {
        lastFolderId.current = folderId;
        setExpandedFolders((flags) => ({ ...flags, [folderId]: !flags[folderId] }));
      },
      toggleFolderMenu: (position) => setOpenFolderMenu((shown) => (shown === position ? null : position)),
      selectNote: (noteId) => void openNoteRef.current(noteId),
      toggleNoteMenu: (note, folderId) => {
        if (latest.current.menuNote?.id === note.id) {
          setMenuNote(null);
          return;
        }
        setMenuNote({ ...note, folder_id: folderId });
        setRenameTitle(note.title);
      },
      renameNote: () => {
        const note = latest.current.menuNote;
        if (note) open({ kind: "rename-note", note });
      },
      deleteNote: () => {
        const note = latest.current.menuNote;
        if (note) open({ kind: "delete-note", note, failure: "" });
      },
      moveNoteFromMenu: () => {
        const note = latest.current.menuNote;
        if (note) open({ kind: "move", subject: { kind: "note", note }, error: "" });
      },
      newNoteIn: (folderId) => void newNoteRef.current(folderId),
      dropFolder: (folderId, parentId) => {
        const folder = latest.current.folderList.find((candidate) => candidate.id === folderId);
        if (folder) void moveToRef.current({ kind: "folder", folder }, parentId);
      },
      dropNote: (note, toFolderId) => void moveToRef.current({ kind: "note", note }, toFolderId),
      dragFolder: setDraggedFolder,
    }),
    [lastFolderId, setExpandedFolders, setOpenFolderMenu, openNoteRef, setMenuNote, setRenameTitle, open, newNoteRef, moveToRef, setDraggedFolder],
  );
}
