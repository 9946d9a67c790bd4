import path from "node:path";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, describe, it } from "vitest";
import { launchBrowser, newPage } from "../../tests/e2e/support/browser";
import { startDevhost } from "../../tests/e2e/support/devhost";
import { medianOfRuns } from "../support/figures";
import { contentChecksum, fileMb, LIBRARY_SIZES, noteCount, sqlite, threeMigrationLibrary, userFoldersWith } from "./library-files";
import { interactiveProbe } from "./program-pages";

// A library kept by the program before search (three migrations) opened by
// this one, which adds the note index and the search table: the time each
// migration took (the host records it in nanoseconds), the first display's
// time to an interactive panel, the file's growth and that the notes came
// through unchanged.

const RUNS = 5;
const TIMEOUT_MS = 600_000;

// Sizes, contents and checks of the migrated file against the one it came from.
function contentsAfter(label: string, before: string, file: string): string {
  sqlite(file, "PRAGMA wal_checkpoint(TRUNCATE)");
  const beforeMb = fileMb(before);
  const migratedMb = fileMb(file);
  sqlite(file, "VACUUM");
  const vacuumedMb = fileMb(file);
  const [contentsBefore, contentsAfter] = [before, file].map(contentChecksum);
  const [integrityBefore, integrityAfter] = [before, file].map((db) => sqlite(db, "PRAGMA integrity_check"));
  // For an external-content table this compares the index with every note.
  let searchIndex = "ok";
  try {
    sqlite(file, "INSERT INTO note_search (note_search) VALUES ('integrity-check')");
  } catch (error) {
    searchIndex = `FAILED: ${(error as Error).message}`;
  }
  const rare = sqlite(file, `SELECT count(*) FROM note_search WHERE note_search MATCH '"quetzalcoatl"'`);
  return [
    `${label}: app.db ${beforeMb.toFixed(1)} MB before (three migrations, vacuumed), ${migratedMb.toFixed(1)} MB after, ` +
      `${vacuumedMb.toFixed(1)} MB after VACUUM: growth ${(vacuumedMb - beforeMb).toFixed(1)} MB (${(vacuumedMb / beforeMb).toFixed(2)}x)`,
    `${label}: before: ${contentsBefore}, integrity_check ${integrityBefore}`,
    `${label}: after:  ${contentsAfter}, integrity_check ${integrityAfter}, search index integrity-check ${searchIndex}, "quetzalcoatl" found in ${rare} notes`,
    `${label}: notes and folders ${contentsBefore === contentsAfter ? "unchanged" : "CHANGED"} by the migration`,
  ].join("\n");
}

describe("library migration from three migrations to five", () => {
  let browser: Browser;
  beforeAll(async () => {
    browser = await launchBrowser();
  });
  afterAll(() => browser?.close());

  it.each(LIBRARY_SIZES)("over $folders folders of $notesPerFolder notes", { timeout: 3_600_000 }, async (size) => {
    const before = await threeMigrationLibrary(size);
    const label = `library ${noteCount(size)} notes, migration`;
    const index: number[] = [];
    const search: number[] = [];
    const firstDisplay: number[] = [];
    let after = "";
    for (let run = 0; run < RUNS; run++) {
      const devhost = await startDevhost(userFoldersWith(before));
      const file = path.join(devhost.folders.configDir, "app.db");
      try {
        const { context, page } = await newPage(browser);
        await page.goto(devhost.origin, { waitUntil: "commit" });
        firstDisplay.push(await page.evaluate<number>(`(${interactiveProbe(TIMEOUT_MS)})()`));
        await context.close();
        await devhost.stop();
        const [indexNs, searchNs] = sqlite(file, "SELECT execution_time FROM _lumra_migrations WHERE version IN (4, 5) ORDER BY version")
          .split("\n")
          .map(Number);
        index.push(indexNs / 1e6);
        search.push(searchNs / 1e6);
        if (run === RUNS - 1) after = contentsAfter(label, before, file);
      } finally {
        await devhost.stop();
        devhost.folders.dispose();
      }
    }
    console.log(`${label}: version 4 (note index) ${medianOfRuns(index, "ms", 1)}`);
    console.log(`${label}: version 5 (search table) ${medianOfRuns(search, "ms", 1)}`);
    console.log(`${label}: first display (Chromium) to an interactive panel, migrations included, ${medianOfRuns(firstDisplay)}`);
    console.log(after);
  });
});
