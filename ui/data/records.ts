// The shapes of the rows the note store reads; ids come back as integers.
export interface Folder {
  id: number;
  name: string;
}

// A note as the panel lists it: everything but its text, which is read
// when the note is opened.
export interface NoteSummary {
  id: number;
  title: string;
  folder_id: number;
}

export interface Note extends NoteSummary {
  content: string;
  // The unsaved text the user left in it, if any.
  draft?: string | null;
}

// Folder id to that folder's notes, oldest first.
export type NotesByFolder = Record<number, NoteSummary[]>;

// Folder id to its expanded flag; a missing id counts as collapsed.
export type ExpandedFolders = Record<number, boolean>;
