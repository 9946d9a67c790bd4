import { beforeEach, describe, expect, it } from "vitest";
import { FakeDatabase } from "../testing/fake-database";
import { DatabaseHandle } from "./database-handle";
import { readCurrentEntry, readVersions, readVersionText, restoreVersion } from "./history";
import { flushDrafts, keepDraft } from "./note-drafts";
import { renameNote, saveNoteContent } from "./note-store";

const handle = DatabaseHandle.get("sqlite:app.db");
const quiet = { onKept: () => undefined, onFailed: () => undefined };

describe("a note's history", () => {
  let db: FakeDatabase;
  let noteId: number;
  beforeEach(() => {
    db = new FakeDatabase().connect();
    const folder = db.addFolder("Work");
    db.now = "2026-01-01 09:00:00";
    noteId = db.addNote(folder.id, "Plan", "first").id;
  });

  // Saves `text` (or renames to `title`) at `time`.
  async function at(time: string, change: { text?: string; title?: string }) {
    db.now = time;
    if (change.text !== undefined) await saveNoteContent(handle, noteId, change.text);
    if (change.title !== undefined) await renameNote(handle, noteId, change.title, () => undefined);
  }

  it("lists the current text over its versions, newest first, each with its start, size before it and reasons", async () => {
    db.changeReasons.set(noteId, "imported");
    await at("2026-01-01 10:00:00", { text: "first, grown" });
    await at("2026-01-01 11:00:00", { title: "Plan B" });
    await at("2026-01-01 12:00:00", { text: "ü" });

    const current = await readCurrentEntry(handle, noteId);
    const { entries: versions, more } = await readVersions(handle, noteId);
    expect(more).toBe(false);
    expect([current, ...versions].map((entry) => ({ ...entry }))).toEqual([
      { id: null, title: "Plan B", size: 2, previousSize: 12, reason: "saved", replacedBy: null, started: "2026-01-01 12:00:00", replaced: null },
      { id: 3, title: "Plan B", size: 12, previousSize: 12, reason: "saved", replacedBy: "saved", started: "2026-01-01 11:00:00", replaced: "2026-01-01 12:00:00" },
      { id: 2, title: "Plan", size: 12, previousSize: 5, reason: "saved", replacedBy: "renamed", started: "2026-01-01 10:00:00", replaced: "2026-01-01 11:00:00" },
      { id: 1, title: "Plan", size: 5, previousSize: null, reason: "imported", replacedBy: "saved", started: "2026-01-01 09:00:00", replaced: "2026-01-01 10:00:00" },
    ]);
    // Only the listed columns are read: no text crosses the bridge for the list.
    expect(db.queries().some(({ query }) => /\bv\.content\b|SELECT content/.test(query))).toBe(false);
  });

  it.each([
    ["the first page", null, 2, [5, 4], true, "2026-01-04 09:00:00"],
    ["the page after version 4", 4, 2, [3, 2], true, "2026-01-02 09:00:00"],
    ["the page that ends with the oldest", 3, 2, [2, 1], false, "2026-01-01 09:00:00"],
    ["the last, short page", 2, 2, [1], false, "2026-01-01 09:00:00"],
  ])("reads versions in pages: %s", async (_, before, limit, ids, more, lastStarted) => {
    for (let save = 1; save <= 5; save++) await at(`2026-01-0${save + 1} 09:00:00`, { text: `text ${save}` });
    const page = await readVersions(handle, noteId, before, limit);
    expect([page.entries.map((entry) => entry.id), page.more, page.entries.at(-1)?.started]).toEqual([ids, more, lastStarted]);
  });

  it("has no current entry for a note that is gone", async () => {
    expect(await readCurrentEntry(handle, 999)).toBeNull();
  });

  it("reads a plain version itself, a packed one from the host, and refuses an unknown one, another note's or one holding no text", async () => {
    await at("2026-01-01 10:00:00", { text: "second" });
    await at("2026-01-01 11:00:00", { text: "third" });
    await at("2026-01-01 12:00:00", { text: "fourth" });
    Object.assign(db.versions[0], { content: null, packed: "first" });
    // Bytes stored by another program come back as an array.
    Object.assign(db.versions[2], { content: [0xff, 0xfe] });

    expect(await readVersionText(handle, noteId, 2)).toEqual({ title: "Plan", content: "second" });
    expect(await readVersionText(handle, noteId, 1)).toEqual({ title: "Plan", content: "first" });
    expect(db.calls.filter((call) => call.command === "plugin:history|version").map((call) => call.args)).toEqual([{ id: 1 }]);
    await expect(readVersionText(handle, noteId, 9)).rejects.toThrow("no such version");
    await expect(readVersionText(handle, noteId + 1, 2)).rejects.toThrow("no such version");
    await expect(readVersionText(handle, noteId, 3)).rejects.toThrow("no text");
  });

  it("restores a version after saving unsaved typing as a version of its own, so nothing typed is lost", async () => {
    await at("2026-01-01 10:00:00", { text: "second" });
    db.now = "2026-01-01 11:00:00";
    // Typed and still waiting for its delay when the restore starts.
    keepDraft(handle, noteId, () => "typed, not saved", quiet);

    expect(await restoreVersion(handle, noteId, { title: "Plan", content: "first" })).toBe(true);
    expect(db.notes[0]).toMatchObject({ title: "Plan", content: "first" });
    expect(db.changeReasons.get(noteId)).toBe("restored");
    expect(db.drafts.size).toBe(0);
    expect(db.versions.map(({ content, reason, replaced_by }) => [content, reason, replaced_by])).toEqual([
      ["first", "saved", "saved"],
      ["second", "saved", "saved"],
      ["typed, not saved", "saved", "restored"],
    ]);
    // The draft was not written again after the restore.
    await flushDrafts(noteId);
    expect(db.drafts.size).toBe(0);
  });

  it("restores without a draft as one change, and answers false for a note that is gone", async () => {
    await at("2026-01-01 10:00:00", { text: "second" });
    expect(await restoreVersion(handle, noteId, { title: "Old title", content: "first" })).toBe(true);
    expect(db.versions.at(-1)).toMatchObject({ title: "Plan", content: "second", replaced_by: "restored" });
    expect(db.notes[0]).toMatchObject({ title: "Old title", content: "first" });
    expect(await restoreVersion(handle, 999, { title: "x", content: "y" })).toBe(false);
  });
});
