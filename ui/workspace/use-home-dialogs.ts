import { useCallback, useState } from "react";
import type { Folder, NoteSummary } from "../data/records";

// What the Move-to dialog moves.
export type MoveSubject = { kind: "note"; note: NoteSummary } | { kind: "folder"; folder: Folder };

// The one dialog the home screen shows, if any, with what it acts on.
export type HomeDialog =
  | { kind: "none" }
  // Made inside `parent`, or at the top when there is none.
  | { kind: "new-folder"; parent: Folder | null }
  | { kind: "new-note"; folderId: number }
  | { kind: "rename-note"; note: NoteSummary }
  | { kind: "delete-note"; note: NoteSummary; failure: string }
  | { kind: "delete-folder"; folderId: number }
  | { kind: "move"; subject: MoveSubject; error: string }
  // The focus goes back where it was once the switcher closes.
  | { kind: "switcher"; focusBefore: Element | null };

export type DialogKind = HomeDialog["kind"];

const none: HomeDialog = { kind: "none" };

// The open dialog, and what the text-field dialogs share: each keeps its
// text when it is cancelled, and one error line serves them all.
export function useHomeDialogs() {
  const [dialog, setDialog] = useState<HomeDialog>(none);
  const [folderName, setFolderName] = useState("");
  const [noteTitle, setNoteTitle] = useState("");
  // Set to the note's title as its menu opens.
  const [renameTitle, setRenameTitle] = useState("");
  const [error, setError] = useState("");

  const open = useCallback((next: Exclude<HomeDialog, { kind: "none" }>) => setDialog(next), []);
  // Closes the dialog if it is still of that kind: an answer arriving late
  // leaves a dialog opened since alone.
  const close = useCallback((kind: DialogKind) => setDialog((shown) => (shown.kind === kind ? none : shown)), []);
  // A failure said in the dialog that is still open.
  const setFailure = useCallback(
    (message: string) =>
      setDialog((shown) =>
        shown.kind === "delete-note" ? { ...shown, failure: message } : shown.kind === "move" ? { ...shown, error: message } : shown,
      ),
    [],
  );

  return {
    dialog,
    open,
    close,
    setFailure,
    folderName,
    setFolderName,
    noteTitle,
    setNoteTitle,
    renameTitle,
    setRenameTitle,
    error,
    setError,
  };
}

export type HomeDialogs = ReturnType<typeof useHomeDialogs>;
