import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { flushDrafts } from "../data/note-drafts";
import { readNote } from "../data/note-store";
import type { Note, NoteSummary } from "../data/records";
import { readTypedKey } from "./editor";
import type { Library } from "./use-library";

export type Reveal = { noteId: number; terms: readonly string[] } | null;

// What the user has picked: the note open in the editor, the note whose
// menu is open, and the folder a new note goes to when no note is open
// (the one last opened, closed or picked in the panel).
export function useSelection({ dbHandle, isShown }: Pick<Library, "dbHandle" | "isShown">, dropSavedDraft: (noteId: number) => void) {
  const { t } = useTranslation();
  const [activeNote, setActiveNote] = useState<Note | null>(null);
  const [menuNote, setMenuNote] = useState<NoteSummary | null>(null);
  const lastFolderId = useRef<number | null>(null);
  // Counts the notes opened to be typed into at once.
  const [startEditing, setStartEditing] = useState(0);
  // The search whose result was opened last, for the editor to open at.
  const [reveal, setReveal] = useState<Reveal>(null);

  // Opening reads the note's text; of several notes opened quickly, the
  // last one opened wins. A search's terms open it at their first match.
  const openings = useRef(0);
  const openNote = useCallback(
    async (noteId: number, toType = false, terms?: readonly string[]) => {
      const ticket = ++openings.current;
      void flushDrafts();
      try {
        const note = await readNote(dbHandle, noteId);
        if (note && note.draft != null && note.draft === note.content) dropSavedDraft(noteId);
        if (note && openings.current === ticket && isShown.current) {
          // A key typed into the open note meanwhile belongs to it.
          readTypedKey();
          setActiveNote(note);
          setReveal(terms?.length ? { noteId, terms } : null);
          if (toType) setStartEditing((count) => count + 1);
        }
      } catch {
        if (openings.current === ticket && isShown.current) window.alert(t("panel.openNoteFailed"));
      }
    },
    [dbHandle, dropSavedDraft, isShown, t],
  );
  // For callers that must stay the same from one drawing to the next.
  const openNoteRef = useRef(openNote);
  useEffect(() => {
    openNoteRef.current = openNote;
  }, [openNote]);

  const closeNote = useCallback(() => {
    void flushDrafts();
    setActiveNote((note) => {
      if (note) lastFolderId.current = note.folder_id;
      return null;
    });
  }, []);

  return { activeNote, setActiveNote, menuNote, setMenuNote, lastFolderId, startEditing, reveal, openNote, openNoteRef, closeNote };
}

export type Selection = ReturnType<typeof useSelection>;
