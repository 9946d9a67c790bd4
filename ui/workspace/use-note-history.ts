import { useCallback, useEffect, useRef, useState } from "react";
import { withoutId } from "./id-sets";
import type { Library } from "./use-library";
import type { Selection } from "./use-selection";

// Whether the open note's history is shown over the editor. Closing it
// gives the focus back to where it was; a restore opens the note again
// with its restored text, and the panel shows the restored title.
export function useNoteHistory({ setNotesByFolder, setDraftIds }: Pick<Library, "setNotesByFolder" | "setDraftIds">, selection: Selection) {
  const { activeNote, openNote } = selection;
  const [isOpen, setIsOpen] = useState(false);
  const focusBefore = useRef<Element | null>(null);
  if (isOpen && !activeNote) setIsOpen(false);

  const open = useCallback(() => {
    focusBefore.current = document.activeElement;
    setIsOpen(true);
  }, []);
  const close = useCallback(() => setIsOpen(false), []);
  // Once drawn closed: the editor under it takes the focus again only when
  // it is no longer inert.
  useEffect(() => {
    if (isOpen) return;
    const before = focusBefore.current;
    focusBefore.current = null;
    if (before instanceof HTMLElement && before.isConnected) before.focus();
  }, [isOpen]);

  const onRestored = useCallback(
    async (noteId: number, title: string) => {
      // The restore saved any draft first; the save dropped it.
      setDraftIds((ids) => withoutId(ids, noteId));
      setNotesByFolder((notes) => {
        const changed: typeof notes = {};
        for (const [folderId, list] of Object.entries(notes)) {
          if (list.some((note) => note.id === noteId && note.title !== title)) {
            changed[Number(folderId)] = list.map((note) => (note.id === noteId ? { ...note, title } : note));
          }
        }
        return Object.keys(changed).length ? { ...notes, ...changed } : notes;
      });
      await openNote(noteId);
    },
    [openNote, setDraftIds, setNotesByFolder],
  );

  return { isOpen: isOpen && activeNote !== null, open, close, toggle: isOpen ? close : open, onRestored };
}
