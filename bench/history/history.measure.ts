import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { describe, it } from "vitest";
import { launchBrowser, newPage } from "../../tests/e2e/support/browser";
import { startDevhost } from "../../tests/e2e/support/devhost";
import { freshUserFolders, type UserFolders } from "../../tests/e2e/support/user-folders";
import { hasDisplay, startWebDriver, waitFor, WebDriverSession } from "../../tests/e2e/support/real-window";
import { medianOfRuns } from "../support/figures";

// A note with 1,000 versions, in Debian's Chromium against lumra-devhost
// and in the real window: opening its history (the History button pressed
// until the frame that shows the list), and restoring a version (the
// button pressed until the frame after the editor holds the restored text).
// Figures only; nothing here asserts on time.
const RUNS = 10;
const VERSIONS = 1000;

// A 100-line note saved 1,000 times, each save changing one line; the
// database's triggers keep every text it replaced.
function seedVersions(folders: UserFolders) {
  const lines = Array.from({ length: 100 }, (_, line) => `Line ${line}: some words of a note that grows and changes.`);
  const updates = Array.from({ length: VERSIONS }, (_, save) => {
    lines[save % lines.length] = `Line ${save % lines.length}, changed by save ${save}.`;
    return `UPDATE note SET content = '${lines.join("\n")}', change_reason = NULL WHERE title = 'Versions';`;
  });
  const script = path.join(folders.root, "versions.sql");
  writeFileSync(
    script,
    "BEGIN;\nINSERT INTO folders (name, date_created) VALUES ('Bench', datetime('now'));\n" +
      "INSERT INTO note (title, content, date_created, folder_id, change_reason) SELECT 'Versions', 'First text', datetime('now', '-30 days'), id, 'created' FROM folders;\n" +
      updates.join("\n") +
      "\nCOMMIT;\n",
  );
  execFileSync("sqlite3", [path.join(folders.configDir, "app.db"), `.read ${script}`]);
}

// In the page: does `act` and resolves with the milliseconds from it to
// the frame after `ready` first holds.
const timed = `(act, ready) => new Promise((resolve) => {
  const start = performance.now();
  const check = () => {
    if (!ready()) return false;
    requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start), 0));
    return true;
  };
  const observer = new MutationObserver(() => check() && observer.disconnect());
  observer.observe(document.body, { childList: true, subtree: true, attributes: true, characterData: true });
  act();
})`;

const sourceText = `(() => {
  const content = document.querySelector("[data-source-editor] .cm-content");
  const view = content && content.cmTile && content.cmTile.root && content.cmTile.root.view;
  return view ? view.state.doc.toString() : null;
})()`;

// One run of each, in the page; answers [open ms, restore ms]. Restores
// version `id`, whose text it reads first.
const openAndRestore = `async (id) => {
  const timed = ${timed};
  const history = () => document.querySelector("[data-note-history]");
  const open = await timed(
    () => document.querySelector("header button[aria-label=History]").click(),
    () => history() && history().querySelectorAll("[role=option]").length > 100,
  );
  history().querySelector("[data-version-id='" + id + "']").click();
  await new Promise((resolve) => {
    const wait = () => (history().querySelector("[data-diff][data-ready]") ? resolve() : setTimeout(wait, 20));
    wait();
  });
  const expected = history().querySelector(".cm-content").cmTile.root.view.state.doc.toString();
  const button = [...history().querySelectorAll("button")].find((b) => b.textContent === "Restore this version");
  const restore = await timed(
    () => button.click(),
    () => history().querySelector("[role=status]") && ${sourceText} === expected,
  );
  history().querySelector("button[aria-label='Close history']").click();
  return [open, restore];
}`;

function report(where: string, runs: number[][]) {
  console.log(
    `${where}, a note with ${VERSIONS} versions: history shown ${medianOfRuns(runs.map(([open]) => open))}; ` +
      `restore shown ${medianOfRuns(runs.map(([, restore]) => restore))}`,
  );
}

// Two neighbouring versions in the first page, restored in turn so that
// each restore changes the text.
const versionOfRun = (run: number) => VERSIONS - 40 + (run % 2);

describe("a note's history with 1,000 versions", () => {
  it("in Chromium against the devhost", async () => {
    const host = await startDevhost();
    const browser = await launchBrowser();
    try {
      const { page } = await newPage(browser, { width: 1280, height: 800 });
      await page.goto(host.origin);
      await page.locator("[aria-label='Folders'][aria-busy='false']").waitFor();
      seedVersions(host.folders);
      await page.reload();
      await page.locator("[aria-label='Folders'][aria-busy='false'] [title='Bench']").waitFor();
      await page.locator("[title='Bench'] button").first().click();
      await page.getByRole("button", { name: "Versions" }).click();
      await page.locator("[data-source-editor][data-ready]").waitFor();
      const runs: number[][] = [];
      // The first run fetches the diff's code; it is not counted.
      for (let run = 0; run <= RUNS; run++) runs.push(await page.evaluate(`(${openAndRestore})(${versionOfRun(run)})`));
      console.log(`Chromium: first run (diff code fetched) ${runs[0].map((value) => value.toFixed(0)).join(" / ")} ms`);
      report("Chromium", runs.slice(1));
    } finally {
      await browser.close();
      await host.stop();
      host.folders.dispose();
    }
  });

  it.skipIf(!hasDisplay)("in the real window", async () => {
    const folders = freshUserFolders();
    const driver = await startWebDriver(folders);
    try {
      const first = await WebDriverSession.start(driver.base);
      const panel = (session: WebDriverSession, selector: string) =>
        waitFor(() => session.execute<boolean>(`return !!document.querySelector(${JSON.stringify(selector)}) || undefined`), selector);
      await panel(first, "[aria-label='Folders'][aria-busy='false']");
      await first.end();
      seedVersions(folders);
      const session = await WebDriverSession.start(driver.base);
      await panel(session, "[aria-label='Folders'][aria-busy='false'] [title='Bench']");
      await session.click("//*[@title='Bench']//button[1]");
      await waitFor(() => session.find("//button[normalize-space()='Versions']").catch(() => undefined), "the note");
      await session.click("//button[normalize-space()='Versions']");
      await panel(session, "[data-source-editor][data-ready]");
      const runs: number[][] = [];
      for (let run = 0; run <= RUNS; run++) {
        runs.push(
          await session.executeAsync<number[]>(
            `const done = arguments[arguments.length - 1]; (${openAndRestore})(arguments[0]).then(done, (error) => done(String(error)));`,
            versionOfRun(run),
          ),
        );
      }
      console.log(`real window: first run (diff code fetched) ${runs[0].map((value) => value.toFixed(0)).join(" / ")} ms`);
      report("real window", runs.slice(1));
      await session.end();
    } finally {
      await driver.stop();
      folders.dispose();
    }
  });
});
