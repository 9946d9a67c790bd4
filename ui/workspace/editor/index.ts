// The editor: a note's header, its source and its preview panes. The
// source editor's code stays a chunk of its own (see source/source-editor).
export { NoteEditor, type DraftStore, type EditedNote, type SaveNote } from "./note-editor";
export { loadSourceEditor } from "./source/source-editor";
export { readTypedKey, readTypedKeyFirst } from "./source/typed-key";
