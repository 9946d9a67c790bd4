import { invokeCommand } from "./bridge";
import { subscribeHostEvents, type HostEvent } from "./host-events";

// Export and import of the whole library as Markdown files. The host does
// the work: it asks the user for a folder with the system's chooser, reads
// or writes app.db and the files itself, and reports its progress through
// the host event channel. No note and no path passes between page and host;
// the answers carry counts and a capped list of skipped files.

export interface ExportSummary {
  cancelled?: boolean; // no folder was chosen
  stopped?: boolean; // cancelled while running: nothing was written
  folder: string;
  folders: number;
  notes: number;
}

export type SkipReason = "link" | "too-large" | "not-text" | "unreadable" | "hidden";

export interface SkippedFile {
  path: string;
  reason: SkipReason;
}

export interface ImportSummary {
  cancelled?: boolean; // no folder was chosen
  stopped?: boolean; // cancelled while running: nothing was added
  files: number;
  notes: number;
  duplicates: number;
  folders: number;
  skipped: SkippedFile[]; // the first 200
  skippedTotal: number;
  // The ids of the notes the import made, first to last (null when it made
  // none), for its Undo; an older host leaves them out.
  firstNoteId?: number | null;
  lastNoteId?: number | null;
}

export type TransferPhase = "scanning" | "importing" | "indexing" | "exporting";

export interface TransferProgress {
  job: "import" | "export";
  phase: TransferPhase;
  done: number;
  total: number;
}

function isProgress(event: HostEvent): event is HostEvent & { data: TransferProgress } {
  return event.kind === "library-progress" && typeof event.data === "object" && event.data !== null;
}

// Runs `command`, passing its progress events to `onProgress` meanwhile.
async function withProgress<T>(command: () => Promise<T>, onProgress: (progress: TransferProgress) => void): Promise<T> {
  const stop = await subscribeHostEvents((event) => {
    if (isProgress(event)) onProgress(event.data);
  });
  try {
    return await command();
  } finally {
    stop();
  }
}

// The languages the host has the chooser's title in; it names the chooser
// itself, so the page only says which of them the interface shows.
export type ChooserLanguage = "en" | "fr" | "de";

export function exportLibrary(
  language: ChooserLanguage,
  onProgress: (progress: TransferProgress) => void = () => {},
): Promise<ExportSummary> {
  return withProgress(() => invokeCommand<ExportSummary>("plugin:library|export", { language }), onProgress);
}

export function importLibrary(
  language: ChooserLanguage,
  onProgress: (progress: TransferProgress) => void = () => {},
): Promise<ImportSummary> {
  return withProgress(() => invokeCommand<ImportSummary>("plugin:library|import", { language }), onProgress);
}

// Stops the running import (rolled back) or export (removed); false when
// none runs.
export function cancelTransfer(): Promise<boolean> {
  return invokeCommand<boolean>("plugin:library|cancel");
}

export interface LibraryLocations {
  library: string;
  backups: string;
}

export function libraryLocations(): Promise<LibraryLocations> {
  return invokeCommand<LibraryLocations>("plugin:library|locations");
}
