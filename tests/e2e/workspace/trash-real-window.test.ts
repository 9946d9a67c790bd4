import { execFileSync } from "node:child_process";
import path from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { freshUserFolders } from "../support/user-folders";
import { hasDisplay, startWebDriver, waitFor, WebDriverSession } from "../support/real-window";

// Deleting into the Trash and coming back from it, in the real window.
describe.skipIf(!hasDisplay)("the Trash in the real window", () => {
  const folders = freshUserFolders();
  afterAll(() => folders.dispose());
  const appDb = path.join(folders.configDir, "app.db");
  const sql = (query: string) => execFileSync("sqlite3", ["-readonly", appDb, query], { encoding: "utf8", stdio: "pipe" }).trim();

  // The page's own elements, found by script: menu buttons show only on hover.
  const has = (session: WebDriverSession, script: string, what: string) =>
    waitFor(() => session.execute<boolean>(`return (${script}) || undefined`), what);
  const clickScript = (session: WebDriverSession, script: string) => session.execute(`(${script}).click()`);
  const byText = (selector: string, text: string) =>
    `[...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent.trim() === ${JSON.stringify(text)})`;
  const folderShown = (name: string) => `document.querySelector('[title=${JSON.stringify(name)}]')`;
  const trashTitles = (session: WebDriverSession) =>
    session.execute<string[]>("return [...document.querySelectorAll('[data-trash-note] p.font-medium')].map((p) => p.textContent)");

  async function deleteFolderFromMenu(session: WebDriverSession, name: string) {
    await clickScript(session, `${folderShown(name)}.querySelector('[aria-label="Folder options"]')`);
    await clickScript(session, byText("[role=menuitem]", "Delete Folder"));
    await session.click("//*[@role='dialog']//button[normalize-space()='Delete']");
  }

  it("brings back a deleted folder tree with Undo, restores a deleted note from the Trash, and asks before deleting forever", async () => {
    const driver = await startWebDriver(folders);
    try {
      const session = await WebDriverSession.start(driver.base);
      const loaded = () => has(session, "document.querySelector(\"[aria-label='Folders'][aria-busy='false']\")", "the folder panel");
      await loaded();
      const seeded = await session.executeAsync(
        `const done = arguments[0];
         const bridge = window.__HOST_BRIDGE__;
         const run = (query, values = []) => bridge.invoke("plugin:sql|execute", { db: "sqlite:app.db", query, values });
         (async () => {
           await bridge.invoke("plugin:sql|load", { db: "sqlite:app.db" });
           await run("INSERT INTO folders (name, date_created) VALUES ('tooling', '2026-01-01 10:00:00'), ('recipes', '2026-01-01 11:00:00')");
           await run("INSERT INTO folders (name, parent_id, date_created) SELECT 'tooling/jest', id, '2026-01-01 12:00:00' FROM folders WHERE name = 'tooling'");
           await run("INSERT INTO folders (name, parent_id, date_created) SELECT 'tooling/jest/empty', id, '2026-01-01 13:00:00' FROM folders WHERE name = 'tooling/jest'");
           for (const [title, folder] of [["Config", "tooling"], ["Mocks", "tooling/jest"], ["Snapshots", "tooling/jest"], ["Bread", "recipes"]])
             await run("INSERT INTO note (title, content, date_created, folder_id) SELECT $1, $2, datetime('now'), id FROM folders WHERE name = $3", [title, "# " + title, folder]);
         })().then(() => done(true), (error) => done(String(error)));`,
      );
      expect(seeded).toBe(true);
      await session.navigate("lumra://localhost/");
      await loaded();
      const foldersBefore = sql("SELECT id, name, parent_id, date_created FROM folders ORDER BY id");
      const notesBefore = sql("SELECT id, title, content, folder_id FROM note ORDER BY id");

      // A folder with a nested folder: its notes go to the Trash, Undo puts
      // everything back as it was, the empty nested folder included.
      await deleteFolderFromMenu(session, "tooling");
      await has(session, `!${folderShown("tooling")}`, "the folder to go");
      expect(sql("SELECT group_concat(title, ',') FROM (SELECT title FROM note_trash ORDER BY title)")).toBe("Config,Mocks,Snapshots");
      await has(session, byText("[role=status] span", "Moved to Trash"), "the notice");
      await session.click("//*[@data-notice]//button[normalize-space()='Undo']");
      await has(session, folderShown("tooling"), "the folder back");
      expect(sql("SELECT id, name, parent_id, date_created FROM folders ORDER BY id")).toBe(foldersBefore);
      expect(sql("SELECT id, title, content, folder_id FROM note ORDER BY id")).toBe(notesBefore);
      expect(sql("SELECT count(*) FROM note_trash")).toBe("0");

      // A note: deleted, then restored from the Trash view.
      await clickScript(session, `${folderShown("recipes")}.querySelector('button')`);
      await has(session, byText("li li button", "Bread"), "the note row");
      await clickScript(session, `${byText("li li button", "Bread")}.parentElement.querySelector('[aria-label="Note options"]')`);
      await clickScript(session, byText("[role=menuitem]", "Delete Note"));
      expect(await session.execute<string>("return document.querySelector('[role=dialog] p').textContent")).toBe(
        "Are you sure you want to delete this note? It moves to the Trash, where you can restore it.",
      );
      await session.click("//*[@role='dialog']//button[normalize-space()='Delete']");
      await has(session, "document.querySelector('[data-trash-link=\"1\"]')", "the Trash's count");
      await session.click("//a[@data-trash-link]");
      await has(session, "document.querySelector('[data-trash-note]')", "the Trash's rows");
      expect(await trashTitles(session)).toEqual(["Bread"]);

      // Delete forever asks first, and Cancel keeps the note.
      await session.click("//button[@aria-label='Delete forever: Bread']");
      expect(await session.execute<string>("return document.querySelector('[role=dialog] h3').textContent")).toBe("Delete Forever");
      await session.click("//*[@role='dialog']//button[normalize-space()='Cancel']");
      expect(sql("SELECT title FROM note_trash")).toBe("Bread");

      await session.click("//button[@aria-label='Restore: Bread']");
      await has(session, "!document.querySelector('[data-trash-note]')", "the Trash to empty");
      expect(sql("SELECT title, content, change_reason FROM note WHERE title = 'Bread'")).toBe("Bread|# Bread|restored");
      await session.click("//a[normalize-space()='Back to notes']");
      await loaded();
      await clickScript(session, `${folderShown("recipes")}.querySelector('button')`);
      await has(session, byText("li li button", "Bread"), "the restored note in the panel");
      await session.end();
    } finally {
      await driver.stop();
    }
  });
});
