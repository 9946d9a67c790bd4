import { execFileSync } from "node:child_process";
import path from "node:path";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchBrowser, newPage } from "../support/browser";
import { startDevhost } from "../support/devhost";
import { threeMigrationFolders } from "../support/old-library";

// A library made before search, opened by this version: its first load
// waits for the search index to be built over every note, and meanwhile the
// page says how far it is, from the host's progress reports.

const NOTES = 4000;
const FOLDERS = 30;
const library = { folders: FOLDERS, notes: NOTES, bytes: 3000 };

const sqlite = (file: string, sql: string) => execFileSync("sqlite3", [file, sql], { encoding: "utf8" }).trim();

// Every text the progress line shows, as it changes, from before the page's
// own scripts run.
function recordUpdateLines() {
  const seen: string[] = [];
  (window as unknown as { updateLines: string[] }).updateLines = seen;
  new MutationObserver(() => {
    const line = document.querySelector("[data-library-update-line]")?.textContent;
    if (line && line !== seen[seen.length - 1]) seen.push(line);
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

// The counts of the lines that have them, as numbers.
function countsOf(lines: string[], pattern: RegExp, parse: (text: string) => number): [number, number][] {
  return lines.flatMap((line) => {
    const match = pattern.exec(line);
    return match ? [[parse(match[1]), parse(match[2])] as [number, number]] : [];
  });
}

describe("a library made by an older version", () => {
  let browser: Browser;
  beforeAll(async () => {
    browser = await launchBrowser();
  });
  afterAll(() => browser?.close());

  // The words and number formats of the other languages are the line's own
  // unit test's.
  it(
    "shows its notes counted up to their number while the first load waits, then the folders; the log counts too",
    { timeout: 240_000 },
    async () => {
      const pattern = /^Updating your library: ([\d,]+) of ([\d,]+) notes$/;
      const folders = await threeMigrationFolders(browser, library);
      const devhost = await startDevhost(folders);
      try {
        const { context, page, consoleErrors } = await newPage(browser, { locale: "en-US" });
        await page.addInitScript(recordUpdateLines);
        await page.goto(devhost.origin);
        await page.locator("section[aria-label='Folders'][aria-busy='false']").waitFor({ timeout: 180_000 });

        const lines = await page.evaluate(() => (window as unknown as { updateLines: string[] }).updateLines);
        const counts = countsOf(lines, pattern, (text) => Number(text.replaceAll(",", "")));
        expect(counts.length, lines.join("\n")).toBeGreaterThan(1);
        expect(counts.every(([, total]) => total === NOTES)).toBe(true);
        const done = counts.map(([count]) => count);
        expect(done).toEqual([...done].sort((a, b) => a - b));
        expect(done.some((count) => count > 0 && count < NOTES), lines.join("\n")).toBe(true);
        // The line goes with the load, and nothing after it brings it back.
        expect(await page.locator("[data-library-update]").count()).toBe(0);
        await expect.poll(() => page.locator("section[aria-label='Folders'] [title^='Folder ']").count()).toBeGreaterThan(0);
        await page.waitForTimeout(500);
        expect(await page.locator("[data-library-update]").count()).toBe(0);
        expect(consoleErrors).toEqual([]);
        await context.close();

        // The host's own log: the steps, and the search index's count up to
        // its end.
        const log = devhost.stderr();
        expect(log).toMatch(/\[lumra info\] migration of sqlite:app\.db, step 1 of 12 \(copy before migration\)/);
        const logged = [...log.matchAll(/step 3 of 12 \(create_note_search_index\): (\d+) of (\d+) notes/g)].map((m) => [
          Number(m[1]),
          Number(m[2]),
        ]);
        expect(logged.at(0)).toEqual([0, NOTES]);
        expect(logged.at(-1)).toEqual([NOTES, NOTES]);
      } finally {
        expect(await devhost.stop()).toBe(0);
      }
      const file = path.join(folders.configDir, "app.db");
      expect(sqlite(file, "SELECT group_concat(version) FROM _lumra_migrations WHERE success")).toBe("1,2,3,4,5,6,7,8,9,10,11,12,13,14");
      expect(sqlite(file, `SELECT rowid FROM note_search WHERE note_search MATCH '"word1234x"'`)).toBe("1234");
      folders.dispose();
    },
  );

  it("stops the migration when the host is closed half-way, keeping the library as it was, and runs it again next time", { timeout: 240_000 }, async () => {
    const folders = await threeMigrationFolders(browser, library);
    const file = path.join(folders.configDir, "app.db");
    const notesBefore = sqlite(file, "SELECT count(*), sum(length(content)), max(id) FROM note");
    const first = await startDevhost(folders);
    const { context, page } = await newPage(browser);
    await page.goto(first.origin);
    await page.locator("[data-library-update-line]", { hasText: /of 4,000 notes/ }).waitFor({ timeout: 180_000 });
    const stopping = Date.now();
    expect(await first.stop()).toBe(0);
    // Well before the index would have been built.
    expect(Date.now() - stopping).toBeLessThan(10_000);
    await context.close();
    expect(first.stderr()).toMatch(/while executing migration 5: stopped: the application is closing/);
    expect(sqlite(file, "SELECT group_concat(version) FROM _lumra_migrations")).toBe("1,2,3,4");
    expect(sqlite(file, "SELECT count(*) FROM sqlite_schema WHERE name LIKE 'note_search%'")).toBe("0");
    expect(sqlite(file, "SELECT count(*), sum(length(content)), max(id) FROM note")).toBe(notesBefore);

    const second = await startDevhost(folders);
    try {
      const again = await newPage(browser);
      await again.page.goto(second.origin);
      await again.page.locator("section[aria-label='Folders'][aria-busy='false']").waitFor({ timeout: 180_000 });
      await again.context.close();
    } finally {
      expect(await second.stop()).toBe(0);
    }
    expect(sqlite(file, "SELECT group_concat(version) FROM _lumra_migrations WHERE success")).toBe("1,2,3,4,5,6,7,8,9,10,11,12,13,14");
    expect(sqlite(file, "INSERT INTO note_search (note_search) VALUES ('integrity-check'); SELECT 'ok'")).toBe("ok");
    folders.dispose();
  });
});
