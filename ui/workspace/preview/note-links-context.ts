import { createContext } from "react";
import type { NoteLink } from "./note-links";

// What the preview needs from the screen around it to follow links between
// notes: where a link leads from the open note, a way to open a note, and
// the heading still to scroll to once that note is shown.
export interface NoteLinks {
  resolve: (href: string) => NoteLink | null;
  open: (noteId: number, fragment: string) => void;
  heading: { noteId: number; fragment: string } | null;
  headingShown: () => void;
}

export const NoteLinksContext = createContext<NoteLinks | null>(null);
