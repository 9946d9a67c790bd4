import { execFileSync } from "node:child_process";
import path from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { freshUserFolders } from "../support/user-folders";
import { hasDisplay, seedNote, startWebDriver, waitFor, WebDriverSession } from "../support/real-window";
import { sourceTextScript } from "../support/source-editor";

const source = "//*[@role='textbox' and @aria-label='Markdown source']";
// WebDriver key codes: Control and Shift (held to the end of their call),
// Null (releases them), End, Enter, Escape.
const keys = { control: "\uE009", shift: "\uE008", release: "\uE000", end: "\uE010", enter: "\uE007", escape: "\uE00C" };

// A note's history in the engine users get: two saves, the oldest text
// opened against the current one and restored, and typing left unsaved
// before the restore kept as a version of its own.
describe.skipIf(!hasDisplay)("a note's history in the real window", () => {
  const folders = freshUserFolders();
  afterAll(() => folders.dispose());
  const sql = (query: string) =>
    execFileSync("sqlite3", ["-readonly", path.join(folders.configDir, "app.db"), query], { encoding: "utf8", stdio: "pipe" }).trim();
  const present = (session: WebDriverSession, selector: string, what = selector) =>
    waitFor(() => session.execute<boolean>(`return !!document.querySelector(${JSON.stringify(selector)}) || undefined`), what);
  const sourceText = (session: WebDriverSession) => session.execute<string | null>(`return ${sourceTextScript}`);

  async function typeAtEnd(session: WebDriverSession, text: string) {
    const before = (await sourceText(session)) ?? "";
    await session.type(source, `${keys.control}${keys.end}`);
    await session.type(source, text);
    await waitFor(async () => ((await sourceText(session)) === before + text ? true : undefined), `"${text}" in the editor`).catch(async (error) => {
      throw new Error(`${error.message}; the editor holds ${JSON.stringify(await sourceText(session))}`);
    });
  }

  async function saveAs(session: WebDriverSession, expected: string) {
    await session.type(source, `${keys.control}s${keys.release}`);
    await waitFor(() => Promise.resolve(sql("SELECT content FROM note") === expected || undefined), `the saved text "${expected}"`);
  }

  it("restores the oldest text after showing it against the current one, keeping unsaved typing", async () => {
    const driver = await startWebDriver(folders);
    try {
      const session = await WebDriverSession.start(driver.base);
      await present(session, "[aria-label='Folders'][aria-busy='false']", "the folder panel");
      await seedNote(session, { folder: "Work", title: "Plan", content: "Step one." });
      await present(session, "[aria-label='Folders'][aria-busy='false'] [title='Work']", "the folder");
      await session.click("//*[@title='Work']//button[1]");
      await waitFor(() => session.find("//button[normalize-space()='Plan']").catch(() => undefined), "the note");
      await session.click("//button[normalize-space()='Plan']");
      await present(session, "[data-source-editor][data-ready]", "the editor");

      await typeAtEnd(session, " Step two.");
      await saveAs(session, "Step one. Step two.");
      await typeAtEnd(session, " Step three.");
      await saveAs(session, "Step one. Step two. Step three.");
      await typeAtEnd(session, " Unsaved.");
      await waitFor(() => Promise.resolve(sql("SELECT count(*) FROM note_draft") === "1" || undefined), "the draft kept");

      // The shortcut opens the history with the focus on its newest entry.
      await session.type(source, `${keys.control}${keys.shift}h${keys.release}`);
      await present(session, "[data-note-history] [role=option][data-version-id=current]:focus", "the history's current entry");
      expect(
        await session.execute<string[]>("return [...document.querySelectorAll('[data-note-history] [role=option] [data-what]')].map((line) => line.textContent)"),
      ).toEqual(["Saved · +12 B", "Saved · +10 B", "Created · +9 B"]);

      // The oldest, by keyboard, shown against the current text.
      await session.typeKeys(`${keys.end}${keys.enter}`);
      await present(session, "[data-note-history] [data-diff][data-ready]", "the diff");
      expect(await session.execute<string>("return document.querySelector('[data-diff] .cm-deletedChunk')?.textContent")).toContain("Step two. Step three.");

      await session.click("//button[normalize-space()='Restore this version']");
      await present(session, "[data-note-history] [role=status]", "the restore's confirmation");
      expect(sql("SELECT content, change_reason FROM note")).toBe("Step one.|restored");
      // The typing left unsaved is the newest version, replaced by the restore.
      expect(sql("SELECT content || '|' || reason || '|' || replaced_by FROM note_version ORDER BY id DESC LIMIT 1")).toBe(
        "Step one. Step two. Step three. Unsaved.|saved|restored",
      );
      expect(sql("SELECT count(*) FROM note_draft")).toBe("0");
      // The restore on top of the history.
      await present(session, "[data-note-history] [role=option][data-version-id=current]:focus", "the history read again");
      await waitFor(
        () => session.execute<boolean>("return document.querySelector('[data-note-history] [role=option] [data-what]')?.textContent === 'Restored · \u221231 B' || undefined"),
        "the restore on top",
      );

      await session.typeKeys(keys.escape);
      await waitFor(() => session.execute<boolean>("return !document.querySelector('[data-note-history]') || undefined"), "the history to close");
      await waitFor(async () => ((await sourceText(session)) === "Step one." ? true : undefined), "the restored text in the editor");
      expect(
        await session.execute<boolean>("return [...document.querySelectorAll('header button')].some((b) => b.textContent === 'Save' && !b.disabled)"),
      ).toBe(false);
      await session.end();
    } finally {
      await driver.stop();
    }
  });
});
