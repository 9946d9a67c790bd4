// The shapes of the rows the note store reads; ids come back as integers.
export interface Folder {
  id: number;
  name: string;
}

export interface Note {
  id: number;
  title: string;
  content: string;
  folder_id: number;
}

// Folder id to that folder's notes, oldest first.
export type NotesByFolder = Record<number, Note[]>;

// Folder id to its expanded flag; a missing id counts as collapsed.
export type ExpandedFolders = Record<number, boolean>;
