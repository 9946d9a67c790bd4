import { invokeCommand } from "./bridge";
import type { DatabaseHandle } from "./database-handle";
import { flushDrafts, forgetPendingDraft, inTurn } from "./note-drafts";
import { noteListWritten } from "./note-store";
import { storedText } from "./stored-text";

// A note's earlier texts, kept by the database's triggers on every change
// (see the migration that keeps note versions): listed without their texts,
// read one at a time, and made current again by a restore.

type Handle = DatabaseHandle | null | undefined;

// What made a text: a save, the note's creation, an import, a restore, a
// change from outside, a merge, or an unsaved draft kept at deletion.
export type VersionReason = "saved" | "created" | "imported" | "restored" | "changed outside" | "merged" | "draft";

export interface VersionEntry {
  // None for the note's current text.
  id: number | null;
  title: string;
  // In bytes of UTF-8.
  size: number;
  // The size of the text before it; none for the first text known.
  previousSize: number | null;
  reason: string;
  // What replaced it ('saved', 'renamed', 'deleted', a writer's reason);
  // none for the current text.
  replacedBy: string | null;
  // When it became the note's text, and when it stopped being it (UTC, as
  // SQLite's datetime() writes it).
  started: string | null;
  replaced: string | null;
}

// A page of versions is this long; older ones are read when asked for, so a
// note with thousands of versions opens as fast as one with a few.
export const versionPageSize = 100;

// Each statement of the history, written here once (the units' fake
// database answers exactly these). A version's start and the size before it
// come from the version just older.
export const historyStatements = {
  selectCurrent:
    "SELECT title, length(CAST(content AS BLOB)) AS size, change_reason, " +
    "coalesce((SELECT date_replaced FROM note_version WHERE note_id = $1 ORDER BY id DESC LIMIT 1), date_created) AS started, " +
    "(SELECT size FROM note_version WHERE note_id = $1 ORDER BY id DESC LIMIT 1) AS previous_size " +
    "FROM note WHERE id = $1",
  // One row more than asked for: the version just older than the page
  // gives its last entry's start and the size before it.
  selectVersions:
    "SELECT id, title, size, reason, replaced_by, date_replaced, (SELECT date_created FROM note WHERE id = $1) AS note_created " +
    "FROM note_version WHERE note_id = $1 AND id < $2 ORDER BY id DESC LIMIT $3 + 1",
  selectCurrentText: "SELECT title, content FROM note WHERE id = $1",
  selectVersionText: "SELECT title, content, packed IS NOT NULL AS packed FROM note_version WHERE id = $1 AND note_id = $2",
  // One transaction (one write to the disk): an unsaved draft first becomes
  // the note's text, labelled as saved, so that it is kept as a version (the
  // save trigger drops the draft); then the restored text.
  restore:
    "BEGIN IMMEDIATE; " +
    "UPDATE note SET content = (SELECT content FROM note_draft WHERE note_id = $3), change_reason = NULL " +
    "WHERE id = $3 AND EXISTS (SELECT 1 FROM note_draft AS d WHERE d.note_id = $3 AND d.content IS NOT note.content); " +
    "UPDATE note SET title = $1, content = $2, change_reason = 'restored', change_count = change_count + 1 WHERE id = $3; " +
    "COMMIT",
} as const;
const sql = historyStatements;

// Larger than any row id: the first page starts at the newest version.
const newest = Number.MAX_SAFE_INTEGER;

function opened(handle: Handle): DatabaseHandle {
  if (!handle) throw new Error("the database is not open");
  return handle;
}

const numberOrNull = (value: unknown) => (typeof value === "number" ? value : null);

// The note's current text as the first entry; null when the note is gone.
export async function readCurrentEntry(handle: Handle, noteId: number): Promise<VersionEntry | null> {
  const rows = await opened(handle).select<Record<string, unknown>>(sql.selectCurrent, [noteId]);
  const row = rows?.[0];
  if (!row) return null;
  return {
    id: null,
    title: storedText(row.title) ?? "",
    size: numberOrNull(row.size) ?? 0,
    previousSize: numberOrNull(row.previous_size),
    reason: storedText(row.change_reason) ?? "saved",
    replacedBy: null,
    started: storedText(row.started),
    replaced: null,
  };
}

// Up to `limit` versions, newest first, older than version `before` (none:
// from the newest), and whether there are older ones. Texts are not read.
export async function readVersions(
  handle: Handle,
  noteId: number,
  before: number | null = null,
  limit = versionPageSize,
): Promise<{ entries: VersionEntry[]; more: boolean }> {
  const rows = await opened(handle).select<Record<string, unknown>>(sql.selectVersions, [noteId, before ?? newest, limit]);
  const entries = (rows ?? []).slice(0, limit).map((row, index): VersionEntry => {
    const older = rows[index + 1];
    return {
      id: row.id as number,
      title: storedText(row.title) ?? "",
      size: numberOrNull(row.size) ?? 0,
      previousSize: older ? numberOrNull(older.size) : null,
      reason: storedText(row.reason) ?? "saved",
      replacedBy: storedText(row.replaced_by),
      started: storedText(older ? older.date_replaced : row.note_created),
      replaced: storedText(row.date_replaced),
    };
  });
  return { entries, more: (rows?.length ?? 0) > limit };
}

export interface VersionText {
  title: string;
  content: string;
}

// The note's current title and text; none when the note is gone.
export async function readCurrentText(handle: Handle, noteId: number): Promise<VersionText | null> {
  const rows = await opened(handle).select<Record<string, unknown>>(sql.selectCurrentText, [noteId]);
  const row = rows?.[0];
  return row ? { title: storedText(row.title) ?? "", content: storedText(row.content) ?? "" } : null;
}

// The text of one version of the note. A version whose text the history's
// background work has packed is unpacked by the host.
export async function readVersionText(handle: Handle, noteId: number, versionId: number): Promise<VersionText> {
  const rows = await opened(handle).select<Record<string, unknown>>(sql.selectVersionText, [versionId, noteId]);
  const row = rows?.[0];
  if (!row) throw new Error("no such version");
  const content = storedText(row.content);
  if (content !== null) return { title: storedText(row.title) ?? "", content };
  // Bytes another program stored, or none: restoring them as an empty text
  // would be a text the note never had.
  if (!row.packed) throw new Error("this version holds no text");
  const unpacked = await invokeCommand<{ title: unknown; content: unknown }>("plugin:history|version", { id: versionId });
  return { title: storedText(unpacked.title) ?? "", content: storedText(unpacked.content) ?? "" };
}

// Makes `text` the note's text and title again. Unsaved typing is saved
// first, so it is the newest version before the restore and nothing typed
// is lost; the restore itself becomes a version when the text changes
// again, so it can be undone the same way. Answers false when the note is
// gone.
export async function restoreVersion(handle: Handle, noteId: number, text: VersionText): Promise<boolean> {
  const database = opened(handle);
  await flushDrafts(noteId);
  forgetPendingDraft(noteId);
  return inTurn(noteId, async () => {
    const { rowsAffected } = await database.execute(sql.restore, [text.title, text.content, noteId]);
    noteListWritten();
    return rowsAffected > 0;
  });
}
