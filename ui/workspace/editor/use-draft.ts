import { useCallback, useEffect, useEffectEvent, useRef, useState } from "react";
import { countWords } from "./count-words";

// The fields of a note that the editor reads; it never changes the record.
export interface EditedNote {
  id: number;
  title: string;
  content: string;
}

// Started and not awaited. A promise that resolves to false, or rejects,
// reports a failed save (the caller has already told the user).
export type SaveNote = (id: number, content: string) => Promise<unknown> | void;

// The draft of the active note and its unsaved state. A different record
// (another note, a fresh copy, or none) replaces the draft; the same record
// handed in again changes nothing.
export function useDraft(activeNote: EditedNote | null, onSaveNote: SaveNote) {
  const [loadedNote, setLoadedNote] = useState(activeNote);
  const [draft, setDraft] = useState(activeNote?.content ?? "");
  const [isDirty, setIsDirty] = useState(false);
  const [wordCount, setWordCount] = useState(() => countWords(activeNote?.content ?? ""));
  // Counts the loads, so that a text area showing the draft can start afresh.
  const [loads, setLoads] = useState(0);

  if (activeNote !== loadedNote) {
    setLoadedNote(activeNote);
    setLoads(loads + 1);
    const content = activeNote?.content ?? "";
    setDraft(content);
    setWordCount(countWords(content));
    if (activeNote) setIsDirty(false);
  }

  // What a late failure compares against: the save it belongs to must be the
  // latest one, for the note still open.
  const saves = useRef(0);
  const openNote = useRef(activeNote);
  useEffect(() => {
    openNote.current = activeNote;
  }, [activeNote]);

  // Stable, so the text area need not be drawn again at every key stroke.
  const edit = useCallback((text: string) => {
    setDraft(text);
    setIsDirty(true);
    setWordCount(countWords(text));
  }, []);

  function saveDraft() {
    if (!activeNote || !isDirty) return;
    const ticket = ++saves.current;
    const note = activeNote;
    const failed = () => {
      if (saves.current === ticket && openNote.current === note) setIsDirty(true);
    };
    let outcome: Promise<unknown> | void;
    try {
      outcome = onSaveNote(note.id, draft);
    } catch {
      outcome = Promise.reject(new Error("save failed"));
    }
    setIsDirty(false);
    Promise.resolve(outcome).then((result) => {
      if (result === false) failed();
    }, failed);
  }

  // Ctrl+S or Meta+S anywhere in the window, taken before any element can
  // stop it. The default is suppressed even when there is nothing to save.
  const onKeyDown = useEffectEvent((event: KeyboardEvent) => {
    if (!(event.ctrlKey || event.metaKey) || event.key !== "s") return;
    event.preventDefault();
    saveDraft();
  });
  useEffect(() => {
    const listener = (event: KeyboardEvent) => onKeyDown(event);
    window.addEventListener("keydown", listener, { capture: true });
    return () => window.removeEventListener("keydown", listener, { capture: true });
  }, []);

  return { draft, isDirty, wordCount, loads, edit, saveDraft };
}
