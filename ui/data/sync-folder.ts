import { invokeCommand } from "./bridge";
import type { DatabaseHandle } from "./database-handle";
import { subscribeHostEvents, type HostEvent } from "./host-events";
import type { ChooserLanguage } from "./library-transfer";
import { workProgressOf, type WorkProgress } from "./work-progress";

// The sync folder: a plain Markdown copy of the library kept in step both
// ways by the host's sync component, which works whatever screen the page
// shows. The page only asks for its state, answers its questions and
// resolves conflicts; what changed from outside reaches it as host events.

export type SyncState = "off" | "filling" | "watching" | "paused" | "missing" | "asking";

export interface SyncStatus {
  state: SyncState;
  folder: string | null;
  last_out: string | null; // SQLite datetime text, UTC
  last_in: string | null;
  conflicts: number;
  conflict_ids: number[];
  asking: { vanished: number } | null;
}

export type SyncRefusal = "inside-data-folder" | "contains-data-folder" | "unusable";

export type ChooseAnswer = { status: SyncStatus } | { cancelled: true } | { refused: SyncRefusal };

export interface SyncConflict {
  note_id: number;
  base: string | null;
  ours: string;
  theirs: string;
  theirs_label: string;
}

// What the engine changed in the library from outside.
export interface NotesChanged {
  note_ids: number[];
  removed_ids: number[];
  folders_changed: boolean;
}

export const syncOff: SyncStatus = {
  state: "off",
  folder: null,
  last_out: null,
  last_in: null,
  conflicts: 0,
  conflict_ids: [],
  asking: null,
};

const states = new Set<string>(["off", "filling", "watching", "paused", "missing", "asking"]);
const refusals = new Set<string>(["inside-data-folder", "contains-data-folder", "unusable"]);

const ids = (value: unknown): number[] => (Array.isArray(value) ? value.filter((id): id is number => Number.isInteger(id)) : []);
const textOrNull = (value: unknown) => (typeof value === "string" ? value : null);

// The host's answer as the page uses it: an unknown state reads as off, a
// missing or odd field as none, so a newer or older host never breaks the tab.
export function syncStatusOf(value: unknown): SyncStatus {
  if (typeof value !== "object" || value === null) return syncOff;
  const data = value as Record<string, unknown>;
  const conflictIds = ids(data.conflict_ids);
  const asking = data.asking as Record<string, unknown> | null | undefined;
  const vanished = typeof asking?.vanished === "number" ? asking.vanished : null;
  return {
    state: typeof data.state === "string" && states.has(data.state) ? (data.state as SyncState) : "off",
    folder: textOrNull(data.folder),
    last_out: textOrNull(data.last_out),
    last_in: textOrNull(data.last_in),
    conflicts: typeof data.conflicts === "number" ? data.conflicts : conflictIds.length,
    conflict_ids: conflictIds,
    asking: vanished === null ? null : { vanished },
  };
}

export function notesChangedOf(event: HostEvent): NotesChanged | null {
  if (event.kind !== "notes-changed" || typeof event.data !== "object" || event.data === null) return null;
  const data = event.data as Record<string, unknown>;
  return { note_ids: ids(data.note_ids), removed_ids: ids(data.removed_ids), folders_changed: data.folders_changed === true };
}

export async function syncStatus(): Promise<SyncStatus> {
  return syncStatusOf(await invokeCommand("plugin:sync|status", {}));
}

// Opens the host's folder chooser and starts syncing the folder chosen.
export async function chooseSyncFolder(language: ChooserLanguage): Promise<ChooseAnswer> {
  const answer = await invokeCommand<Record<string, unknown>>("plugin:sync|choose", { language });
  if (answer?.cancelled === true) return { cancelled: true };
  if (typeof answer?.refused === "string") return { refused: refusals.has(answer.refused) ? (answer.refused as SyncRefusal) : "unusable" };
  return { status: syncStatusOf(answer) };
}

export const pauseSync = async () => syncStatusOf(await invokeCommand("plugin:sync|pause", {}));
export const resumeSync = async () => syncStatusOf(await invokeCommand("plugin:sync|resume", {}));
// Forgets the folder; its files stay.
export const stopSync = async () => syncStatusOf(await invokeCommand("plugin:sync|stop", {}));
// The mass-delete question: true moves the vanished notes to the Trash,
// false keeps them and writes their files back.
export const answerDeletes = async (apply: boolean) => syncStatusOf(await invokeCommand("plugin:sync|deletes", { apply }));

export async function readConflict(noteId: number): Promise<SyncConflict> {
  const answer = await invokeCommand<Record<string, unknown>>("plugin:sync|conflict", { note_id: noteId });
  return {
    note_id: noteId,
    base: textOrNull(answer?.base),
    ours: textOrNull(answer?.ours) ?? "",
    theirs: textOrNull(answer?.theirs) ?? "",
    theirs_label: textOrNull(answer?.theirs_label) ?? "",
  };
}

// Makes `content` the note's text, drops its draft and clears the mark.
export const resolveConflict = async (noteId: number, content: string) =>
  syncStatusOf(await invokeCommand("plugin:sync|resolve", { note_id: noteId, content }));

export const syncStatements = {
  // The conflicted notes by name, for the Data tab's list of them.
  selectTitles: "SELECT id, title FROM note WHERE id IN (SELECT value FROM json_each($1)) ORDER BY title",
} as const;

// The titles of the notes with these ids that still exist.
export async function readNoteTitles(handle: DatabaseHandle, noteIds: readonly number[]): Promise<{ id: number; title: string }[]> {
  if (noteIds.length === 0) return [];
  const rows = (await handle.select<{ id: number; title: unknown }>(syncStatements.selectTitles, [JSON.stringify(noteIds)])) ?? [];
  return rows.map((row) => ({ id: row.id, title: typeof row.title === "string" ? row.title : String(row.title ?? "") }));
}

export interface SyncListener {
  status?: (status: SyncStatus) => void;
  notesChanged?: (change: NotesChanged) => void;
  // The first fill's progress, while it runs.
  progress?: (progress: WorkProgress) => void;
}

// Hears the sync component's events from now on; the returned function
// stops. Resolves once the channel listens.
export function subscribeSync(listener: SyncListener): Promise<() => void> {
  return subscribeHostEvents((event) => {
    if (event.kind === "sync-status") listener.status?.(syncStatusOf(event.data));
    else if (event.kind === "notes-changed") {
      const change = notesChangedOf(event);
      if (change) listener.notesChanged?.(change);
    } else if (listener.progress) {
      const progress = workProgressOf(event);
      if (progress && progress.work.startsWith("sync")) listener.progress(progress);
    }
  });
}
