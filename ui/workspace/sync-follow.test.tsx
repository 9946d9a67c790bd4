import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { syncOff, type SyncStatus } from "../data/sync-folder";
import { FakeDatabase } from "../testing/fake-database";
import { renderApp } from "../testing/render-app";

// The home screen with the real editor, over a host whose sync component
// changes notes from outside and reports conflicts.
let database: FakeDatabase;
let status: SyncStatus;
let resolved: [number, string][];

beforeEach(() => {
  database = new FakeDatabase().withEvents();
  status = syncOff;
  resolved = [];
  database.commands["plugin:sync|status"] = () => status;
  database.commands["plugin:sync|conflict"] = ({ note_id }) => {
    const note = database.notes.find((entry) => entry.id === note_id)!;
    // The library's side is the draft when there is one.
    return { note_id, base: "base text", ours: database.drafts.get(note.id) ?? note.content, theirs: "folder text", theirs_label: "Plan.md" };
  };
  database.commands["plugin:sync|resolve"] = ({ note_id, content }) => {
    resolved.push([note_id as number, content as string]);
    database.notes.find((note) => note.id === note_id)!.content = content as string;
    database.drafts.delete(note_id as number);
    status = { ...status, conflicts: 0, conflict_ids: [] };
    return status;
  };
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

interface View {
  state: { doc: { toString(): string; length: number }; selection: { main: { head: number } } };
  dispatch(spec: object): void;
}
async function sourceView(): Promise<View> {
  const content = await waitFor(() => {
    const element = document.querySelector("[data-source-editor][data-ready] .cm-content");
    if (!element) throw new Error("no source editor yet");
    return element as HTMLElement & { cmTile: { root: { view: View } } };
  });
  return content.cmTile.root.view;
}

const column = () => screen.getByRole("region", { name: "Folders" });
async function openNote(folder: string, title: string) {
  await renderApp("/", "en", database);
  await waitFor(() => expect(column().getAttribute("aria-busy")).toBe("false"));
  fireEvent.click(screen.getByRole("button", { name: folder, expanded: undefined }));
  fireEvent.click(await within(column()).findByText(title));
  return sourceView();
}

// The engine wrote to the library, then told the page.
function changeOutside(noteId: number, change: { title?: string; content?: string }) {
  Object.assign(database.notes.find((note) => note.id === noteId)!, change);
  act(() => database.publish("notes-changed", { note_ids: [noteId], removed_ids: [], folders_changed: false }));
}

describe("the home screen and the sync folder", () => {
  it("takes an outside change into the open note where the caret stays on its text, and the panel shows the new title", async () => {
    database.addFolder("Work");
    database.addNote(1, "Plan", "first\nsecond\nthird");
    const view = await openNote("Work", "Plan");
    // The caret after "sec".
    act(() => view.dispatch({ selection: { anchor: 9 } }));
    changeOutside(1, { title: "Plan B", content: "a new line\nfirst\nsecond\nthird" });
    await waitFor(() => expect(view.state.doc.toString()).toBe("a new line\nfirst\nsecond\nthird"));
    // The same editor, the caret still after "sec", nothing unsaved.
    expect(view.state.selection.main.head).toBe(20);
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Save" }).disabled).toBe(true);
    await waitFor(() => expect(within(column()).queryByText("Plan B")).not.toBeNull());
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Plan B");
  });

  it("keeps unsaved typing when the note changes outside", async () => {
    database.addFolder("Work");
    database.addNote(1, "Plan", "saved");
    const view = await openNote("Work", "Plan");
    act(() => view.dispatch({ changes: { from: 5, insert: " and typed" }, userEvent: "input.type" }));
    changeOutside(1, { content: "from the folder" });
    // The list was read again (and so the note would have been by now).
    await waitFor(() => expect(database.queries().filter((call) => call.query.startsWith("SELECT id, title, folder_id FROM note ORDER")).length).toBe(2));
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(view.state.doc.toString()).toBe("saved and typed");
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Save" }).disabled).toBe(false);
  });

  it("marks a conflicted note, compares it, and keeps the folder's text", async () => {
    database.addFolder("Work", ["Other"]);
    database.addNote(1, "Plan", "library text");
    status = { ...syncOff, state: "watching", folder: "/sync", conflicts: 1, conflict_ids: [2] };
    await openNote("Work", "Plan");
    const mark = await within(column()).findByRole("img", { name: "Changed here and in the sync folder" });
    expect(mark.closest("li")!.textContent).toBe("Plan");
    expect(mark.getAttribute("title")).toBe("Changed here and in the sync folder");

    const bar = await screen.findByText("This note changed here and in the sync folder.");
    fireEvent.click(within(bar.closest("[data-conflict-bar]")!).getByRole("button", { name: "Compare" }));
    const compared = await screen.findByRole("region", { name: "Conflict" });
    fireEvent.click(await within(compared).findByRole("button", { name: "Keep the folder's text" }));
    await waitFor(() => expect(screen.queryByRole("region", { name: "Conflict" })).toBeNull());
    expect(resolved).toEqual([[2, "folder text"]]);
    await waitFor(async () => expect((await sourceView()).state.doc.toString()).toBe("folder text"));
    expect(screen.queryByText("This note changed here and in the sync folder.")).toBeNull();
    expect(within(column()).queryByRole("img", { name: "Changed here and in the sync folder" })).toBeNull();
  });

  it("compares with the typing in progress as this library's text, and keeps it", async () => {
    database.addFolder("Work");
    database.addNote(1, "Plan", "saved");
    status = { ...syncOff, state: "watching", folder: "/sync", conflicts: 1, conflict_ids: [1] };
    const view = await openNote("Work", "Plan");
    act(() => view.dispatch({ changes: { from: 5, insert: " and typed" }, userEvent: "input.type" }));
    fireEvent.click(await screen.findByRole("button", { name: "Compare" }));
    fireEvent.click(await screen.findByRole("button", { name: "Keep this library's text" }));
    await waitFor(() => expect(resolved).toEqual([[1, "saved and typed"]]));
    await waitFor(() => expect(screen.queryByRole("region", { name: "Conflict" })).toBeNull());
    await waitFor(async () => expect((await sourceView()).state.doc.toString()).toBe("saved and typed"));
    expect(database.drafts.size).toBe(0);
  });
});
