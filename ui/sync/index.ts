// The sync folder in the page: its status (followed through the host's
// events), the conflict mark, and the view that resolves a conflict.
export { ConflictBar } from "./conflict-bar";
export { ConflictIcon } from "./conflict-icon";
export { ConflictView } from "./conflict-view";
export { useSyncStatus } from "./use-sync-status";
