import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeDatabase } from "../testing/fake-database";
import { DatabaseHandle } from "./database-handle";
import {
  createFolder,
  createNote,
  createUntitledNote,
  deleteFolder,
  deleteNote,
  deletionCounts,
  loadAll,
  moveFolder,
  moveNote,
  moveFolderStatement,
  readFolderNotes,
  readNote,
  renameNote,
  saveNoteContent,
  vacuumIfDue,
} from "./note-store";
import type { ExpandedFolders, Folder, Note, NotesByFolder } from "./records";

// The panel's state as the note store sees it: plain values behind the
// set/update callbacks, with the order in which they were called.
function panelState() {
  const state = {
    folderList: [] as Folder[],
    notesByFolder: {} as NotesByFolder,
    expandedFolders: {} as ExpandedFolders,
    activeNote: null as Note | null,
    handle: null as DatabaseHandle | null,
    openFolderMenu: 0 as number | null,
    notesLoaded: false,
    nameField: "typed",
    dialogOpen: true,
    errorLine: "",
    changes: [] as string[],
  };
  const set =
    <K extends keyof typeof state>(key: K) =>
    (value: (typeof state)[K]) => {
      state.changes.push(key);
      state[key] = value;
    };
  const update =
    <K extends "notesByFolder" | "expandedFolders">(key: K) =>
    (change: (latest: (typeof state)[K]) => (typeof state)[K]) => {
      state.changes.push(key);
      state[key] = change(state[key]);
    };
  return { state, set, update };
}

// Deletes a folder as the panel does, from the panel's own state.
function deleteFolderIn(panel: ReturnType<typeof panelState>, folderId: number) {
  return deleteFolder({
    folderId,
    folderList: panel.state.folderList,
    notesByFolder: panel.state.notesByFolder,
    activeNote: panel.state.activeNote,
    handle,
    setFolderList: panel.set("folderList"),
    updateNotesByFolder: panel.update("notesByFolder"),
    setOpenFolderMenu: panel.set("openFolderMenu"),
    setActiveNote: panel.set("activeNote"),
  });
}

let database: FakeDatabase;
let consoleLines: { level: string; text: string }[];
const handle = new DatabaseHandle("sqlite:app.db");

beforeEach(() => {
  database = new FakeDatabase().connect();
  deletionCounts.notes = 0;
  deletionCounts.folders = 0;
  consoleLines = [];
  for (const level of ["info", "error"] as const) {
    vi.spyOn(console, level).mockImplementation((text: string) => consoleLines.push({ level, text }));
  }
});
afterEach(() => vi.restoreAllMocks());

describe("DatabaseHandle", () => {
  it("sends the four commands with the handle's path and answers in the page's shapes", async () => {
    const opened = await DatabaseHandle.load("sqlite:app.db");
    expect(opened.path).toBe("sqlite:app.db");
    database.addFolder("a");
    expect(await opened.execute("UPDATE note SET title = $1 WHERE id = $2", ["x", 99])).toEqual({ lastInsertId: 0, rowsAffected: 0 });
    expect(await opened.select("SELECT id, name FROM folders ORDER BY date_created ASC")).toEqual([{ id: 1, name: "a" }]);
    await opened.close().catch(() => undefined);
    await opened.close("sqlite:other.db").catch(() => undefined);
    expect(database.calls.map(({ command, args }) => [command, args])).toEqual([
      ["plugin:sql|load", { db: "sqlite:app.db" }],
      ["plugin:sql|execute", { db: "sqlite:app.db", query: "UPDATE note SET title = $1 WHERE id = $2", values: ["x", 99] }],
      ["plugin:sql|select", { db: "sqlite:app.db", query: "SELECT id, name FROM folders ORDER BY date_created ASC", values: [] }],
      ["plugin:sql|close", {}],
      ["plugin:sql|close", { db: "sqlite:other.db" }],
    ]);
  });
});

