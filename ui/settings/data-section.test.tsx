import { act, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeDatabase } from "../testing/fake-database";
import { renderApp } from "../testing/render-app";

let database: FakeDatabase;

beforeEach(() => {
  database = new FakeDatabase();
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

const summary = { files: 3, notes: 3, duplicates: 0, folders: 1, skipped: [], skippedTotal: 0 };
const notice = () => document.querySelector<HTMLElement>("[data-notice]");

describe("an import's Undo", () => {
  it.each([
    { case: "names the notes it made", answer: { firstNoteId: "made" }, undo: true },
    { case: "names none (an older host)", answer: {}, undo: false },
    { case: "made none", answer: { firstNoteId: null, lastNoteId: null }, undo: false },
    { case: "names something that is no range of ids", answer: { firstNoteId: "1", lastNoteId: 3 }, undo: false },
  ])("when the host $case: Undo offered $undo, moving exactly those notes to the Trash", async ({ answer, undo }) => {
    const folder = database.addFolder("imported", ["one", "two", "three"]);
    database.addNote(folder.id, "mine");
    const made = database.notes.slice(0, 3).map((note) => note.id);
    database.commands["plugin:library|import"] = () => ({
      ...summary,
      ...answer,
      ...(answer.firstNoteId === "made" && { firstNoteId: made[0], lastNoteId: made.at(-1) }),
    });
    await renderApp("/settings", "en", database);
    act(() => screen.getByRole("tab", { name: "Data" }).click());
    act(() => screen.getByRole("button", { name: "Import notes…" }).click());

    await waitFor(() => expect(notice()?.textContent).toMatch(/^Notes imported: 3/));
    expect(within(notice()!).queryByRole("button", { name: "Undo" }) !== null).toBe(undo);
    if (!undo) return;
    act(() => within(notice()!).getByRole("button", { name: "Undo" }).click());
    await waitFor(() => expect(notice()?.textContent).toMatch(/^Imported notes moved to the Trash: 3/));
    expect(database.notes.map((note) => note.title)).toEqual(["mine"]);
    expect(database.trash.map((entry) => entry.note_id).sort()).toEqual(made);
  });
});
