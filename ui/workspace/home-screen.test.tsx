import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Note } from "../data/records";
import { FakeDatabase } from "../testing/fake-database";
import { renderApp } from "../testing/render-app";

// The editor's inputs as the home screen last handed them over.
const editorInputs = vi.hoisted(() => ({
  current: null as null | {
    activeNote: Note | null;
    onSaveNote: (id: number, content: string) => Promise<boolean>;
    onCloseNote: () => void;
    startEditing?: number;
    drafts: { keep: (id: number, text: () => string) => void; discard: (id: number) => void };
  },
}));
vi.mock("./editor/note-editor", () => ({
  NoteEditor: (props: NonNullable<typeof editorInputs.current>) => {
    editorInputs.current = props;
    return <p data-testid="editor">{props.activeNote?.title ?? "empty"}</p>;
  },
}));

let database: FakeDatabase;
let alerts: string[];

beforeEach(() => {
  database = new FakeDatabase();
  alerts = [];
  vi.spyOn(window, "alert").mockImplementation((text) => void alerts.push(String(text)));
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

// Until every note is in: the column is in use with its folders before.
async function showHome() {
  await renderApp("/", "en", database);
  await waitFor(() => expect(column().getAttribute("aria-busy")).toBe("false"));
  await waitFor(() => expect(folderList().getAttribute("aria-busy")).toBe("false"));
}

const button = (name: string | RegExp) => screen.getByRole("button", { name });
const click = (element: Element) => fireEvent.click(element);
const folderNames = () => [...document.querySelectorAll("[aria-expanded][type=button] .truncate")].map((name) => name.textContent);
const column = () => screen.getByRole("region", { name: "Folders" });
const folderList = () => column().querySelector("ul[data-folder-count]")!;
const noteTitles = () => [...column().querySelectorAll("li:has(> [aria-label='Note options']) > button:first-child")].map((title) => title.textContent);
const noteRow = (title: string) => within(column()).getByText(title);
const folderToggle = (name: string) => screen.getByRole("button", { name, expanded: undefined });
const folderOptions = (position: number) => document.querySelector<HTMLElement>(`.three-dots-button[data-index="${position}"]`)!;
const menu = () => screen.queryByRole("menu");
const dialog = () => screen.queryByRole("dialog");
const field = () => within(dialog()!).getByRole("textbox");
const type = (text: string) => fireEvent.change(field(), { target: { value: text } });
const pressEnter = () => fireEvent.keyDown(field(), { key: "Enter" });
const dialogButton = (name: string) => within(dialog()!).getByRole("button", { name });
const errorLine = () => (dialog() ? within(dialog()!).queryByRole("alert")?.textContent : undefined) ?? "";

describe("home screen", () => {
  it("on an empty database shows the heading, the add-folder button and the editor's empty state", async () => {
    await showHome();
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("Folders");
    expect(button("Add Folder")).toBeTruthy();
    expect(folderNames()).toEqual([]);
    expect(screen.getByTestId("editor").textContent).toBe("empty");
  });

  it("lists folders collapsed in creation order, expands them and hands the selected note to the editor", async () => {
    database.addFolder("Work", ["plan", ""]);
    database.addFolder("Home");
    await showHome();
    expect(folderNames()).toEqual(["Work", "Home"]);
    expect(noteTitles()).toEqual([]);

    click(folderToggle("Work"));
    expect(noteTitles()).toEqual(["plan", "Untitled Note"]);
    click(noteRow("plan"));
    await waitFor(() => expect(editorInputs.current!.activeNote).toEqual({ ...database.notes[0], draft: null }));
    expect(noteRow("plan").closest("li")!.className).toContain("bg-(--primary-container)");

    act(() => editorInputs.current!.onCloseNote());
    expect(editorInputs.current!.activeNote).toBeNull();
  });

  it("marks the notes holding a draft, hands the draft over with the note, and drops one that equals the saved text", async () => {
    database.addFolder("Work", ["typed", "undone", "clean"]);
    const [typed, undone] = database.notes;
    database.drafts.set(typed.id, "typed on");
    database.drafts.set(undone.id, undone.content);
    await showHome();
    click(folderToggle("Work"));
    const marked = () => [...column().querySelectorAll("li:has([data-unsaved-draft]) > button:first-child")].map((title) => title.textContent);
    expect(marked()).toEqual(["typed", "undone"]);
    expect(within(column()).getAllByRole("img", { name: "Unsaved changes" })).toHaveLength(2);

    click(noteRow("typed"));
    await waitFor(() => expect(editorInputs.current!.activeNote).toMatchObject({ id: typed.id, draft: "typed on" }));
    click(noteRow("undone"));
    await waitFor(() => expect(editorInputs.current!.activeNote?.id).toBe(undone.id));
    await waitFor(() => expect(database.drafts.has(undone.id)).toBe(false));
    expect(marked()).toEqual(["typed"]);

    // Typing marks a note at once; saving or discarding takes the mark away.
    act(() => editorInputs.current!.drafts.keep(undone.id, () => "new"));
    expect(marked()).toEqual(["typed", "undone"]);
    await act(() => editorInputs.current!.onSaveNote(undone.id, "new"));
    expect(marked()).toEqual(["typed"]);
    act(() => editorInputs.current!.drafts.discard(typed.id));
    expect(marked()).toEqual([]);
    await waitFor(() => expect(database.drafts.size).toBe(0));
  });

  it("opens and closes the folder menu by its button and by a press outside it, at 40px per position", async () => {
    for (const name of ["a", "b", "c"]) database.addFolder(name, ["n"]);
    await showHome();
    click(folderToggle("a"));

    click(folderOptions(2));
    expect(menu()!.style.top).toBe("136px");
    fireEvent.mouseDown(within(menu()!).getByRole("menuitem", { name: "Rename Folder" }));
    click(within(menu()!).getByRole("menuitem", { name: "Rename Folder" }));
    expect(menu()).not.toBeNull();
    click(folderOptions(2));
    expect(menu()).toBeNull();

    click(folderOptions(0));
    fireEvent.mouseDown(screen.getByTestId("editor"));
    expect(menu()).toBeNull();

    click(folderOptions(0));
    fireEvent.mouseDown(folderOptions(1));
    click(folderOptions(1));
    expect(menu()!.style.top).toBe("96px");
  });

  it("keeps a note menu open on presses elsewhere and closes it through its own button", async () => {
    database.addFolder("a", ["first", "second"]);
    await showHome();
    click(folderToggle("a"));
    const [first, second] = screen.getAllByRole("button", { name: "Note options" });

    click(first);
    fireEvent.mouseDown(document.body);
    expect(within(menu()!).getAllByRole("menuitem").map((item) => item.textContent)).toEqual(["Rename Note", "Move to…", "Delete Note"]);
    expect(editorInputs.current!.activeNote).toBeNull();
    click(second);
    expect(noteRow("second").closest("li")!.contains(menu())).toBe(true);
    click(second);
    expect(menu()).toBeNull();
  });

  it("creates folders and notes through their dialogs, sharing one error line", async () => {
    database.addFolder("Work");
    await showHome();

    click(button("Add Folder"));
    expect(document.activeElement).toBe(field());
    type("   ");
    pressEnter();
    expect(errorLine()).toBe("Folder name cannot be empty");
    type("Draft");
    click(dialogButton("Cancel"));
    click(button("Add Folder"));
    expect([field().getAttribute("value"), errorLine()]).toEqual(["Draft", "Folder name cannot be empty"]);
    type(" Work ");
    click(dialogButton("Create"));
    await waitFor(() => expect(errorLine()).toBe("A folder with this name already exists"));
    click(dialogButton("Cancel"));

    // The message is still there in the next dialog with a text field.
    click(folderOptions(0));
    click(within(menu()!).getByRole("menuitem", { name: "Create Note" }));
    expect(menu()).toBeNull();
    expect(screen.getByRole("heading", { level: 3 }).textContent).toBe("Create Note");
    expect(errorLine()).toBe("A folder with this name already exists");
    type("First note");
    pressEnter();
    await waitFor(() => expect(dialog()).toBeNull());
    expect(noteTitles()).toEqual(["First note"]);
    expect(editorInputs.current!.activeNote).toBeNull();

    click(button("Add Folder"));
    expect(errorLine()).toBe("");
    type("Later");
    pressEnter();
    await waitFor(() => expect(folderNames()).toEqual(["Work", "Later"]));
    expect(dialog()).toBeNull();
  });

  it("renames a note: the field starts with its title, spaces are refused until typing, success closes menu and dialog", async () => {
    database.addFolder("a", ["old"]);
    await showHome();
    click(folderToggle("a"));
    click(button("Note options"));
    click(within(menu()!).getByRole("menuitem", { name: "Rename Note" }));
    expect(document.activeElement).toBe(field());
    expect(field().getAttribute("value")).toBe("old");

    type("  ");
    click(dialogButton("Rename"));
    expect(errorLine()).toBe("Note title cannot be empty");
    type("  n");
    expect(errorLine()).toBe("");

    database.failNext("UPDATE note SET title");
    pressEnter();
    await waitFor(() => expect(errorLine()).toBe("Failed to rename note"));
    type(" new ");
    pressEnter();
    await waitFor(() => expect(dialog()).toBeNull());
    expect(menu()).toBeNull();
    expect(noteTitles()).toEqual(["new"]);
  });

  it("deletes a note and its folder after confirmation, and says so when a deletion fails", async () => {
    database.addFolder("a", ["doomed"]);
    database.addFolder("b");
    await showHome();
    click(folderToggle("a"));
    click(noteRow("doomed"));

    click(button("Note options"));
    click(within(menu()!).getByRole("menuitem", { name: "Delete Note" }));
    database.failNext("DELETE FROM note");
    click(dialogButton("Delete"));
    await waitFor(() => expect(within(dialog()!).getByRole("alert").textContent).toBe("Failed to delete note"));
    click(dialogButton("Delete"));
    await waitFor(() => expect(dialog()).toBeNull());
    expect([noteTitles(), menu(), editorInputs.current!.activeNote]).toEqual([[], null, null]);

    click(folderOptions(1));
    click(within(menu()!).getByRole("menuitem", { name: "Delete Folder" }));
    database.failNext("DELETE FROM note");
    click(dialogButton("Delete"));
    expect(dialog()).toBeNull();
    await waitFor(() => expect(alerts).toEqual(["Failed to delete folder"]));
    expect(folderNames()).toEqual(["a", "b"]);

    click(folderOptions(0));
    click(within(menu()!).getByRole("menuitem", { name: "Delete Folder" }));
    click(dialogButton("Delete"));
    await waitFor(() => expect(folderNames()).toEqual(["b"]));
    expect(database.folders.map((folder) => folder.name)).toEqual(["b"]);
  });

  it("says a deletion moved the notes to the Trash, counts them there and brings a folder tree back with Undo", async () => {
    const top = database.addFolder("top", ["kept"]);
    const inner = database.addFolder("inner", ["one", "two"], top);
    database.addFolder("deepest", ["three"], inner);
    await showHome();
    const trashLink = () => screen.getByRole("link", { name: /^Trash/ });
    const trashCount = () => trashLink().getAttribute("data-trash-link");
    await waitFor(() => expect(trashCount()).toBe("0"));

    click(folderOptions(0));
    click(within(menu()!).getByRole("menuitem", { name: "Delete Folder" }));
    expect(within(dialog()!).getByText(/move to the Trash/).textContent).toBe(
      "Are you sure you want to delete this folder? The folders inside it are deleted too, and all its notes move to the Trash, where you can restore them.",
    );
    expect(within(dialog()!).getAllByRole("listitem").map((line) => line.textContent)).toEqual([
      "Notes moved to the Trash: 4",
      "Subfolders deleted with it: 2",
    ]);
    click(dialogButton("Delete"));
    await waitFor(() => expect(folderNames()).toEqual([]));
    await waitFor(() => expect(trashLink().textContent).toBe("Trash 4"));
    const notice = await screen.findByText("Moved to Trash");
    click(within(notice.parentElement!).getByRole("button", { name: "Undo" }));

    await waitFor(() => expect(folderNames()).toEqual(["top"]));
    expect(database.folders.map(({ name, parent_id }) => [name, parent_id])).toEqual([
      ["top", null],
      ["top/inner", top.id],
      ["top/inner/deepest", inner.id],
    ]);
    expect(database.notes.map((note) => note.title).sort()).toEqual(["kept", "one", "three", "two"]);
    await waitFor(() => expect(trashCount()).toBe("0"));
    expect(screen.queryByText("Moved to Trash")).toBeNull();
  });

  it("is in use with its folders before the note list is in, and says nothing about notes it does not know yet", async () => {
    const docs = database.addFolder("docs", ["api"]);
    database.addFolder("empty");
    database.addFolder("guides", [], docs);
    database.addFolder("blank");
    const release = database.holdNext("SELECT id, title, folder_id FROM note ORDER BY");
    await renderApp("/", "en", database);
    await waitFor(() => expect(column().getAttribute("aria-busy")).toBe("false"));
    expect(folderList().getAttribute("aria-busy")).toBe("true");
    const emptyText = () => column().querySelectorAll("[data-empty-folder]").length;

    // A folder opened now reads its own notes, and is said to be empty
    // once that read has answered.
    click(folderToggle("docs"));
    await waitFor(() => expect(noteTitles()).toEqual(["api"]));
    const answerEmpty = database.holdNext("SELECT id, title, folder_id FROM note WHERE folder_id");
    click(folderToggle("empty"));
    await waitFor(() => expect(database.queries().filter(({ values }) => values[0] === 2)).toHaveLength(1));
    expect(emptyText()).toBe(0);
    answerEmpty();
    await waitFor(() => expect(emptyText()).toBe(1));

    // The box keeps its highlighted option in sight; jsdom lays nothing out.
    Element.prototype.scrollIntoView = () => undefined;
    fireEvent.keyDown(window, { key: "p", ctrlKey: true });
    expect(within(dialog()!).queryByText("No note has a title like this")).toBeNull();
    expect(within(dialog()!).getByRole("listbox").getAttribute("aria-busy")).toBe("true");
    fireEvent.keyDown(within(dialog()!).getByRole("combobox"), { key: "Escape" });

    // "docs" takes "guides" with it, whose notes are not in yet.
    click(folderOptions(0));
    click(within(menu()!).getByRole("menuitem", { name: "Delete Folder" }));
    expect((dialogButton("Delete") as HTMLButtonElement).disabled).toBe(true);
    expect(within(dialog()!).queryByText(/Notes moved to the Trash/)).toBeNull();
    release();
    await waitFor(() => expect((dialogButton("Delete") as HTMLButtonElement).disabled).toBe(false));
    expect(within(dialog()!).getByText("Notes moved to the Trash: 1")).toBeTruthy();
    expect(folderList().getAttribute("aria-busy")).toBe("false");
  });

  it("saves through the editor's callback and alerts when the save fails", async () => {
    database.addFolder("a", ["n"]);
    await showHome();
    click(folderToggle("a"));
    click(noteRow("n"));
    await waitFor(() => expect(editorInputs.current!.activeNote).not.toBeNull());
    const selected = editorInputs.current!.activeNote!;

    await act(() => editorInputs.current!.onSaveNote(selected.id, "saved text"));
    click(noteRow("n"));
    await waitFor(() => expect(editorInputs.current!.activeNote).toEqual({ ...selected, content: "saved text" }));
    expect(editorInputs.current!.activeNote).not.toBe(selected);

    database.failNext("UPDATE note SET content");
    let saved: boolean | undefined;
    await act(async () => void (saved = await editorInputs.current!.onSaveNote(selected.id, "lost")));
    expect([saved, alerts]).toEqual([false, ["Failed to save note"]]);
  });

  it("opens a note only once its save on the way has landed, and of two notes opened quickly the later one", async () => {
    database.addFolder("a", ["first", "second"]);
    await showHome();
    click(folderToggle("a"));
    click(noteRow("first"));
    await waitFor(() => expect(editorInputs.current!.activeNote?.title).toBe("first"));

    const releaseSave = database.holdNext("UPDATE note SET content");
    let saving: Promise<boolean> | undefined;
    act(() => void (saving = editorInputs.current!.onSaveNote(1, "typed")));
    act(() => editorInputs.current!.onCloseNote());
    click(noteRow("first"));
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(editorInputs.current!.activeNote).toBeNull();
    releaseSave();
    await act(async () => void (await saving));
    await waitFor(() => expect(editorInputs.current!.activeNote?.content).toBe("typed"));

    const releaseFirst = database.holdNext("SELECT n.id, n.title, n.content");
    click(noteRow("first"));
    click(noteRow("second"));
    await waitFor(() => expect(editorInputs.current!.activeNote?.title).toBe("second"));
    releaseFirst();
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(editorInputs.current!.activeNote?.title).toBe("second");
  });

  it("makes a Notes folder for New note when there is none, and opens the note to be typed into", async () => {
    await showHome();
    const newNotes = () => database.notes.map((note) => `${database.folders.find((folder) => folder.id === note.folder_id)!.name}: ${note.title}`);
    click(button("New note"));
    await waitFor(() => expect(editorInputs.current!.activeNote?.title).toBe("Untitled Note"));
    expect(newNotes()).toEqual(["Notes: Untitled Note"]);
    expect(editorInputs.current!.startEditing).toBe(1);
    expect(noteTitles()).toEqual(["Untitled Note"]);
  });

  it("makes a new note with Ctrl+Shift+N in the open note's folder, else in the one last opened or closed", async () => {
    database.addFolder("Work", ["plan"]);
    database.addFolder("Home");
    await showHome();
    const newNotes = () => database.notes.map((note) => `${database.folders.find((folder) => folder.id === note.folder_id)!.name}: ${note.title}`);
    click(folderToggle("Home"));
    fireEvent.keyDown(window, { key: "N", ctrlKey: true, shiftKey: true });
    await waitFor(() => expect(newNotes()).toContain("Home: Untitled Note"));
    click(folderToggle("Work"));
    click(noteRow("plan"));
    await waitFor(() => expect(editorInputs.current!.activeNote?.title).toBe("plan"));
    click(folderToggle("Home"));
    fireEvent.keyDown(window, { key: "N", ctrlKey: true, shiftKey: true });
    await waitFor(() => expect(newNotes()).toContain("Work: Untitled Note"));
    await waitFor(() => expect(editorInputs.current!.activeNote?.folder_id).toBe(database.folders[0].id));
    expect(newNotes()).toEqual(["Work: plan", "Home: Untitled Note", "Work: Untitled Note"]);
  });

  it("toggles the folder column on a narrow window with an open and a close label", async () => {
    await showHome();
    // The shell's own menu button is the one that controls the sidebar.
    const toggle = screen.getByRole("button", { name: "Open menu" });
    expect(column().className).toContain("-left-92");
    click(toggle);
    expect(toggle.getAttribute("aria-label")).toBe("Close menu");
    expect(column().className).not.toContain("-left-92");
  });
});
