import { useEffect, useRef, useState } from "react";
import type { DatabaseHandle } from "../data/database-handle";
import { flushDrafts } from "../data/note-drafts";
import { loadAll, readFolderNotes } from "../data/note-store";
import type { ExpandedFolders, Folder, NotesByFolder } from "../data/records";
import type { WorkProgress } from "../data/work-progress";
import { afterPaint } from "./after-paint";
import { loadSourceEditor } from "./editor";

const noDrafts: ReadonlySet<number> = new Set();

// How long the note list waits for the folders' frame at most.
const hiddenFallbackMs = 100;
const shownFallbackMs = 1000;

// The home screen's in-memory copy of the user's folders and notes, read
// again each time it is entered, with the notes that hold unsaved text.
// The folders come first and the panel is in use with them (`isLoading`
// ends); every note follows (`notesLoaded`), and a folder opened before
// that reads its own.
export function useLibrary() {
  const [folderList, setFolderList] = useState<Folder[]>([]);
  const [notesByFolder, setNotesByFolder] = useState<NotesByFolder>({});
  const [expandedFolders, setExpandedFolders] = useState<ExpandedFolders>({});
  const [dbHandle, setDbHandle] = useState<DatabaseHandle | null>(null);
  const [draftIds, setDraftIds] = useState(noDrafts);
  const [isLoading, setIsLoading] = useState(true);
  const [notesLoaded, setNotesLoaded] = useState(false);
  // The migrations' progress while the first load waits for them.
  const [libraryUpdate, setLibraryUpdate] = useState<WorkProgress | null>(null);
  // Answers that arrive once the screen is left are dropped.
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
      setHandle: whileShown((handle: DatabaseHandle) => {
        setDbHandle(handle);
        setIsLoading(false);
      }),
      setNotesLoaded: whileShown(setNotesLoaded),
      // Once the frame that shows the folders is painted: the whole list's
      // answer, the load's largest, would otherwise hold that frame back
      // where the folders take long to draw. A window out of sight draws no
      // frame: then not later than the fallback.
      foldersShown: () =>
        new Promise<void>((resolve) => {
          afterPaint(resolve);
          setTimeout(resolve, document.visibilityState === "hidden" ? hiddenFallbackMs : shownFallbackMs);
        }),
      setDraftIds: whileShown(setDraftIds),
      onProgress: whileShown(setLibraryUpdate),
    }).then((handle) => {
      console.info(handle);
      if (shown) setIsLoading(false);
    });
    // Typed text waiting for its delay is written when the page is hidden
    // or closed, and when the home screen is left.
    const hidden = () => void flushDrafts();
    window.addEventListener("pagehide", hidden);
    document.addEventListener("visibilitychange", hidden);
    // The source editor's code is fetched while the user picks a note: at
    // their first move or key, not on the way to the first screen (it is
    // the largest chunk, and a window only looked at never needs it).
    const intent = ["pointermove", "pointerdown", "keydown", "wheel"] as const;
    const fetchEditor = () => {
      for (const type of intent) window.removeEventListener(type, fetchEditor, true);
      void loadSourceEditor();
    };
    for (const type of intent) window.addEventListener(type, fetchEditor, { capture: true, passive: true });
    return () => {
      shown = false;
      isShown.current = false;
      for (const type of intent) window.removeEventListener(type, fetchEditor, true);
      window.removeEventListener("pagehide", hidden);
      document.removeEventListener("visibilitychange", hidden);
      void flushDrafts();
    };
  }, []);

  // Folders opened while the whole list is on its way: each is read once.
  const askedFolders = useRef(new Set<number>());
  useEffect(() => {
    if (notesLoaded || !dbHandle) return;
    for (const [key, open] of Object.entries(expandedFolders)) {
      const folderId = Number(key);
      if (!open || notesByFolder[folderId] || askedFolders.current.has(folderId)) continue;
      askedFolders.current.add(folderId);
      void readFolderNotes(dbHandle, folderId, (update) => {
        if (isShown.current) setNotesByFolder(update);
      });
    }
  }, [notesLoaded, dbHandle, expandedFolders, notesByFolder]);

  return {
    folderList,
    setFolderList,
    notesByFolder,
    setNotesByFolder,
    expandedFolders,
    setExpandedFolders,
    dbHandle,
    draftIds,
    setDraftIds,
    isLoading,
    notesLoaded,
    libraryUpdate,
    isShown,
  };
}

export type Library = ReturnType<typeof useLibrary>;
