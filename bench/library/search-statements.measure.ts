import { it } from "vitest";
import { countStatement, searchStatement, type SearchStatement } from "../../ui/data/note-search";
import { launchBrowser, newPage } from "../../tests/e2e/support/browser";
import { startDevhost } from "../../tests/e2e/support/devhost";
import { medianOfRuns } from "../support/figures";
import { LIBRARY_SIZES, noteCount, seededLibrary, userFoldersWith } from "./library-files";

// The search's statements alone, sent through the devhost's bridge from the
// page with nothing drawn: what of a keystroke's answer (search.measure.ts)
// is the database's. For the queries measured there and each prefix of a
// word typed a letter at a time; the count is the statement run once the
// typing stops. LUMRA_BENCH_NOTES=100000 keeps to one size.

const RUNS = 7;
const QUERIES = ["quetzalcoatl", "the", "useEffect", "std::vector", "vec", "Folder 00500 quetzalcoatl", "hook useEffect"];
const TYPED = "useEffect";

const measuredSizes = process.env.LUMRA_BENCH_NOTES
  ? LIBRARY_SIZES.filter((size) => String(noteCount(size)) === process.env.LUMRA_BENCH_NOTES)
  : LIBRARY_SIZES;

it("search statements through the bridge", { timeout: 3_600_000 }, async () => {
  const browser = await launchBrowser();
  try {
    for (const size of measuredSizes) {
      const devhost = await startDevhost(userFoldersWith(await seededLibrary(size)));
      try {
        const { page } = await newPage(browser);
        await page.goto(devhost.origin);
        await page.locator("section[aria-label='Folders'][aria-busy='false']").waitFor({ timeout: 240_000 });
        const select = (statement: SearchStatement) =>
          page.evaluate(async ({ query, values }) => {
            const start = performance.now();
            await window.__HOST_BRIDGE__!.invoke("plugin:sql|select", { db: "sqlite:app.db", query, values });
            return performance.now() - start;
          }, statement);
        const folderNames = await page.evaluate(async () => {
          const rows = await window.__HOST_BRIDGE__!.invoke("plugin:sql|select", { db: "sqlite:app.db", query: "SELECT name FROM folders", values: [] });
          return (rows as { name: string }[]).map((row) => row.name);
        });
        const prefixes = Array.from({ length: TYPED.length - 1 }, (_, i) => TYPED.slice(0, i + 1));
        for (const query of [...QUERIES, ...prefixes]) {
          for (const [kind, statement] of [
            ["search", searchStatement(query, folderNames)],
            ["count", countStatement(query, folderNames)],
          ] as const) {
            if (!statement) continue;
            const times: number[] = [];
            // The first run warms the statement cache and the pages it reads.
            for (let run = 0; run <= RUNS; run++) times.push(await select(statement));
            console.log(`library ${noteCount(size)} notes: ${kind} statement "${query}" ${medianOfRuns(times.slice(1))}`);
          }
        }
      } finally {
        await devhost.stop();
        devhost.folders.dispose();
      }
    }
  } finally {
    await browser.close();
  }
});