describe("loadAll", () => {
  const load = (panel: ReturnType<typeof panelState>) =>
    loadAll({
      setFolderList: panel.set("folderList"),
      setNotesByFolder: panel.set("notesByFolder"),
      setHandle: panel.set("handle"),
      setDraftIds: () => undefined,
      setNotesLoaded: panel.set("notesLoaded"),
    });

  it("hands over the folders with the handle, then every folder's notes without their text from one read", async () => {
    const work = database.addFolder("Work", ["plan", "log"]);
    const empty = database.addFolder("Empty");
    const home = database.addFolder("Home", ["list"]);
    database.notes[1].file_extension = ".MD";
    const panel = panelState();

    const result = await load(panel);

    expect(result?.path).toBe("sqlite:app.db");
    expect(panel.state.changes).toEqual(["folderList", "handle", "notesByFolder", "notesLoaded"]);
    expect(panel.state.notesLoaded).toBe(true);
    expect(panel.state.folderList).toEqual([work, empty, home]);
    expect(panel.state.notesByFolder).toEqual({
      [work.id]: [
        { id: 1, title: "plan", folder_id: work.id },
        { id: 2, title: "log", folder_id: work.id, file_extension: ".MD" },
      ],
      [empty.id]: [],
      [home.id]: [{ id: 3, title: "list", folder_id: home.id }],
    });
    // Beside the folders, the notes holding a draft, for the panel's marks;
    // beside the list, the notes that keep an extension of their own.
    expect(database.queries().map(({ query }) => query)).toHaveLength(4);
    expect(database.queries()[1].query).toBe("SELECT note_id FROM note_draft");
  });

  it("gives an empty list, an empty map and a handle for an empty database", async () => {
    const panel = panelState();
    expect(await load(panel)).not.toBeNull();
    expect([panel.state.folderList, panel.state.notesByFolder]).toEqual([[], {}]);
  });

  it.each([
    { failing: "load", fail: () => database.failLoad(), handleSet: false, changes: [], logged: "Failed to initialize database:" },
    { failing: "the folder query", fail: () => database.failNext("SELECT id, name"), handleSet: false, changes: [], logged: "Failed to initialize database:" },
    // The panel stays in use with its folders; the list is never said to be whole.
    { failing: "the note list", fail: () => database.failNext("SELECT id, title"), handleSet: true, changes: ["folderList", "handle"], logged: "Failed to read the note list:" },
  ])("on a failing $failing logs it and sets only what was read", async ({ fail, handleSet, changes, logged }) => {
    database.addFolder("Work", ["plan"]);
    fail();
    const panel = panelState();
    expect((await load(panel)) !== null).toBe(handleSet);
    expect(panel.state.changes).toEqual(changes);
    expect(panel.state.notesLoaded).toBe(false);
    expect(consoleLines).toEqual([{ level: "error", text: logged }]);
  });

  // A change made in the panel while the whole list is on its way: the
  // list read before it landed would bring back what the change undid.
  describe("with a note changed while the list is read", () => {
    let work: Folder, home: Folder;
    beforeEach(() => {
      work = database.addFolder("Work", ["plan", "log"]);
      home = database.addFolder("Home", ["list"]);
    });
    const [plan, log] = [1, 2];
    const update = (panel: ReturnType<typeof panelState>) => panel.update("notesByFolder");
    it.each([
      { change: "rename", make: (panel: ReturnType<typeof panelState>) => renameNote(handle, plan, "plans", update(panel)) },
      {
        change: "deletion",
        make: (panel: ReturnType<typeof panelState>) =>
          deleteNote({ handle, noteId: log, folderId: work.id, activeNote: null, updateNotesByFolder: update(panel), setActiveNote: () => undefined }),
      },
      {
        change: "move",
        make: (panel: ReturnType<typeof panelState>) =>
          moveNote({ handle, noteId: plan, fromFolderId: work.id, toFolderId: home.id, updateNotesByFolder: update(panel) }),
      },
      {
        change: "new note",
        make: (panel: ReturnType<typeof panelState>) =>
          createUntitledNote({ handle, folderId: home.id, title: "", updateNotesByFolder: update(panel), updateExpandedFolders: () => undefined }),
      },
    ])("after a $change the list is read again and the panel shows the database", async ({ make }) => {
      const release = database.answerLater("SELECT id, title, folder_id FROM note ORDER BY");
      const panel = panelState();
      const loaded = load(panel);
      await vi.waitFor(() => expect(panel.state.handle).not.toBeNull());
      await make(panel);
      release();
      await loaded;
      const listed = Object.values(panel.state.notesByFolder).flat();
      expect(listed.map(({ id, title, folder_id }) => ({ id, title, folder_id }))).toEqual(
        [...database.notes].sort((a, b) => a.folder_id - b.folder_id).map(({ id, title, folder_id }) => ({ id, title, folder_id })),
      );
      expect(panel.state.notesLoaded).toBe(true);
    });
  });

  it("gives a folder opened before the list its own notes, unless it has them by then", async () => {
    const work = database.addFolder("Work", ["plan"]);
    const home = database.addFolder("Home", ["list"]);
    const panel = panelState();
    panel.state.notesByFolder = { [home.id]: [] };
    for (const folder of [work, home]) await readFolderNotes(handle, folder.id, panel.update("notesByFolder"));
    expect(panel.state.notesByFolder).toEqual({ [work.id]: [{ id: 1, title: "plan", folder_id: work.id }], [home.id]: [] });
  });
});

