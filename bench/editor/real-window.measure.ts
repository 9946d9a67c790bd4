import { readdirSync, readFileSync } from "node:fs";
import { describe, it } from "vitest";
import { freshUserFolders } from "../../tests/e2e/support/user-folders";
import { hasDisplay, startWebDriver, waitFor, WebDriverSession } from "../../tests/e2e/support/real-window";
import { sampleNote } from "./sample-notes";

// The real window with a 1 MB note of 500 fenced blocks in 8 languages:
// time from switching to Preview to the blocks being drawn, and the process
// tree's RSS 30 s later against its figure with the note open in Edit.

function processes(): { pid: number; ppid: number; comm: string }[] {
  return readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name))
    .flatMap((name) => {
      try {
        const stat = readFileSync(`/proc/${name}/stat`, "utf8");
        const rest = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        return [{ pid: Number(name), ppid: Number(rest[1]), comm: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")) }];
      } catch {
        return [];
      }
    });
}

// The lumra process started for these folders, with its web and network processes.
function treeRssMb(configHome: string): number {
  const all = processes();
  const app = all.find(
    (p) => p.comm === "lumra" && readFileSync(`/proc/${p.pid}/environ`, "utf8").includes(`XDG_CONFIG_HOME=${configHome}\0`),
  );
  if (!app) throw new Error("lumra is not running");
  const tree = new Set([app.pid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const p of all) if (tree.has(p.ppid) && !tree.has(p.pid)) (tree.add(p.pid), (grew = true));
  }
  let kb = 0;
  for (const pid of tree) {
    const rss = /^Rss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
    kb += Number(rss?.[1] ?? 0);
  }
  return kb / 1024;
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

describe.skipIf(!hasDisplay)("a 1 MB note in the real window", () => {
  it("previews and settles", async () => {
    const folders = freshUserFolders();
    const driver = await startWebDriver(folders);
    try {
      const session = await WebDriverSession.start(driver.base);
      const panel = () =>
        waitFor(
          () => session.execute<boolean>("return !!document.querySelector(\"[aria-label='Folders'][aria-busy='false']\") || undefined"),
          "the folder panel",
        );
      await panel();
      const seeded = await session.executeAsync(
        `const [content, done] = arguments;
         const bridge = window.__HOST_BRIDGE__;
         const run = (query, values) => bridge.invoke("plugin:sql|execute", { db: "sqlite:app.db", query, values });
         bridge.invoke("plugin:sql|load", { db: "sqlite:app.db" })
           .then(() => run("INSERT INTO folders (name, date_created) VALUES ($1, datetime('now'))", ["Bench"]))
           .then(() => run("INSERT INTO note (title, content, date_created, folder_id) SELECT $1, $2, datetime('now'), id FROM folders WHERE name = 'Bench'", ["Big", content]))
           .then(() => done(true), (error) => done(String(error)));`,
        sampleNote(1_000_000, 500, 8),
      );
      if (seeded !== true) throw new Error(`seeding the note failed: ${seeded}`);
      await session.navigate("lumra://localhost/");
      const folderReady = () =>
        session.execute<boolean>(
          `return !!document.querySelector("[aria-label='Folders'][aria-busy='false'] [title='Bench']") || undefined`,
        );
      await waitFor(folderReady, "the folder");
      await sleep(1000);
      await waitFor(folderReady, "the folder after the first load settled");
      await session.click("//*[@title='Bench']//button[1]");
      await sleep(500);
      await session.click("//button[normalize-space()='Big']");
      await waitFor(() => session.execute<boolean>("return !!document.querySelector('textarea') || undefined"), "the editor");
      await sleep(5000);
      const idle = treeRssMb(folders.env.XDG_CONFIG_HOME);

      await session.click("//button[normalize-space()='Preview']");
      const started = Date.now();
      await waitFor(
        () => session.execute<boolean>("return !!document.querySelector('[data-testid=markdown-preview] .token') || undefined"),
        "the first screen of the preview",
        60_000,
      );
      const shownMs = Date.now() - started;
      await waitFor(
        () =>
          session.execute<boolean>(
            "const preview = document.querySelector('[data-testid=markdown-preview]'); return (preview && preview.textContent.length > 500000) || undefined",
          ),
        "the preview",
        60_000,
      );
      const wholeMs = Date.now() - started;
      await sleep(30_000);
      const settled = treeRssMb(folders.env.XDG_CONFIG_HOME);
      console.log(
        `real window, 1 MB / 500 blocks: preview shown after ${shownMs} ms, the whole note after ${wholeMs} ms; tree RSS ${idle.toFixed(0)} MB in Edit, ` +
          `${settled.toFixed(0)} MB 30 s after Preview (${(settled / idle).toFixed(2)}x)`,
      );
      await session.end();
    } finally {
      await driver.stop();
      folders.dispose();
    }
  });
});
