import { execFileSync } from "node:child_process";
import path from "node:path";
import { describe, it } from "vitest";
import "../../ui/data/bridge";
import { launchBrowser, newPage } from "../../tests/e2e/support/browser";
import { startDevhost } from "../../tests/e2e/support/devhost";
import { devhostBinary } from "../../tests/e2e/support/paths";
import { medianOfRuns } from "../support/figures";

// The folder column over 10,000 folders, in Chromium against the devhost:
// a tree (898 top-level folders of 9 children, one folder of 1,000 children
// listed first, a chain 10 levels deep and 9 more at the top) against the
// same 10,000 names as one flat list. Times are taken in the page, from the
// start of navigation: every folder known to the list, and the panel
// interactive (the database handle set); then a click on the first folder's
// toggle to the frame after its rows are drawn (opening the folder of 1,000
// in the tree). An empty library is the yardstick. With LUMRA_BASELINE (an earlier build folder) that build's
// devhost shows the flat list too.
const RUNS = 5;
const FOLDERS = 10_000;

const at = (seconds: string) => `datetime('2024-01-01', printf('+%d seconds', ${seconds}))`;
const treeSeed = `
BEGIN;
INSERT INTO folders (id, name, date_created, parent_id) VALUES (20000, 'wide', '2023-12-31 00:00:00', NULL);
WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < 1000)
INSERT INTO folders (id, name, date_created, parent_id) SELECT 20000 + j, printf('wide/child-%04d', j), ${at("200000 + j")}, 20000 FROM k;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 898)
INSERT INTO folders (id, name, date_created, parent_id) SELECT i, printf('pkg-%04d', i), ${at("i")}, NULL FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 898), k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < 9)
INSERT INTO folders (id, name, date_created, parent_id) SELECT 1000 + (i - 1) * 9 + j, printf('pkg-%04d/node_modules-%d', i, j), ${at("100000 + (i - 1) * 9 + j")}, i FROM n, k;
WITH RECURSIVE c(level, name) AS (SELECT 1, 'deep' UNION ALL SELECT level + 1, name || '/level-' || (level + 1) FROM c WHERE level < 10)
INSERT INTO folders (id, name, date_created, parent_id) SELECT 30000 + level, name, ${at("300000 + level")}, CASE WHEN level = 1 THEN NULL ELSE 30000 + level - 1 END FROM c;
WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < 9)
INSERT INTO folders (id, name, date_created, parent_id) SELECT 40000 + j, printf('solo-%d', j), ${at("400000 + j")}, NULL FROM k;
COMMIT;
`;
const flatSeed = `${treeSeed}\nUPDATE folders SET parent_id = NULL;`;

interface Times {
  listed: number;
  interactive: number;
  opened: number;
  openedLater: number;
}

// In the page, from the start of its navigation. The click comes once at
// the moment the panel is interactive, while the page still fetches the
// editor's code, and once more after a second of quiet.
const probe = (folders: number, withChildren: boolean) => `async () => {
  const until = (check) => new Promise((resolve) => {
    const look = () => (check() ? resolve(performance.now()) : requestAnimationFrame(look));
    look();
  });
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
  const listed = await until(() => document.querySelector("ul[data-folder-count]")?.getAttribute("data-folder-count") === "${folders}");
  const interactive = await until(() => document.querySelector("section[aria-label='Folders'][aria-busy='false']"));
  const row = document.querySelector("[title='wide']");
  if (!row) return { listed, interactive, opened: 0, openedLater: 0 };
  const open = async () => {
    const start = performance.now();
    row.querySelector("button").click();
    await until(() => row.querySelector("button").getAttribute("aria-expanded") === "true" && ${withChildren ? `document.querySelector("[title='wide/child-0001']")` : "true"});
    await frame();
    return performance.now() - start;
  };
  const opened = await open();
  row.querySelector("button").click();
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const openedLater = await open();
  return { listed, interactive, opened, openedLater };
}`;

async function measure(label: string, seed: string, binary: string, folders = FOLDERS) {
  const withChildren = seed === treeSeed;
  const devhost = await startDevhost(undefined, binary);
  const browser = await launchBrowser();
  try {
    const { page } = await newPage(browser, { height: 900 });
    await page.goto(devhost.origin);
    await page.locator("[aria-label='Folders'][aria-busy='false']").waitFor();
    const file = path.join(devhost.folders.configDir, "app.db");
    if (seed) execFileSync("sqlite3", [file, seed]);
    const counted = execFileSync("sqlite3", [file, "SELECT count(*), count(parent_id) FROM folders"], { encoding: "utf8" }).trim();
    const times: Times[] = [];
    // The first load warms the engine's caches; then RUNS measured ones.
    for (let run = 0; run <= RUNS; run++) {
      await page.goto("about:blank");
      await page.goto(devhost.origin, { waitUntil: "commit" });
      const measured = await page.evaluate(`(${probe(folders, withChildren)})()`);
      if (run > 0) times.push(measured as Times);
    }
    console.log(`${label} (folders|nested = ${counted}): every folder known ${medianOfRuns(times.map((t) => t.listed))}`);
    console.log(`${label}: interactive ${medianOfRuns(times.map((t) => t.interactive))}`);
    if (!folders) return;
    console.log(`${label}: click on "wide" to its rows drawn, at once ${medianOfRuns(times.map((t) => t.opened))}`);
    console.log(`${label}: the same a second later ${medianOfRuns(times.map((t) => t.openedLater))}`);
  } finally {
    await browser.close();
    await devhost.stop();
    devhost.folders.dispose();
  }
}

describe("folder column over 10,000 folders", () => {
  it("in Chromium against the devhost", { timeout: 900_000 }, async () => {
    await measure("empty library, this build", "", devhostBinary, 0);
    await measure("tree, this build", treeSeed, devhostBinary);
    await measure("flat list, this build", flatSeed, devhostBinary);
    if (process.env.LUMRA_BASELINE) await measure("flat list, baseline", flatSeed, `${process.env.LUMRA_BASELINE}/lumra-devhost`);
  });
});
