import { useCallback, useMemo, useState } from "react";
import { discardDraft, flushDrafts, keepDraft } from "../data/note-drafts";
import { saveNoteContent } from "../data/note-store";
import type { DraftStore } from "./editor";
import { withId, withoutId } from "./id-sets";
import type { Library } from "./use-library";

// Unsaved text: kept as a draft while typed, marked in the panel at once,
// and gone once the note is saved.
export function useDrafts({ dbHandle, setDraftIds }: Pick<Library, "dbHandle" | "setDraftIds">) {
  // The note whose text could not be kept.
  const [draftNotKept, setDraftNotKept] = useState<number | null>(null);
  // Counts the saves, for search to answer again.
  const [savedCount, setSavedCount] = useState(0);

  // Typed text goes to the database a moment after the typing.
  const drafts = useMemo<DraftStore>(
    () => ({
      keep: (noteId, text) => {
        setDraftIds((ids) => withId(ids, noteId));
        keepDraft(dbHandle, noteId, text, {
          onKept: (id) => setDraftNotKept((failed) => (failed === id ? null : failed)),
          onFailed: (id) => setDraftNotKept(id),
        });
      },
      discard: (noteId) => {
        setDraftIds((ids) => withoutId(ids, noteId));
        setDraftNotKept((failed) => (failed === noteId ? null : failed));
        discardDraft(dbHandle, noteId).catch((error) => {
          console.error("Failed to discard the draft:", error);
          setDraftIds((ids) => withId(ids, noteId));
        });
      },
    }),
    [dbHandle, setDraftIds],
  );

  // Never raises to the editor; false tells it the draft is still unsaved.
  const onSaveNote = useCallback(
    async (noteId: number, content: string) => {
      try {
        await saveNoteContent(dbHandle, noteId, content);
        setSavedCount((count) => count + 1);
        setDraftIds((ids) => withoutId(ids, noteId));
        return true;
      } catch (error) {
        console.error("Failed to update note:", error);
        // The text stays a draft, as if it had just been typed.
        drafts.keep(noteId, () => content);
        void flushDrafts(noteId);
        window.alert("Failed to save note");
        return false;
      }
    },
    [dbHandle, drafts, setDraftIds],
  );

  // Typing that came back to the saved text leaves nothing unsaved.
  const dropSavedDraft = useCallback(
    (noteId: number) => {
      setDraftIds((ids) => withoutId(ids, noteId));
      discardDraft(dbHandle, noteId).catch((error) => console.error("Failed to discard the draft:", error));
    },
    [dbHandle, setDraftIds],
  );

  return { drafts, draftNotKept, savedCount, onSaveNote, dropSavedDraft };
}
