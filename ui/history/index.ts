// A note's history: its earlier texts, each shown against the current one
// and restorable. The diff's code is a chunk of its own (see diff-pane),
// which the sync folder's conflict view draws its merge with too.
export { NoteHistory } from "./note-history";
export { loadVersionDiff } from "./diff-pane";
export type { ShownMerge } from "./version-diff";
export { exactTime, relativeTime, storedTime } from "./version-format";