describe("createFolder", () => {
  const create = (panel: ReturnType<typeof panelState>, name: string, withHandle: DatabaseHandle | null = handle) =>
    createFolder({
      name,
      folderList: panel.state.folderList,
      handle: withHandle,
      setName: panel.set("nameField"),
      setDialogOpen: panel.set("dialogOpen"),
      setFolderList: panel.set("folderList"),
      setError: panel.set("errorLine"),
    });

  it.each([
    { name: " \t\n\u00a0\u2003", error: "Folder name cannot be empty", sent: 0 },
    { name: "  Work  ", error: "A folder with this name already exists", sent: 1 },
  ])("refuses $name with the error line and keeps the dialog", async ({ name, error, sent }) => {
    database.addFolder("Work");
    const panel = panelState();
    await create(panel, name);
    expect(panel.state).toMatchObject({ errorLine: error, dialogOpen: true, nameField: "typed", folderList: [] });
    expect(database.queries()).toHaveLength(sent);
  });

  it("stores the trimmed name, appends the read-back row and then clears and closes", async () => {
    database.addFolder("Work");
    const panel = panelState();
    panel.state.folderList = [...database.folders];
    panel.state.errorLine = "old message";

    await create(panel, "  work ");

    expect(database.folders.map((folder) => folder.name)).toEqual(["Work", "work"]);
    expect(panel.state.folderList).toEqual(database.folders);
    expect(panel.state.changes).toEqual(["folderList", "nameField", "errorLine", "dialogOpen"]);
    expect(panel.state).toMatchObject({ nameField: "", errorLine: "", dialogOpen: false, notesByFolder: {} });
    expect(consoleLines.map((line) => line.text)).toEqual([
      "Inserting folder...",
      "Fetching new folder...",
      "New folder:",
      "Folder created successfully",
    ]);
  });

  it.each([
    { failing: "the insert", query: "INSERT", listed: [] },
    { failing: "the read-back of a folder that was inserted", query: "SELECT id, name FROM folders WHERE", listed: ["New"] },
    { failing: "the missing handle", query: null, listed: [] },
  ])("reports a database error on $failing and lists what the database holds", async ({ query, listed }) => {
    if (query) database.failNext(query);
    const panel = panelState();
    await create(panel, "New", query ? handle : null);
    expect(panel.state).toMatchObject({ errorLine: "Database error: could not add folder", dialogOpen: true, nameField: "typed" });
    expect(panel.state.folderList.map((folder) => folder.name)).toEqual(listed);
    expect(consoleLines.filter((line) => line.level === "error").map((line) => line.text)).toEqual(["Failed to insert folder:"]);
  });
});

