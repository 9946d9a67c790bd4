import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeDatabase } from "../testing/fake-database";
import { DatabaseHandle } from "./database-handle";
import { deleteFolder, deleteNote, deletionCounts } from "./note-store";
import type { Folder } from "./records";
import { deleteForever, trashStatements, emptyTrash, listTrash, readDeletion, restoreNote, trashImported, undoDeletion } from "./trash";

const handle = new DatabaseHandle("sqlite:app.db");
const texts = { clashSuffix: " (restored)", fallbackFolder: "Notes" };
let database: FakeDatabase;

beforeEach(() => {
  database = new FakeDatabase().connect();
  deletionCounts.notes = 0;
  deletionCounts.folders = 0;
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

// Deletes as the panel does: the note store's statements, the schema's
// triggers moving the notes to the Trash.
const removeNote = (noteId: number, folderId: number) =>
  deleteNote({ handle, noteId, folderId, activeNote: null, updateNotesByFolder: () => undefined, setActiveNote: () => undefined });
const removeFolder = (folderId: number) =>
  deleteFolder({
    folderId,
    folderList: database.folders,
    notesByFolder: {},
    activeNote: null,
    handle,
    setFolderList: () => undefined,
    updateNotesByFolder: () => undefined,
    setOpenFolderMenu: () => undefined,
    setActiveNote: () => undefined,
  });
const folderNamed = (name: string) => database.folders.find((folder) => folder.name === name);
const vacuums = () => database.queries().filter(({ query }) => query === "VACUUM").length;

// a / a/b / a/b/c, with a note in each of the nested two.
function nestedLibrary() {
  const a = database.addFolder("a", ["top"]);
  const b = database.addFolder("b", ["middle"], a);
  const c = database.addFolder("c", ["deep"], b);
  return { a, b, c };
}

describe("the Trash", () => {
  it("lists deleted notes newest first, with the path of the folder they were in", async () => {
    const { b, c } = nestedLibrary();
    await removeNote(database.notes.find((note) => note.title === "deep")!.id, c.id);
    await removeFolder(b.id);
    expect((await listTrash(handle)).map(({ title, folder_name }) => [title, folder_name])).toEqual([
      ["middle", "a/b"],
      ["deep", "a/b/c"],
    ]);
    expect(database.notes.map((note) => note.title)).toEqual(["top"]);
  });

  it("reads a long Trash page by page without losing or repeating entries deleted at the same moment", async () => {
    const folder = database.addFolder("many", [...Array(7).keys()].map((index) => `note ${index}`));
    await removeFolder(folder.id);
    for (const entry of database.trash) entry.date_deleted = entry.note_id < 4 ? "2026-02-01 10:00:00" : "2026-02-01 09:00:00";
    const newestFirst = ["note 2", "note 1", "note 0", "note 6", "note 5", "note 4", "note 3"];
    for (const pageSize of [1, 2, 3, 7, 100]) {
      expect((await listTrash(handle, pageSize)).map((entry) => entry.title)).toEqual(newestFirst);
    }
  });

  it.each([
    { case: "its folder is still there", deleted: "note" },
    { case: "its folder and the one above are gone", deleted: "folder" },
  ])("restores a note under its own id with its text when $case", async ({ deleted }) => {
    const { a, b, c } = nestedLibrary();
    const deep = database.notes.find((note) => note.title === "deep")!;
    if (deleted === "note") await removeNote(deep.id, c.id);
    else await removeFolder(b.id);

    expect(await restoreNote(handle, deep.id, texts)).toBe(true);
    const back = database.notes.find((note) => note.id === deep.id)!;
    expect(back).toMatchObject({ title: "deep", content: "# deep" });
    // A gone path is made again, each part inside the one above it.
    const remade: Folder[] = ["a/b", "a/b/c"].map((name) => folderNamed(name)!);
    expect(remade.map((folder) => folder.parent_id)).toEqual([a.id, remade[0].id]);
    expect(back.folder_id).toBe(remade[1].id);
    if (deleted === "note") expect(remade.map((folder) => folder.id)).toEqual([b.id, c.id]);
    expect((await listTrash(handle)).map((entry) => entry.title)).toEqual(deleted === "note" ? [] : ["middle"]);
    expect(database.versionsOf.has(deep.id)).toBe(true);
  });

  it.each([
    { case: "its folder holds a note of that title", clash: true, title: "Plan (restored)" },
    { case: "its title is free", clash: false, title: "Plan" },
  ])("appends the suffix to the title only when $case", async ({ clash, title }) => {
    const folder = database.addFolder("work", ["Plan"]);
    const plan = database.notes[0];
    await removeNote(plan.id, folder.id);
    if (clash) database.addNote(folder.id, "Plan", "a newer plan");
    await restoreNote(handle, plan.id, texts);
    expect(database.notes.find((note) => note.id === plan.id)!.title).toBe(title);
  });

  it("puts a note whose folder was unknown into the fallback folder, and answers false for one no longer in the Trash", async () => {
    const folder = database.addFolder("x", ["lost"]);
    const lost = database.notes[0];
    await removeNote(lost.id, folder.id);
    database.trash[0].folder_name = "";
    database.folders = [];
    expect(await restoreNote(handle, lost.id, texts)).toBe(true);
    expect(database.notes[0].folder_id).toBe(folderNamed("Notes")!.id);
    expect(await restoreNote(handle, lost.id, texts)).toBe(false);
  });

  it("keeps the entry when the restore fails, so that nothing is lost", async () => {
    const folder = database.addFolder("x", ["kept"]);
    const kept = database.notes[0];
    await removeNote(kept.id, folder.id);
    database.failNext("BEGIN IMMEDIATE; INSERT INTO note");
    await expect(restoreNote(handle, kept.id, texts)).rejects.toBeDefined();
    expect([database.notes, database.trash.map((entry) => entry.note_id)]).toEqual([[], [kept.id]]);
  });
});

describe("undoing a deletion", () => {
  it("brings a folder back with its nested folders under their own ids and exactly the notes that went with it", async () => {
    const { a, b, c } = nestedLibrary();
    const earlier = database.addNote(b.id, "deleted before", "x");
    await removeNote(earlier.id, b.id);
    const before = structuredClone(database.folders);
    const deletion = await readDeletion(handle, b.id);
    await removeFolder(b.id);
    expect(database.folders).toEqual([a]);

    await undoDeletion(handle, deletion, texts);
    expect(database.folders).toEqual(before);
    expect(database.notes.map((note) => [note.title, note.folder_id])).toEqual(
      expect.arrayContaining([
        ["middle", b.id],
        ["deep", c.id],
      ]),
    );
    expect(database.trash.map((entry) => entry.title)).toEqual(["deleted before"]);
  });

  it("restores note by note into the folder of their path when a folder of that name was made since", async () => {
    const { a, b } = nestedLibrary();
    const deletion = await readDeletion(handle, b.id);
    await removeFolder(b.id);
    const newB = database.addFolder("b", ["middle"], a);

    await undoDeletion(handle, deletion, texts);
    expect(database.trash).toEqual([]);
    const newC = folderNamed("a/b/c")!;
    expect(newC.parent_id).toBe(newB.id);
    expect(database.notes.filter((note) => note.folder_id === newB.id).map((note) => note.title)).toEqual(["middle", "middle (restored)"]);
    expect(database.notes.filter((note) => note.folder_id === newC.id).map((note) => note.title)).toEqual(["deep"]);
  });

  it("moves exactly the notes an import made to the Trash, a part at a time", async () => {
    const folder = database.addFolder("imported", ["one", "two", "three"]);
    database.addNote(folder.id, "mine");
    const made = database.notes.slice(0, 3).map((note) => note.id);
    expect(await trashImported(handle, made[0], made[2], 2)).toBe(3);
    expect(database.queries().filter(({ query }) => query === trashStatements.trashNoteRange).map(({ values }) => values)).toEqual([
      [made[0], made[1]],
      [made[2], made[2]],
    ]);
    expect(database.notes.map((note) => note.title)).toEqual(["mine"]);
    expect(database.trash.map((entry) => entry.note_id).sort()).toEqual(made);
  });
});

describe("space given back", () => {
  it.each([
    { case: "moves to the Trash never", steps: ["delete 12 notes", "delete the folder"], vacuums: 0, versionsLeft: 13 },
    { case: "nine notes deleted forever not yet", steps: ["delete 12 notes", "forever 9"], vacuums: 0, versionsLeft: 4 },
    { case: "ten notes deleted forever", steps: ["delete 12 notes", "forever 10"], vacuums: 1, versionsLeft: 3 },
    { case: "an emptied Trash of eleven", steps: ["delete 12 notes", "forever 1", "empty"], vacuums: 1, versionsLeft: 1 },
    { case: "an empty Trash emptied not", steps: ["empty"], vacuums: 0, versionsLeft: 13 },
  ])("VACUUM runs for $case", async ({ steps, vacuums: expected, versionsLeft }) => {
    const folder = database.addFolder("many", [...Array(12).keys()].map(String));
    database.addFolder("other", ["stays"]);
    for (const step of steps) {
      if (step === "delete 12 notes") for (const note of database.notes.filter((n) => n.folder_id === folder.id)) await removeNote(note.id, folder.id);
      if (step === "delete the folder") await removeFolder(folder.id);
      if (step === "empty") await emptyTrash(handle);
      const forever = /^forever (\d+)$/.exec(step);
      if (forever) for (const entry of database.trash.slice(0, Number(forever[1]))) await deleteForever(handle, entry.note_id);
    }
    expect(vacuums()).toBe(expected);
    expect(database.versionsOf.size).toBe(versionsLeft);
  });
});
