import { useCallback, useEffect, useEffectEvent, useRef, useState } from "react";
import { afterPaint } from "../after-paint";
import { countWords } from "./count-words";

// The fields of a note that the editor reads; it never changes the record.
export interface EditedNote {
  id: number;
  title: string;
  content: string;
  // Unsaved text left in the note earlier; it opens in place of `content`.
  draft?: string | null;
  // What is stored is no text: nothing is shown, and nothing can be saved.
  contentNotText?: boolean;
  // The note open already, read again after a change from outside: its
  // text takes the place of the shown one where it differs, unless typing
  // is unsaved (which stays).
  changedOutside?: boolean;
}

// Started and not awaited. A promise that resolves to false, or rejects,
// reports a failed save (the caller has already told the user).
export type SaveNote = (id: number, content: string) => Promise<unknown> | void;

// Where unsaved text goes: `keep` is told of every change (the text is
// produced only when it is written), `discard` drops what was kept.
export interface DraftStore {
  keep: (id: number, text: () => string) => void;
  discard: (id: number) => void;
}

// The editor's text, as a string or as the source editor's own document;
// both have the length in UTF-16 units and give the text on demand.
export type DraftText = { readonly length: number; toString(): string };

// Past this length the word count waits for a pause in typing.
const countAtOnceBelow = 100_000;
const countPauseMs = 300;

// The draft of the active note and its unsaved state. A different record
// (another note, a fresh copy, or none) replaces the draft; the same record
// handed in again changes nothing.
export function useDraft(activeNote: EditedNote | null, onSaveNote: SaveNote, drafts: DraftStore) {
  const opening = (note: EditedNote | null) => note?.draft ?? note?.content ?? "";
  const [loadedNote, setLoadedNote] = useState(activeNote);
  const [draft, setDraft] = useState<DraftText>(() => opening(activeNote));
  const [isDirty, setIsDirty] = useState(() => hasDraft(activeNote));
  const [wordCount, setWordCount] = useState(() => countWords(opening(activeNote)));
  // Counts the loads, so that an editor showing the draft can start afresh.
  const [loads, setLoads] = useState(0);
  // The last text taken from outside in place, for the editor to follow.
  const [followed, setFollowed] = useState<{ text: string } | null>(null);
  // The text as last typed. `draft` follows it after the key's frame; what
  // is saved, previewed or discarded is always this.
  const latest = useRef<DraftText>(draft);
  // `isDirty` as last set, for a key stroke that comes before it is drawn.
  const dirty = useRef(isDirty);
  const markDirty = (value: boolean) => {
    dirty.current = value;
    setIsDirty(value);
  };

  if (activeNote !== loadedNote && activeNote?.changedOutside && activeNote.id === loadedNote?.id && !activeNote.contentNotText) {
    setLoadedNote(activeNote);
    if (!dirty.current && !hasDraft(activeNote)) {
      const text = opening(activeNote);
      latest.current = text;
      setDraft(text);
      setWordCount(countWords(text));
      setFollowed({ text });
    }
  } else if (activeNote !== loadedNote) {
    setLoadedNote(activeNote);
    setLoads(loads + 1);
    const text = opening(activeNote);
    latest.current = text;
    setDraft(text);
    setWordCount(countWords(text));
    if (activeNote) markDirty(hasDraft(activeNote));
  }

  // What a late failure compares against: the save it belongs to must be the
  // latest one, for the note still open.
  const saves = useRef(0);
  const openNote = useRef(activeNote);
  const store = useRef(drafts);
  useEffect(() => {
    openNote.current = activeNote;
    store.current = drafts;
  }, [activeNote, drafts]);

  const counting = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const catchingUp = useRef(0);
  useEffect(
    () => () => {
      clearTimeout(counting.current);
      cancelAnimationFrame(catchingUp.current);
    },
    [],
  );

  // Stable, so the source editor need not be drawn again at every key stroke.
  // The counts and the rest of the editor catch up once the frame showing
  // the key stroke is painted (the keys of one frame at once), not before it.
  const edit = useCallback((text: DraftText) => {
    latest.current = text;
    if (!dirty.current) markDirty(true);
    if (!catchingUp.current) {
      catchingUp.current = afterPaint(() => {
        catchingUp.current = 0;
        const typed = latest.current;
        setDraft(typed);
        clearTimeout(counting.current);
        if (typed.length < countAtOnceBelow) setWordCount(countWords(typed.toString()));
        else counting.current = setTimeout(() => setWordCount(countWords(typed.toString())), countPauseMs);
      });
    }
    const note = openNote.current;
    if (note) store.current.keep(note.id, () => text.toString());
  }, []);

  function saveDraft() {
    if (!activeNote || !isDirty || activeNote.contentNotText) return;
    const ticket = ++saves.current;
    const note = activeNote;
    const text = latest.current.toString();
    const failed = () => {
      if (saves.current === ticket && openNote.current === note) markDirty(true);
    };
    let outcome: Promise<unknown> | void;
    try {
      outcome = onSaveNote(note.id, text);
    } catch {
      outcome = Promise.reject(new Error("save failed"));
    }
    markDirty(false);
    Promise.resolve(outcome).then((result) => {
      if (result === false) failed();
    }, failed);
  }

  // Back to the saved text. Returns it, for an editor that is showing the
  // draft to take over as one step the user can undo.
  function discardDraft(): string | undefined {
    if (!activeNote) return undefined;
    saves.current++;
    drafts.discard(activeNote.id);
    latest.current = activeNote.content;
    setDraft(activeNote.content);
    setWordCount(countWords(activeNote.content));
    markDirty(false);
    return activeNote.content;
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

  return { draft, latest, isDirty, wordCount, loads, followed, edit, saveDraft, discardDraft };
}

function hasDraft(note: EditedNote | null): boolean {
  return note?.draft != null && note.draft !== note.content;
}
