import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { foldersById } from "../data/folder-paths";
import { createFolder, createUntitledNote, moveFolder, moveNote, Refusal } from "../data/note-store";
import type { Folder } from "../data/records";
import type { HomeDialogs, MoveSubject } from "./use-home-dialogs";
import type { Library } from "./use-library";
import type { Selection } from "./use-selection";

// "New note" and moving a note or folder, which the panel, the editor, the
// shortcuts and the dialogs all ask for. The refs stay the same from one
// drawing to the next and call the latest version.
export function useNoteActions(library: Library, selection: Selection, dialogs: HomeDialogs, closePanel: () => void) {
  const { t } = useTranslation();
  const { dbHandle, folderList, setFolderList, setNotesByFolder, setExpandedFolders } = library;
  const { activeNote, setActiveNote, setMenuNote, lastFolderId, openNote } = selection;

  // An untitled note in the open note's folder, else the folder last picked
  // in the panel, else the first one (a "Notes" folder is made when there
  // is none), opened ready to type.
  const creatingNote = useRef(false);
  async function newNote(folderId?: number) {
    if (!dbHandle || creatingNote.current) return;
    creatingNote.current = true;
    try {
      const known = (id: number | null | undefined) => (id != null && folderList.some((folder) => folder.id === id) ? id : null);
      let target = folderId ?? known(activeNote?.folder_id) ?? known(lastFolderId.current) ?? folderList[0]?.id ?? null;
      if (target === null) {
        let made: Folder[] = [];
        await createFolder({
          name: t("panel.defaultFolderName"),
          folderList,
          handle: dbHandle,
          setName: () => undefined,
          setDialogOpen: () => undefined,
          setFolderList: (list) => {
            made = list;
            setFolderList(list);
          },
          setError: (message) => message && console.error("Failed to make a folder for the new note:", message),
        });
        target = made[made.length - 1]?.id ?? null;
        if (target === null) return;
      }
      const folder = folderList.find((candidate) => candidate.id === target);
      // Its folder and every folder above it open, so the new note shows.
      setExpandedFolders((flags) => {
        const opened = { ...flags };
        const byId = foldersById(folderList);
        for (let at = folder; at && !opened[at.id]; at = at.parent_id == null ? undefined : byId.get(at.parent_id)) opened[at.id] = true;
        return opened;
      });
      lastFolderId.current = target;
      const noteId = await createUntitledNote({
        handle: dbHandle,
        folderId: target,
        title: t("panel.untitledNote"),
        updateNotesByFolder: setNotesByFolder,
        updateExpandedFolders: setExpandedFolders,
      });
      closePanel();
      await openNote(noteId, true);
    } catch (error) {
      window.alert(error instanceof Refusal ? t(error.messageKey) : t("panel.createNoteFailed"));
    } finally {
      creatingNote.current = false;
    }
  }

  // From the Move-to dialog, or a drop in the panel.
  const moveTo = async (subject: MoveSubject, targetId: number | null) => {
    try {
      if (subject.kind === "note") {
        if (targetId === null) return;
        await moveNote({
          handle: dbHandle,
          noteId: subject.note.id,
          fromFolderId: subject.note.folder_id,
          toFolderId: targetId,
          updateNotesByFolder: setNotesByFolder,
        });
        if (activeNote?.id === subject.note.id) setActiveNote({ ...activeNote, folder_id: targetId });
        setMenuNote(null);
      } else {
        setFolderList(await moveFolder({ handle: dbHandle, folderId: subject.folder.id, parentId: targetId, folderList }));
      }
      // The place it went to opens, so the moved row stays in sight.
      if (targetId !== null) setExpandedFolders((flags) => ({ ...flags, [targetId]: true }));
      dialogs.close("move");
    } catch (error) {
      const message = t(error instanceof Refusal ? error.messageKey : "panel.moveFailed");
      // A drop has no dialog to say it in.
      if (dialogs.dialog.kind === "move") dialogs.setFailure(message);
      else window.alert(message);
    }
  };

  const newNoteRef = useRef(newNote);
  const moveToRef = useRef(moveTo);
  useEffect(() => {
    newNoteRef.current = newNote;
    moveToRef.current = moveTo;
  });
  return { newNote, moveTo, newNoteRef, moveToRef };
}

export type NoteActions = ReturnType<typeof useNoteActions>;
