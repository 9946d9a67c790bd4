import { mkdtempSync, readdirSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { afterAll, it } from "vitest";
import { launchBrowser, newPage } from "../../tests/e2e/support/browser";
import { startDevhost } from "../../tests/e2e/support/devhost";
import { freshUserFolders } from "../../tests/e2e/support/user-folders";
import { LIBRARY_SIZES, noteCount, seededLibrary, sqlite, userFoldersWith } from "./library-files";

// Export of a 10,000-note library from the Data tab (click → summary shown)
// and its import into an empty library, through the devhost; then the
// round trip is checked: the same folders, contents and titles (titles as
// the files name them, so duplicates within a folder carry " (2)").
//   xvfb-run -a npx vitest run --config bench/vitest.bench.config.ts transfer

const size = LIBRARY_SIZES[0];
const cleanup: (() => void)[] = [];
afterAll(() => cleanup.reverse().forEach((step) => step()));

async function timedAction(origin: string, button: string, outcome: string): Promise<number> {
  const browser = await launchBrowser();
  try {
    const { page } = await newPage(browser);
    await page.goto(new URL("/settings", origin).href);
    await page.getByRole("tab", { name: "Data" }).click();
    const started = Date.now();
    await page.getByRole("button", { name: button }).click();
    await page.locator(`[data-data-outcome=${outcome}], [data-data-outcome=failed]`).waitFor({ timeout: 300_000 });
    const elapsed = Date.now() - started;
    if ((await page.locator("[data-data-outcome=failed]").count()) > 0) {
      throw new Error(await page.locator("[role=status]").textContent() ?? "failed");
    }
    return elapsed;
  } finally {
    await browser.close();
  }
}

const summary = (file: string) =>
  sqlite(
    file,
    "SELECT count(*) || ' notes, sha3 ' || substr(hex(sha3_query('SELECT f.name, n.content FROM note n JOIN folders f " +
      "ON f.id = n.folder_id ORDER BY 1, 2')), 1, 16) FROM note",
  );

it(`exports and imports ${noteCount(size).toLocaleString("en")} notes`, async () => {
  const library = await seededLibrary(size);
  const exportTo = mkdtempSync(path.join(os.tmpdir(), "lumra-transfer-"));
  cleanup.push(() => rmSync(exportTo, { recursive: true, force: true }));

  const source = userFoldersWith(library);
  cleanup.push(() => source.dispose());
  const exporter = await startDevhost(source, undefined, ["--export-folder", exportTo]);
  const exportMs = await timedAction(exporter.origin, "Export notes…", "exported");
  await exporter.stop();
  const root = path.join(exportTo, readdirSync(exportTo)[0]);

  const target = freshUserFolders();
  cleanup.push(() => target.dispose());
  const importer = await startDevhost(target, undefined, ["--import-folder", root]);
  const importMs = await timedAction(importer.origin, "Import notes…", "imported");
  await importer.stop();

  const before = summary(library);
  const after = summary(path.join(target.configDir, "app.db"));
  console.log(`export: ${exportMs} ms; import: ${importMs} ms; round trip ${before === after ? "holds" : "DIFFERS"}: ${before} / ${after}`);
  if (before !== after) throw new Error("the round trip changed the library");
});
