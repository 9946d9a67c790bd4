import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useLocation } from "react-router";
import { noteListWritten, readLibrary, readNote } from "../data/note-store";
import type { NotesChanged, SyncStatus } from "../data/sync-folder";
import { useSyncStatus } from "../sync";
import { withoutId } from "./id-sets";
import type { Library } from "./use-library";
import type { Selection } from "./use-selection";

// The home screen's side of the sync folder: the panel and the open note
// follow what the engine changed from outside, the conflicted notes are
// marked, and a conflict is compared and resolved. A note opened from the
// Data tab's list of conflicts comes as the route's state.
export function useSyncFollow(library: Library, selection: Selection) {
  const { dbHandle, setFolderList, setNotesByFolder, setDraftIds, draftIds, isShown } = library;
  const { activeNote, setActiveNote, openNote, closeNote } = selection;
  const [isComparing, setIsComparing] = useState(false);
  const open = useRef({ note: activeNote, draftIds });
  useEffect(() => {
    open.current = { note: activeNote, draftIds };
  }, [activeNote, draftIds]);

  // One read of the list at a time; changes heard meanwhile read once more.
  const reading = useRef<{ again: boolean } | null>(null);
  const rereadList = useCallback(async () => {
    if (!dbHandle) return;
    if (reading.current) {
      reading.current.again = true;
      return;
    }
    reading.current = { again: true };
    try {
      while (reading.current.again) {
        reading.current.again = false;
        const { folders, notesByFolder } = await readLibrary(dbHandle);
        if (!isShown.current) return;
        setFolderList(folders);
        setNotesByFolder(notesByFolder);
      }
    } catch (error) {
      console.error("Failed to read the library after a change from outside:", error);
    } finally {
      reading.current = null;
    }
  }, [dbHandle, isShown, setFolderList, setNotesByFolder]);

  // Unsaved typing is never replaced: the engine makes it a conflict.
  const followOpenNote = useCallback(
    async (change: NotesChanged) => {
      const note = open.current.note;
      if (!note || open.current.draftIds.has(note.id)) return;
      if (change.removed_ids.includes(note.id)) {
        closeNote();
        return;
      }
      if (!change.note_ids.includes(note.id)) return;
      try {
        const read = await readNote(dbHandle, note.id);
        const now = open.current;
        if (!read || now.note?.id !== note.id || now.draftIds.has(note.id) || !isShown.current) return;
        setActiveNote({ ...read, changedOutside: true });
      } catch (error) {
        console.error("Failed to read a note changed from outside:", error);
      }
    },
    [closeNote, dbHandle, isShown, setActiveNote],
  );

  const [status, setStatus] = useSyncStatus({
    notesChanged: (change) => {
      // A list read that crosses this change is read again.
      noteListWritten();
      void rereadList();
      void followOpenNote(change);
    },
  });
  const conflictIds = useMemo(() => new Set(status.conflict_ids), [status.conflict_ids]);

  const location = useLocation();
  const asked = (location.state as { openNote?: unknown } | null)?.openNote;
  const opened = useRef(false);
  useEffect(() => {
    if (opened.current || !dbHandle || !Number.isInteger(asked)) return;
    opened.current = true;
    void openNote(asked as number);
  }, [asked, dbHandle, openNote]);

  const onResolved = useCallback(
    async (noteId: number, next: SyncStatus) => {
      setStatus(next);
      setIsComparing(false);
      // The resolved text replaced the draft.
      setDraftIds((ids) => withoutId(ids, noteId));
      await openNote(noteId);
    },
    [openNote, setDraftIds, setStatus],
  );

  const isConflicted = activeNote !== null && conflictIds.has(activeNote.id);
  return {
    conflictIds,
    isConflicted,
    isComparing: isComparing && isConflicted,
    compare: useCallback(() => setIsComparing(true), []),
    closeCompare: useCallback(() => setIsComparing(false), []),
    onResolved,
  };
}