describe("note changes", () => {
  let panel: ReturnType<typeof panelState>;
  let work: Folder;
  let plan: Note;

  beforeEach(async () => {
    work = database.addFolder("Work", ["plan", "log"]);
    database.addFolder("Home", ["list"]);
    plan = database.notes[0];
    panel = panelState();
    await loadAll({ setFolderList: panel.set("folderList"), setNotesByFolder: panel.set("notesByFolder"), setHandle: panel.set("handle"), setDraftIds: () => undefined });
    panel.state.changes = [];
  });

  const titles = () => Object.values(panel.state.notesByFolder).map((notes) => notes.map((note) => note.title));
  const createIn = (folderId: number, title: string) =>
    createNote({
      title,
      folderId,
      handle,
      setTitle: panel.set("nameField"),
      setDialogOpen: panel.set("dialogOpen"),
      setError: panel.set("errorLine"),
      updateNotesByFolder: panel.update("notesByFolder"),
      updateExpandedFolders: panel.update("expandedFolders"),
    });

  it("createNote inserts with empty content, re-reads the folder, expands it and closes the dialog", async () => {
    const fresh = database.addFolder("Fresh");
    for (const title of [" idea ", "idea"]) await createIn(fresh.id, title);
    expect(panel.state.notesByFolder[fresh.id].map(({ title }) => title)).toEqual(["idea", "idea"]);
    expect(database.notes.filter((note) => note.folder_id === fresh.id).map(({ content }) => content)).toEqual(["", ""]);
    expect(panel.state.expandedFolders).toEqual({ [fresh.id]: true });
    expect(panel.state.changes.slice(0, 5)).toEqual(["notesByFolder", "expandedFolders", "nameField", "errorLine", "dialogOpen"]);
    expect(panel.state).toMatchObject({ nameField: "", dialogOpen: false, activeNote: null });
  });

  it.each([
    { title: "   ", failing: null, error: "Note name cannot be empty", listed: ["plan", "log"] },
    { title: "n", failing: "INSERT", error: "Failed to create note", listed: ["plan", "log"] },
    // The insert landed: the panel shows the note instead of hiding it.
    { title: "n", failing: "SELECT id, title", error: "Failed to create note", listed: ["plan", "log", "n"] },
  ])("createNote of $title failing at $failing says $error", async ({ title, failing, error, listed }) => {
    if (failing) database.failNext(failing);
    await createIn(work.id, title);
    expect(panel.state).toMatchObject({ errorLine: error, dialogOpen: true, nameField: "typed" });
    expect(panel.state.notesByFolder[work.id].map((note) => note.title)).toEqual(listed);
  });

  it("save stores the text, rename replaces the listed note with a copy; both leave the active note and skip a note deleted meanwhile", async () => {
    panel.state.activeNote = plan;
    await saveNoteContent(handle, plan.id, "new text");
    await renameNote(handle, plan.id, "Plan B", panel.update("notesByFolder"));
    expect(panel.state.notesByFolder[work.id][0]).toEqual({ id: plan.id, title: "Plan B", folder_id: work.id });
    expect(await readNote(handle, plan.id)).toEqual({ ...plan, title: "Plan B", content: "new text", draft: null });
    expect(panel.state.activeNote).toBe(plan);

    const before = panel.state.notesByFolder;
    await saveNoteContent(handle, 999, "lost");
    await renameNote(handle, 999, "lost", panel.update("notesByFolder"));
    expect(panel.state.notesByFolder).toBe(before);
    expect(await readNote(handle, 999)).toBeNull();
  });

  it.each([
    { operation: "save", run: () => saveNoteContent(handle, plan.id, "x"), log: "Failed to update note:", raised: "Failed to save note" },
    { operation: "open", run: () => readNote(handle, plan.id), log: "Failed to open note:", raised: "Failed to open note" },
    { operation: "rename", run: () => renameNote(handle, plan.id, "x", panel.update("notesByFolder")), log: "Failed to rename note:", raised: "Failed to rename note" },
    {
      operation: "delete",
      run: () => deleteNote({ handle, noteId: plan.id, folderId: work.id, activeNote: plan, updateNotesByFolder: panel.update("notesByFolder"), setActiveNote: panel.set("activeNote") }),
      log: "Failed to delete note:",
      raised: "Failed to delete note",
    },
  ])("a failed $operation logs, raises and changes nothing", async ({ run, log, raised }) => {
    database.failNext("");
    await expect(run()).rejects.toThrow(raised);
    expect(consoleLines).toEqual([{ level: "error", text: log }]);
    expect(panel.state.changes).toEqual([]);
    expect(titles()).toEqual([["plan", "log"], ["list"]]);
  });

  it("deleteNote removes the note from its folder and empties the editor when it was active", async () => {
    const deleteAs = (activeNote: Note | null, note: Note) =>
      deleteNote({ handle, noteId: note.id, folderId: note.folder_id, activeNote, updateNotesByFolder: panel.update("notesByFolder"), setActiveNote: panel.set("activeNote") });
    const [, log, list] = database.notes;
    panel.state.activeNote = plan;
    await deleteAs(plan, log);
    expect(panel.state.activeNote).toBe(plan);
    await deleteAs(plan, plan);
    await deleteAs(null, list);
    expect(panel.state.activeNote).toBeNull();
    expect(titles()).toEqual([[], []]);
    expect(database.notes).toEqual([]);
  });

  const removeFolder = (folderId: number) => deleteFolderIn(panel, folderId);

  it("deleteFolder deletes the notes, then the folder, and drops both from the panel", async () => {
    panel.state.activeNote = plan;
    panel.state.expandedFolders = { [work.id]: true };
    await removeFolder(work.id);
    expect(database.queries().slice(-2)).toEqual([
      { query: "DELETE FROM note WHERE folder_id = $1", values: [work.id] },
      { query: "DELETE FROM folders WHERE id = $1", values: [work.id] },
    ]);
    expect(panel.state.changes).toEqual(["folderList", "notesByFolder", "activeNote", "openFolderMenu"]);
    expect(panel.state).toMatchObject({ activeNote: null, openFolderMenu: null, expandedFolders: { [work.id]: true } });
    expect(panel.state.folderList.map((folder) => folder.name)).toEqual(["Home"]);
    expect(titles()).toEqual([["list"]]);
  });

  it.each([
    { failing: "DELETE FROM note", folders: ["Work", "Home"], notes: [["plan", "log"], ["list"]], active: "plan" },
    // Notes gone, folder kept: the panel shows just that, not the notes.
    { failing: "DELETE FROM folders", folders: ["Work", "Home"], notes: [[], ["list"]], active: null },
  ])("deleteFolder failing at $failing raises and shows what the database holds", async ({ failing, folders, notes, active }) => {
    panel.state.activeNote = plan;
    database.failNext(failing);
    await expect(removeFolder(work.id)).rejects.toThrow("Failed to delete folder");
    expect(panel.state.folderList.map((folder) => folder.name)).toEqual(folders);
    expect(titles()).toEqual(notes);
    expect(panel.state.activeNote?.title ?? null).toBe(active);
    expect(panel.state.openFolderMenu).toBe(0);
    expect(consoleLines.filter((line) => line.level === "error").map((line) => line.text)).toEqual(["Failed to delete folder:"]);
  });
});

