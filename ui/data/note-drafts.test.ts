import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeDatabase } from "../testing/fake-database";
import { DatabaseHandle } from "./database-handle";
import { discardDraft, draftDelayMs, flushDrafts, keepDraft, type DraftOutcome } from "./note-drafts";
import { deleteNote, readNote, saveNoteContent } from "./note-store";

let database: FakeDatabase;
const handle = new DatabaseHandle("sqlite:app.db");
let noteId: number;
let outcome: { onKept: ReturnType<typeof vi.fn<DraftOutcome["onKept"]>>; onFailed: ReturnType<typeof vi.fn<DraftOutcome["onFailed"]>> };

beforeEach(() => {
  vi.useFakeTimers();
  database = new FakeDatabase().connect();
  noteId = database.addNote(database.addFolder("Work").id, "plan", "saved").id;
  outcome = { onKept: vi.fn<DraftOutcome["onKept"]>(), onFailed: vi.fn<DraftOutcome["onFailed"]>() };
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(async () => {
  await flushDrafts();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const draftWrites = () => database.queries().filter(({ query }) => query.startsWith("INSERT INTO note_draft"));
const keep = (text: string, id = noteId) => keepDraft(handle, id, () => text, outcome);

describe("drafts", () => {
  it("are written once, with the latest text, a moment after the last change", async () => {
    keep("t");
    keep("ty");
    await vi.advanceTimersByTimeAsync(draftDelayMs - 1);
    keep("typed");
    await vi.advanceTimersByTimeAsync(draftDelayMs - 1);
    expect(draftWrites()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(draftWrites().map(({ values }) => values)).toEqual([[noteId, "typed"]]);
    expect(database.drafts.get(noteId)).toBe("typed");
    expect(outcome.onKept).toHaveBeenCalledWith(noteId);
  });

  it("are sent at once when the note is read again, and come back with it", async () => {
    keep("typed");
    expect(await readNote(handle, noteId)).toMatchObject({ content: "saved", draft: "typed" });
  });

  it("still waiting when the note is saved are never written, and a stored one goes with the save", async () => {
    keep("first");
    await flushDrafts();
    keep("first and more");
    await saveNoteContent(handle, noteId, "first and more");
    await vi.advanceTimersByTimeAsync(draftDelayMs * 2);
    expect(draftWrites()).toHaveLength(1);
    expect(await readNote(handle, noteId)).toMatchObject({ content: "first and more", draft: null });
  });

  it("land before a save sent after them, however slowly they are answered", async () => {
    const release = database.holdNext("INSERT INTO note_draft");
    keep("older");
    const flushing = flushDrafts();
    const saving = saveNoteContent(handle, noteId, "newest");
    await vi.advanceTimersByTimeAsync(0);
    expect(database.queries().some(({ query }) => query.startsWith("UPDATE note SET content"))).toBe(false);
    release();
    await Promise.all([flushing, saving]);
    expect(await readNote(handle, noteId)).toMatchObject({ content: "newest", draft: null });
  });

  it("are dropped by discarding, also one still waiting", async () => {
    keep("kept");
    await flushDrafts();
    keep("waiting");
    await discardDraft(handle, noteId);
    await vi.advanceTimersByTimeAsync(draftDelayMs * 2);
    expect(draftWrites()).toHaveLength(1);
    expect(await readNote(handle, noteId)).toMatchObject({ content: "saved", draft: null });
  });

  it("of a note deleted meanwhile are not kept, and a failed write is reported", async () => {
    keep("typed");
    await deleteNote({
      handle,
      noteId,
      folderId: 1,
      activeNote: null,
      updateNotesByFolder: () => undefined,
      setActiveNote: () => undefined,
    });
    await flushDrafts();
    expect(database.drafts.size).toBe(0);

    const other = database.addNote(1, "other").id;
    database.failNext("INSERT INTO note_draft");
    keep("lost?", other);
    await flushDrafts();
    expect(outcome.onFailed).toHaveBeenCalledWith(other, expect.anything());
  });
});
