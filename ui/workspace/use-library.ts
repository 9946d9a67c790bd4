import { useEffect, useRef, useState } from "react";
import type { DatabaseHandle } from "../data/database-handle";
import { flushDrafts } from "../data/note-drafts";
import { loadAll } from "../data/note-store";
import type { ExpandedFolders, Folder, NotesByFolder } from "../data/records";
import { loadSourceEditor } from "./editor";

const noDrafts: ReadonlySet<number> = new Set();

// The home screen's in-memory copy of the user's folders and notes, read
// again each time it is entered, with the notes that hold unsaved text.
export function useLibrary() {
  const [folderList, setFolderList] = useState<Folder[]>([]);
  const [notesByFolder, setNotesByFolder] = useState<NotesByFolder>({});
  const [expandedFolders, setExpandedFolders] = useState<ExpandedFolders>({});
  const [dbHandle, setDbHandle] = useState<DatabaseHandle | null>(null);
  const [draftIds, setDraftIds] = useState(noDrafts);
  const [isLoading, setIsLoading] = useState(true);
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
    isShown,
  };
}

export type Library = ReturnType<typeof useLibrary>;