describe("folders in a tree", () => {
  // tooling ─ tooling/jest ─ tooling/jest/docs (note "api")
  // lang (note "rust")
  let panel: ReturnType<typeof panelState>;
  let tooling: Folder, jest: Folder, docs: Folder, lang: Folder;

  beforeEach(async () => {
    tooling = database.addFolder("tooling");
    jest = database.addFolder("jest", [], tooling);
    docs = database.addFolder("docs", ["api"], jest);
    lang = database.addFolder("lang", ["rust"]);
    panel = panelState();
    await loadAll({ setFolderList: panel.set("folderList"), setNotesByFolder: panel.set("notesByFolder"), setHandle: panel.set("handle"), setDraftIds: () => undefined });
    panel.state.changes = [];
  });
  const names = () => database.folders.map(({ name, parent_id }) => `${name}<${parent_id ?? "top"}`);
  const move = (folder: Folder, parentId: number | null) =>
    moveFolder({ handle, folderId: folder.id, parentId, folderList: panel.state.folderList });

  it("creates a folder inside another, named by its path and linked to it; a clash of the path is the usual error", async () => {
    const create = (name: string) =>
      createFolder({
        name,
        parent: jest,
        folderList: panel.state.folderList,
        handle,
        setName: panel.set("nameField"),
        setDialogOpen: panel.set("dialogOpen"),
        setFolderList: panel.set("folderList"),
        setError: panel.set("errorLine"),
      });
    await create(" config ");
    expect(panel.state.folderList.at(-1)).toEqual({ id: 5, name: "tooling/jest/config", parent_id: jest.id });
    expect(database.folders.at(-1)).toEqual(panel.state.folderList.at(-1));
    await create("docs");
    expect(panel.state.errorLine).toBe("A folder with this name already exists");
  });

  it("moves a folder with everything below it in one statement, there and back to the top", async () => {
    const moved = await move(jest, lang.id);
    expect(database.queries().at(-2)).toEqual({ query: moveFolderStatement, values: [jest.id, lang.id, "jest"] });
    expect(names()).toEqual(["tooling<top", "lang/jest<4", "lang/jest/docs<2", "lang<top"]);
    expect(moved).toEqual(database.folders);

    panel.state.folderList = moved;
    await move({ ...jest, name: "lang/jest", parent_id: lang.id }, null);
    expect(names()).toEqual(["tooling<top", "jest<top", "jest/docs<2", "lang<top"]);
  });

  it.each([
    { into: "itself", target: () => jest, refusal: "panel.folderIntoItself", sent: 0 },
    { into: "its own child", target: () => docs, refusal: "panel.folderIntoItself", sent: 0 },
    // The panel's copy is behind: the database's check turns it down as well.
    { into: "a child it learned of late", target: () => database.addFolder("late", [], docs), refusal: "panel.folderIntoItself", sent: 1 },
  ])("refuses a folder into $into and changes nothing", async ({ target, refusal, sent }) => {
    const into = target();
    const before = names();
    const queries = database.queries().length;
    await expect(move(jest, into.id)).rejects.toMatchObject({ messageKey: refusal });
    expect(names()).toEqual(before);
    expect(database.queries().length - queries).toBe(sent);
  });

  it("refuses a move whose new name is taken, below the folder too, and changes nothing", async () => {
    database.addFolder("jest/docs");
    const before = names();
    await expect(move(jest, null)).rejects.toMatchObject({ messageKey: "panel.folderNameTaken" });
    expect(names()).toEqual(before);
    expect(consoleLines.map((line) => line.text)).toEqual(["Failed to move folder:"]);
  });

  it("moves a note into another folder's list at its place by age, and a failed move changes nothing", async () => {
    const [api, rust] = database.notes;
    await moveNote({ handle, noteId: api.id, fromFolderId: docs.id, toFolderId: lang.id, updateNotesByFolder: panel.update("notesByFolder") });
    expect(panel.state.notesByFolder[docs.id]).toEqual([]);
    expect(panel.state.notesByFolder[lang.id].map((note) => note.title)).toEqual([api.title, rust.title]);
    database.failNext("UPDATE note SET folder_id");
    await expect(
      moveNote({ handle, noteId: rust.id, fromFolderId: lang.id, toFolderId: docs.id, updateNotesByFolder: panel.update("notesByFolder") }),
    ).rejects.toMatchObject({ messageKey: "panel.moveFailed" });
    expect(database.notes.find((note) => note.id === rust.id)!.folder_id).toBe(lang.id);
  });

  it("deletes a folder with the folders and notes below it, and empties the editor if it held one of them", async () => {
    panel.state.activeNote = { ...database.notes[0], content: "" };
    await deleteFolderIn(panel, tooling.id);
    expect(database.queries().slice(-2).map(({ query }) => query)).toEqual(["DELETE FROM note WHERE folder_id = $1", "DELETE FROM folders WHERE id = $1"]);
    expect(panel.state.folderList).toEqual([lang]);
    expect(Object.keys(panel.state.notesByFolder)).toEqual([String(lang.id)]);
    expect(panel.state.activeNote).toBeNull();
    expect(database.notes.map((note) => note.title)).toEqual(["rust"]);
  });

  it("creates an untitled note, lists it, opens its folder and answers its id", async () => {
    const id = await createUntitledNote({
      handle,
      folderId: jest.id,
      title: "Untitled Note",
      updateNotesByFolder: panel.update("notesByFolder"),
      updateExpandedFolders: panel.update("expandedFolders"),
    });
    expect(database.notes.find((note) => note.id === id)).toMatchObject({ title: "Untitled Note", content: "", folder_id: jest.id });
    expect(panel.state.notesByFolder[jest.id]).toEqual([{ id, title: "Untitled Note", folder_id: jest.id }]);
    expect(panel.state.expandedFolders).toEqual({ [jest.id]: true });
  });
});

