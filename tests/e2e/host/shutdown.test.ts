import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { appBinary } from "../support/paths";
import { freshUserFolders, type UserFolders } from "../support/user-folders";
import { hasDisplay, startWebDriver, waitFor, WebDriverSession } from "../support/real-window";

// The real program started by WebDriver through a small launcher that tells
// its process id and, once it is over, its exit status, and keeps its output
// (the page's console goes there).
interface Launch {
  binary: string;
  pid: () => number;
  status: () => Promise<number>;
  output: () => string;
  dispose: () => void;
}

function launcher(): Launch {
  const dir = mkdtempSync(path.join(os.tmpdir(), "lumra-launch-"));
  const file = (name: string) => path.join(dir, name);
  const binary = file("lumra");
  writeFileSync(
    binary,
    `#!/bin/sh\n"${appBinary}" "$@" >"${file("output")}" 2>&1 &\necho $! >"${file("pid")}"\nwait $!\necho $? >"${file("status")}"\n`,
  );
  chmodSync(binary, 0o755);
  return {
    binary,
    pid: () => Number(readFileSync(file("pid"), "utf8")),
    status: () =>
      waitFor(async () => (existsSync(file("status")) ? Number(readFileSync(file("status"), "utf8")) : undefined), "the program to end"),
    output: () => (existsSync(file("output")) ? readFileSync(file("output"), "utf8") : ""),
    dispose: () => rmSync(dir, { recursive: true, force: true }),
  };
}

// The engine's helper processes started by `pid`.
function childProcesses(pid: number): { pid: number; name: string }[] {
  const found: { pid: number; name: string }[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (parent === pid) found.push({ pid: Number(entry), name });
    } catch {
      // gone while we looked
    }
  }
  return found;
}

const alive = (pid: number) => existsSync(`/proc/${pid}`) && !readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z ");

async function openDocument(session: WebDriverSession) {
  await waitFor(
    () => session.execute<boolean>("return (document.getElementById('root')?.childElementCount > 0 && !!window.__HOST_BRIDGE__) || undefined"),
    "the document to draw",
  );
}

// Keeps eight saves in flight, each a note insert that takes a moment, and
// writes every answered one to the console and to window.__answered.
const saveFlood = `
  const done = arguments[0];
  const bridge = window.__HOST_BRIDGE__;
  const db = "sqlite:app.db";
  const slow = "(WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000) SELECT count(*) FROM c)";
  window.__answered = [];
  let next = 0;
  const save = () => {
    const n = next++;
    bridge.invoke("plugin:sql|execute", { db, values: ["save " + n, "x".repeat(2000)],
        query: "INSERT INTO note (title, content, date_created, folder_id) SELECT $1, $2 || " + slow + ", datetime('now'), id FROM folders" })
      .then(() => { console.log("answered-save " + n); window.__answered.push(n); save(); }, () => {});
  };
  bridge.invoke("plugin:sql|load", { db })
    .then(() => bridge.invoke("plugin:sql|execute", { db, query: "INSERT INTO folders (name, date_created) VALUES ('Shutdown', datetime('now'))", values: [] }))
    .then(() => { for (let i = 0; i < 8; ++i) save(); done(true); }, (error) => done(String(error)));`;

describe.skipIf(!hasDisplay)("the real window's shutdown", () => {
  const cleanups: (() => void)[] = [];
  afterAll(() => cleanups.forEach((cleanup) => cleanup()));
  const fresh = (): [UserFolders, Launch] => {
    const folders = freshUserFolders();
    const launch = launcher();
    cleanups.push(folders.dispose, launch.dispose);
    return [folders, launch];
  };

  it.each([
    ["SIGTERM", (launch: Launch) => process.kill(launch.pid(), "SIGTERM")],
    ["closing the window", (_launch: Launch, session: WebDriverSession) => session.closeWindow()],
  ])("keeps every answered save when it ends by %s with saves in flight", async (_how, end) => {
    const [folders, launch] = fresh();
    const driver = await startWebDriver(folders);
    try {
      const session = await WebDriverSession.start(driver.base, launch.binary);
      await openDocument(session);
      expect(await session.executeAsync(saveFlood)).toBe(true);
      const seen = await waitFor(
        () => session.execute<number[]>("return window.__answered.length >= 20 ? window.__answered : undefined"),
        "twenty answered saves",
      );
      await end(launch, session);
      expect(await launch.status(), launch.output()).toBe(0);

      const answered = new Set(seen);
      for (const match of launch.output().matchAll(/answered-save (\d+)/g)) answered.add(Number(match[1]));
      const appDb = path.join(folders.configDir, "app.db");
      const stored = execFileSync("sqlite3", ["-readonly", appDb, "SELECT title, length(content) FROM note"], { encoding: "utf8" })
        .trim()
        .split("\n")
        .map((line) => line.split("|"));
      const titles = new Set(stored.map(([title]) => title));
      expect([...answered].filter((n) => !titles.has(`save ${n}`))).toEqual([]);
      // A save still running at the end is stored whole or not at all.
      expect(stored.filter(([, length]) => length !== "2006")).toEqual([]);
      expect(launch.output()).not.toMatch(/AddressSanitizer|ThreadSanitizer|runtime error/);
    } finally {
      await driver.stop();
    }
  });

  it("ends its web and network processes with it, even a web process busy in a script", async () => {
    const [folders, launch] = fresh();
    const driver = await startWebDriver(folders);
    try {
      const session = await WebDriverSession.start(driver.base, launch.binary);
      await openDocument(session);
      const helpers = childProcesses(launch.pid());
      expect(helpers.map(({ name }) => name).sort()).toEqual(["WebKitNetworkPr", "WebKitWebProces"]);
      // The script never returns, so neither does this request.
      session.executeAsync("for (;;) {}").catch(() => undefined);
      await new Promise((resolve) => setTimeout(resolve, 1000));

      process.kill(launch.pid(), "SIGTERM");
      expect(await launch.status(), launch.output()).toBe(0);
      await waitFor(
        async () => (helpers.some(({ pid }) => alive(pid)) ? undefined : true),
        `the engine's processes to end: ${JSON.stringify(helpers.filter(({ pid }) => alive(pid)))}`,
        3_000,
      );
    } finally {
      await driver.stop();
    }
  });
});
