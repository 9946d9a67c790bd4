// A note's history: its earlier texts, each shown against the current one
// and restorable. The diff's code is a chunk of its own (see diff-pane).
export { NoteHistory } from "./note-history";
