import { execFileSync } from "node:child_process";
import path from "node:path";
import { describe, it } from "vitest";
import "../../ui/data/bridge";
import { launchBrowser, newPage } from "../../tests/e2e/support/browser";
import { startDevhost } from "../../tests/e2e/support/devhost";
import { median } from "../support/figures";

// The home screen over a large database: 1,000 folders of 10 notes of 2 KB.
// Times, from the start of navigation, until the panel lists every folder and
// until every folder's notes are in (the folder list is busy until then;
// the column is in use before, with the folders), and the page's heap at
// that point.
const FOLDERS = 1000;
const NOTES_PER_FOLDER = 10;
const RUNS = 5;

const seed = `
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${FOLDERS})
INSERT INTO folders (name, date_created) SELECT printf('Folder %04d', i), datetime('now', printf('+%d seconds', i)) FROM n;
WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < ${NOTES_PER_FOLDER})
INSERT INTO note (title, content, date_created, folder_id)
  SELECT printf('Note %d', j), hex(randomblob(1024)), datetime('now', printf('+%d seconds', j)), folders.id FROM folders, k;
`;

describe("home screen over 1,000 folders", () => {
  it("in Chromium against the devhost", { timeout: 900_000 }, async () => {
    const devhost = await startDevhost();
    const browser = await launchBrowser();
    try {
      const { page, context } = await newPage(browser);
      // The first display creates and migrates app.db; then fill it.
      await page.goto(devhost.origin);
      await page.locator("[aria-label='Folders'][aria-busy='false']").waitFor();
      const file = path.join(devhost.folders.configDir, "app.db");
      execFileSync("sqlite3", [file, seed]);
      const size = execFileSync("sqlite3", [file, "SELECT count(*), sum(length(content)) FROM note"], { encoding: "utf8" }).trim();
      console.log(`seeded: ${FOLDERS} folders, notes|content bytes = ${size}`);

      const listed: number[] = [];
      const loaded: number[] = [];
      let heap = 0;
      for (let run = 0; run < RUNS; run++) {
        await page.goto("about:blank");
        await page.goto(devhost.origin, { waitUntil: "commit" });
        listed.push(
          await (
            await page.waitForFunction(
              // The list is drawn a screen at a time; it says how many folders it holds.
              (count) => document.querySelector("ul[data-folder-count]")?.getAttribute("data-folder-count") === String(count) && performance.now(),
              FOLDERS,
              { polling: "raf", timeout: 60_000 },
            )
          ).jsonValue() as number,
        );
        loaded.push(
          await (
            await page.waitForFunction(() => document.querySelector("ul[data-folder-count][aria-busy='false']") && performance.now(), null, {
              polling: "raf",
              timeout: 120_000,
            })
          ).jsonValue() as number,
        );
        const cdp = await context.newCDPSession(page);
        await cdp.send("Performance.enable");
        await cdp.send("HeapProfiler.collectGarbage");
        const { metrics } = await cdp.send("Performance.getMetrics");
        heap = metrics.find((metric) => metric.name === "JSHeapUsedSize")!.value;
        await cdp.detach();
      }
      console.log(`folders listed: median ${median(listed).toFixed(0)} ms (runs ${listed.map((t) => t.toFixed(0)).join(", ")})`);
      console.log(`all notes read: median ${median(loaded).toFixed(0)} ms (runs ${loaded.map((t) => t.toFixed(0)).join(", ")})`);
      console.log(`page JS heap after the load: ${(heap / 2 ** 20).toFixed(1)} MiB`);

      // For comparison: the same notes in one statement instead of one per
      // folder (no index on note.folder_id, so each of those scans the table).
      const oneQuery = await page.evaluate(async () => {
        const start = performance.now();
        const rows = (await window.__HOST_BRIDGE__!.invoke("plugin:sql|select", {
          db: "sqlite:app.db",
          query: "SELECT id, title, content, folder_id FROM note ORDER BY folder_id, date_created ASC",
          values: [],
        })) as unknown[];
        return { ms: performance.now() - start, rows: rows.length };
      });
      console.log(`every note in one select: ${oneQuery.ms.toFixed(0)} ms for ${oneQuery.rows} rows`);
    } finally {
      await browser.close();
      await devhost.stop();
      devhost.folders.dispose();
    }
  });
});