describe("vacuumIfDue", () => {
  const vacuums = () => database.queries().filter(({ query }) => query === "VACUUM").length;

  it.each([
    { deletions: ["folders", "folders", "folders"], vacuums: 0, counts: { notes: 0, folders: 3 } },
    { deletions: ["folders", "folders", "folders", "folders"], vacuums: 1, counts: { notes: 0, folders: 0 } },
    { deletions: [...Array(9).fill("notes"), "folders"], vacuums: 0, counts: { notes: 9, folders: 1 } },
    { deletions: [...Array(9).fill("notes"), "folders", "notes"], vacuums: 1, counts: { notes: 0, folders: 0 } },
    { deletions: [...Array(10).fill("notes"), "folders", "folders", "folders"], vacuums: 1, counts: { notes: 0, folders: 3 } },
  ] as const)("after $deletions.length deletions runs VACUUM $vacuums times", async ({ deletions, vacuums: expected, counts }) => {
    for (const kind of deletions) await vacuumIfDue(handle, kind);
    expect(vacuums()).toBe(expected);
    expect(deletionCounts).toEqual(counts);
  });

  it("logs a failed VACUUM, raises nothing, keeps the counters and tries again on the next deletion", async () => {
    deletionCounts.folders = 3;
    database.failNext("VACUUM");
    await vacuumIfDue(handle, "folders");
    expect(deletionCounts).toEqual({ notes: 0, folders: 4 });
    await vacuumIfDue(handle, "notes");
    expect(deletionCounts).toEqual({ notes: 0, folders: 0 });
    expect(consoleLines.map(({ level, text }) => `${level} ${text}`)).toEqual([
      "info Running VACUUM due to threshold reached",
      "error Failed to execute VACUUM:",
      "info Running VACUUM due to threshold reached",
      "info VACUUM completed successfully",
    ]);
  });
});
