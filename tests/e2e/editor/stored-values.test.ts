import { describe, expect, it } from "vitest";
import { invoke } from "../support/bridge";
import { EditorPage } from "../support/pages/editor-page";
import { WorkspacePage } from "../support/pages/workspace-page";
import { uiSession } from "../support/ui-session";

const session = uiSession();
const APP = "sqlite:app.db";

// Notes as another program may leave them in app.db: SQLite keeps any value
// in a TEXT column. Each row's content is an SQL expression.
const storedNotes: { title: string; content: string; shown: string | null }[] = [
  { title: "Integer note", content: "42", shown: "42" },
  { title: "Real note", content: "2.5", shown: "2.5" },
  { title: "Blob note", content: "X'00FF4869'", shown: null },
  { title: "Not UTF-8 note", content: "CAST(X'C328' AS TEXT)", shown: null },
];

// Once per devhost: each test may run alone.
async function storeNotes(page: EditorPage["page"]) {
  const run = async (query: string, values: unknown[] = []) => {
    const done = await invoke(page, "plugin:sql|execute", { db: APP, query, values });
    if (!done.ok) throw new Error(String(done.error));
  };
  await invoke(page, "plugin:sql|load", { db: APP });
  const stored = await invoke(page, "plugin:sql|select", { db: APP, query: "SELECT 1 FROM folders WHERE name = 'Stored'", values: [] });
  if (stored.ok && (stored.value as unknown[]).length > 0) return;
  await run("INSERT INTO folders (name, date_created) VALUES ('Stored', datetime('now'))");
  for (const note of storedNotes) {
    await run(
      `INSERT INTO note (title, content, date_created, folder_id) SELECT $1, ${note.content}, datetime('now'), id FROM folders WHERE name = 'Stored'`,
      [note.title],
    );
  }
  // A title and a folder name that are numbers.
  await run("INSERT INTO note (title, content, date_created, folder_id) SELECT 2024, 'Plans for the year', datetime('now'), id FROM folders WHERE name = 'Stored'");
  await run("INSERT INTO folders (name, date_created) VALUES (7, datetime('now'))");
  await run("INSERT INTO note (title, content, date_created, folder_id) SELECT 'Seventh', 'In folder seven', datetime('now'), id FROM folders WHERE name = 7");
}

async function storedValue(page: EditorPage["page"], title: string) {
  const rows = await invoke(page, "plugin:sql|select", {
    db: APP,
    query: "SELECT typeof(content) AS type, hex(content) AS bytes FROM note WHERE title = $1",
    values: [title],
  });
  return rows.ok ? (rows.value as { type: string; bytes: string }[])[0] : rows.error;
}

describe("notes whose stored content is not text", () => {
  it("open as their text when they are numbers, and say so with editing off when they are no text, in both modes", async () => {
    const editor = await session.page(EditorPage);
    await editor.open("/");
    await storeNotes(editor.page);
    await editor.reload();
    const before = await Promise.all(storedNotes.map((note) => storedValue(editor.page, note.title)));

    const message = editor.notTextMessage;
    for (const note of storedNotes) {
      await editor.openNote("Stored", note.title);
      await editor.page.getByRole("heading", { name: note.title }).waitFor();
      if (note.shown !== null) {
        await expect.poll(() => editor.sourceText()).toBe(note.shown);
        await editor.showPreview();
        await expect.poll(() => editor.preview.textContent()).toBe(note.shown);
        await editor.showEditor();
        continue;
      }
      await message.waitFor();
      expect(await message.textContent()).toBe("This note's stored content is not text, so it cannot be shown here. Editing is off, so nothing is written over it.");
      expect(await editor.textArea.count()).toBe(0);
      expect(await editor.saveButton.isDisabled()).toBe(true);
      await editor.pressSave();
      await editor.page.getByRole("button", { name: "Preview", exact: true }).click();
      await message.waitFor();
      expect(await editor.preview.count()).toBe(0);
      await editor.showEditor();
    }
    // The window still works: a text note opens as before.
    await editor.openNote("Stored", "2024");
    await expect.poll(() => editor.sourceText()).toBe("Plans for the year");
    await editor.openNote("7", "Seventh");
    await expect.poll(() => editor.sourceText()).toBe("In folder seven");
    await editor.page.waitForTimeout(1500);
    expect(await Promise.all(storedNotes.map((note) => storedValue(editor.page, note.title)))).toEqual(before);
    expect(editor.alerts).toEqual([]);
  });

  it("are found by search, with a text excerpt or none", async () => {
    const home = await session.page(WorkspacePage);
    await home.openHome();
    await storeNotes(home.page);
    await home.reloadHome();
    await home.search("Stored note");
    expect((await home.resultLines()).sort()).toEqual([
      "Blob note | Stored | ",
      "Integer note | Stored | 42",
      "Not UTF-8 note | Stored | ",
      "Real note | Stored | 2.5",
    ]);
    await home.search("2024");
    expect(await home.resultLines()).toEqual(["2024 | Stored | Plans for the year"]);
  });
});
