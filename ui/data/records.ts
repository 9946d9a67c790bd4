// The shapes of the rows the note store reads; ids come back as integers.
// A nested folder's name is its whole path ("a/b/c"), so that names stay
// unique; `parent_id` links it to its parent. A top-level folder has none,
// and its name is shown whole, slashes and all.
export interface Folder {
  id: number;
  name: string;
  parent_id?: number | null;
}

// A note as the panel lists it: everything but its text, which is read
// when the note is opened.
export interface NoteSummary {
  id: number;
  title: string;
  folder_id: number;
  // The extension of the file the note came from (".MD", ".markdown");
  // none means ".md".
  file_extension?: string | null;
}

export interface Note extends NoteSummary {
  content: string;
  // The unsaved text the user left in it, if any.
  draft?: string | null;
  // Its stored content is no text (a BLOB, NULL): `content` is empty, and
  // nothing may be saved over what is stored.
  contentNotText?: boolean;
  // Read again while open, after the sync folder changed it from outside.
  changedOutside?: boolean;
}

// Folder id to that folder's notes, oldest first.
export type NotesByFolder = Record<number, NoteSummary[]>;

// Folder id to its expanded flag; a missing id counts as collapsed.
export type ExpandedFolders = Record<number, boolean>;
