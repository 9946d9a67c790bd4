import type { DatabaseHandle } from "./database-handle";

// Unsaved drafts, one per note, kept in the database until the user saves
// or discards them. Typing hands every new text to `keepDraft`; it is
// written about a second after the last change, or at once by
// `flushDrafts` (another note opened, the home screen left, the page hidden).

type Handle = DatabaseHandle | null | undefined;

// Each statement of the drafts, written here once (the units' fake database
// answers exactly these).
export const draftStatements = {
  selectDraftIds: "SELECT note_id FROM note_draft",
  // Nothing is kept for a note deleted meanwhile.
  storeDraft:
    "INSERT INTO note_draft (note_id, content, date_modified) SELECT id, $2, datetime('now') FROM note WHERE id = $1 " +
    "ON CONFLICT (note_id) DO UPDATE SET content = excluded.content, date_modified = excluded.date_modified",
  deleteDraft: "DELETE FROM note_draft WHERE note_id = $1",
} as const;
const sql = draftStatements;

export const draftDelayMs = 1000;

// Every write of a note (draft kept, draft dropped, content saved) waits for
// the one before it: statements run on several connections at once, and a
// late draft must never land after the save that replaced it.
const writesOnTheirWay = new Map<number, Promise<unknown>>();

export function inTurn<T>(noteId: number, write: () => Promise<T>): Promise<T> {
  const next = (writesOnTheirWay.get(noteId) ?? Promise.resolve()).catch(() => undefined).then(write);
  writesOnTheirWay.set(noteId, next);
  const settled = () => {
    if (writesOnTheirWay.get(noteId) === next) writesOnTheirWay.delete(noteId);
  };
  next.then(settled, settled);
  return next;
}

// Resolves once every write of the note sent so far has landed or failed.
export async function writesLanded(noteId: number): Promise<void> {
  await writesOnTheirWay.get(noteId)?.catch(() => undefined);
}

export interface DraftOutcome {
  onKept: (noteId: number) => void;
  onFailed: (noteId: number, error: unknown) => void;
}

interface Pending {
  handle: Handle;
  // Produced when the draft is written, not at every key stroke.
  content: () => string;
  timer: ReturnType<typeof setTimeout>;
  outcome: DraftOutcome;
}

const pending = new Map<number, Pending>();

function write(noteId: number, entry: Omit<Pending, "timer">): Promise<void> {
  return inTurn(noteId, async () => {
    if (!entry.handle) throw new Error("the database is not open");
    await entry.handle.execute(sql.storeDraft, [noteId, entry.content()]);
  }).then(
    () => entry.outcome.onKept(noteId),
    (error) => {
      console.error("Failed to keep the draft:", error);
      entry.outcome.onFailed(noteId, error);
    },
  );
}

export function keepDraft(handle: Handle, noteId: number, content: () => string, outcome: DraftOutcome): void {
  const previous = pending.get(noteId);
  if (previous) clearTimeout(previous.timer);
  const timer = setTimeout(() => {
    pending.delete(noteId);
    void write(noteId, { handle, content, outcome });
  }, draftDelayMs);
  pending.set(noteId, { handle, content, timer, outcome });
}

// Sends the drafts still waiting for their delay (of one note, or all);
// resolves once they have landed.
export async function flushDrafts(noteId?: number): Promise<void> {
  const sent: Promise<void>[] = [];
  for (const [id, entry] of [...pending]) {
    if (noteId !== undefined && id !== noteId) continue;
    clearTimeout(entry.timer);
    pending.delete(id);
    sent.push(write(id, entry));
  }
  await Promise.all(sent);
}

// A draft still waiting is no longer wanted: its text is being saved, or
// the user discarded it.
export function forgetPendingDraft(noteId: number): void {
  const entry = pending.get(noteId);
  if (!entry) return;
  clearTimeout(entry.timer);
  pending.delete(noteId);
}

export async function discardDraft(handle: Handle, noteId: number): Promise<void> {
  forgetPendingDraft(noteId);
  await inTurn(noteId, async () => {
    if (!handle) throw new Error("the database is not open");
    await handle.execute(sql.deleteDraft, [noteId]);
  });
}

export async function readDraftIds(handle: DatabaseHandle): Promise<Set<number>> {
  const rows = await handle.select<{ note_id: number }>(sql.selectDraftIds);
  return new Set((rows ?? []).map((row) => row.note_id));
}
