import os from "node:os";
import path from "node:path";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, describe, it } from "vitest";
import { launchBrowser, newPage } from "../../tests/e2e/support/browser";
import { startDevhost } from "../../tests/e2e/support/devhost";
import { buildDir } from "../../tests/e2e/support/paths";
import { medianOfRuns } from "../support/figures";
import { contentChecksum, fileMb, LIBRARY_SIZES, noteCount, sqlite, threeMigrationLibrary, userFoldersWith } from "./library-files";
import { interactiveProbe } from "./program-pages";

// A library kept by the program before search (three migrations) opened by
// this one, which adds the note index, the search table and the rest: the
// time each migration took (the host records it in nanoseconds), the first
// display's time to an interactive panel, the file's growth, that the notes
// came through unchanged and the search index is whole, and its answers.
// With LUMRA_BASELINE set to an earlier build folder, that build migrates
// the same library in turns with this one and its figures follow. Run, for
// the 100,000 notes alone:
//   LUMRA_BENCH_SIZES=100000 LUMRA_BASELINE=<earlier>/build xvfb-run -a \
//     npx vitest run --config bench/vitest.bench.config.ts library/migration.measure.ts

const RUNS = Number(process.env.LUMRA_BENCH_RUNS ?? 5);
const TIMEOUT_MS = 600_000;
const builds: [string, string][] = [["this build", path.join(buildDir, "lumra-devhost")]];
if (process.env.LUMRA_BASELINE) builds.push(["baseline", path.join(path.resolve(process.env.LUMRA_BASELINE), "lumra-devhost")]);
const sizes = process.env.LUMRA_BENCH_SIZES
  ? LIBRARY_SIZES.filter((size) => process.env.LUMRA_BENCH_SIZES!.split(",").includes(String(noteCount(size))))
  : LIBRARY_SIZES;
const SEARCHES = ["quetzalcoatl", "useEffect", "vec", "the"];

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
  const answers = SEARCHES.map(
    (term) => `"${term}" in ${sqlite(file, `SELECT count(*) FROM note_search WHERE note_search MATCH '"${term}"'`)}`,
  ).join(", ");
  return [
    `${label}: app.db ${beforeMb.toFixed(1)} MB before (three migrations, vacuumed), ${migratedMb.toFixed(1)} MB after, ` +
      `${vacuumedMb.toFixed(1)} MB after VACUUM: growth ${(vacuumedMb - beforeMb).toFixed(1)} MB (${(vacuumedMb / beforeMb).toFixed(2)}x)`,
    `${label}: before: ${contentsBefore}, integrity_check ${integrityBefore}`,
    `${label}: after:  ${contentsAfter}, integrity_check ${integrityAfter}, search index integrity-check ${searchIndex}`,
    `${label}: found ${answers}`,
    `${label}: notes and folders ${contentsBefore === contentsAfter ? "unchanged" : "CHANGED"} by the migration`,
  ].join("\n");
}

describe("library migration from three migrations to the last", () => {
  let browser: Browser;
  beforeAll(async () => {
    browser = await launchBrowser();
  });
  afterAll(() => browser?.close());

  it.each(sizes)("over $folders folders of $notesPerFolder notes", { timeout: 3_600_000 }, async (size) => {
    const before = await threeMigrationLibrary(size);
    const figures = new Map(builds.map(([name]) => [name, { versions: new Map<number, number[]>(), firstDisplay: [] as number[], after: "" }]));
    for (let run = 0; run < RUNS; run++) {
      for (const [name, binary] of builds) {
        const own = figures.get(name)!;
        const devhost = await startDevhost(userFoldersWith(before), binary);
        const file = path.join(devhost.folders.configDir, "app.db");
        try {
          const { context, page } = await newPage(browser);
          await page.goto(devhost.origin, { waitUntil: "commit" });
          own.firstDisplay.push(await page.evaluate<number>(`(${interactiveProbe(TIMEOUT_MS)})()`));
          await context.close();
          await devhost.stop();
          for (const row of sqlite(file, "SELECT version, execution_time FROM _lumra_migrations WHERE version > 3 ORDER BY version").split("\n")) {
            const [version, ns] = row.split("|").map(Number);
            own.versions.set(version, [...(own.versions.get(version) ?? []), ns / 1e6]);
          }
          if (run === RUNS - 1) own.after = contentsAfter(`library ${noteCount(size)} notes, ${name}`, before, file);
        } finally {
          await devhost.stop();
          devhost.folders.dispose();
        }
      }
    }
    console.log(`load while measuring: ${os.loadavg().map((load) => load.toFixed(1)).join(", ")}`);
    for (const [name, own] of figures) {
      const label = `library ${noteCount(size)} notes, ${name}`;
      for (const [version, times] of own.versions) console.log(`${label}: version ${version} ${medianOfRuns(times, "ms", 1)}`);
      const totals = own.firstDisplay.map((_, run) => [...own.versions.values()].reduce((sum, times) => sum + times[run], 0));
      console.log(`${label}: all migrations ${medianOfRuns(totals, "ms", 1)}`);
      console.log(`${label}: first display (Chromium) to an interactive panel, migrations included, ${medianOfRuns(own.firstDisplay)}`);
      console.log(own.after);
    }
  });
});
