import { execFileSync } from "node:child_process";
import path from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { freshUserFolders } from "../support/user-folders";
import { hasDisplay, startWebDriver, waitFor, WebDriverSession } from "../support/real-window";

// The notes workspace in the engine users get: the real window, driven by
// WebKitWebDriver, on a new user account.
describe.skipIf(!hasDisplay)("the notes workspace in the real window", () => {
  const folders = freshUserFolders();
  afterAll(() => folders.dispose());
  const appDb = path.join(folders.configDir, "app.db");
  // Read-only, so that asking early never creates the file itself.
  const sql = (query: string) => execFileSync("sqlite3", ["-readonly", appDb, query], { encoding: "utf8", stdio: "pipe" }).trim();
  const sqlWhenReady = (query: string) =>
    waitFor(async () => {
      try {
        return sql(query) || undefined;
      } catch {
        return undefined;
      }
    }, `the answer to ${query}`);

  const loaded = (session: WebDriverSession) =>
    waitFor(
      () => session.execute<boolean>("return !!document.querySelector(\"[aria-label='Folders'][aria-busy='false']\") || undefined"),
      "the folder panel",
    );
  const folderShown = (session: WebDriverSession, name: string) =>
    waitFor(
      () => session.execute<boolean>(`return !!document.querySelector('[title="${name}"]') || undefined`),
      `the folder ${name}`,
    );

  it("creates app.db with its bookkeeping on first display, stores a new folder and shows it after a reload", async () => {
    const driver = await startWebDriver(folders);
    try {
      const session = await WebDriverSession.start(driver.base);
      await loaded(session);
      expect(await sqlWhenReady("SELECT group_concat(version || ':' || success) FROM _lumra_migrations ORDER BY version")).toBe(
        "1:1,2:1,3:1,4:1,5:1,6:1,7:1,8:1,9:1,10:1,11:1,12:1,13:1,14:1",
      );

      await session.click("//button[normalize-space()='Add Folder']");
      await session.type("//*[@role='dialog']//input", "Snippets\uE007");
      await folderShown(session, "Snippets");
      expect(sql("SELECT name FROM folders")).toBe("Snippets");

      await session.navigate("lumra://localhost/");
      await loaded(session);
      await folderShown(session, "Snippets");
      await session.end();
    } finally {
      await driver.stop();
    }
  });
});
