import { existsSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { invoke } from "./support/bridge";
import { launchBrowser, newPage } from "./support/browser";
import { startDevhost, type Devhost } from "./support/devhost";
import { freshUserFolders, type UserFolders } from "./support/user-folders";

const APP = "sqlite:app.db";
const INSERT_FOLDER = "INSERT INTO folders (name, date_created) VALUES ($1, datetime('now'))";

// Bytes 18 and 19 of an SQLite file are 2 once it is in write-ahead-log mode.
function inWalMode(file: string): boolean {
  const header = readFileSync(file).subarray(18, 20);
  return header[0] === 2 && header[1] === 2;
}

let browser: Browser;
const running: Devhost[] = [];
const folderSets: UserFolders[] = [];

async function open(folders: UserFolders): Promise<{ devhost: Devhost; page: Page }> {
  const devhost = await startDevhost(folders);
  running.push(devhost);
  const { page } = await newPage(browser);
  // A path with no screen: the bridge is there, but no home screen opens
  // app.db on its own, so each test decides when it is loaded.
  await page.goto(new URL("/bridge-only", devhost.origin).href);
  return { devhost, page };
}

function fresh(): UserFolders {
  const folders = freshUserFolders();
  folderSets.push(folders);
  return folders;
}

beforeAll(async () => {
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  for (const devhost of running) {
    if (devhost.process.exitCode === null && devhost.process.signalCode === null) devhost.process.kill("SIGKILL");
  }
  for (const folders of folderSets) folders.dispose();
});

describe("database commands through the bridge", () => {
  it("creates the files, migrates once per run and answers the main paths", async () => {
    const folders = fresh();
    const { devhost, page } = await open(folders);
    const preloaded = path.join(folders.configDir, "folders_lumra.db");
    expect(existsSync(preloaded)).toBe(true);
    expect(inWalMode(preloaded)).toBe(true);
    expect(existsSync(path.join(folders.configDir, "app.db"))).toBe(false);
    expect(await invoke(page, "plugin:sql|select", { db: "sqlite:folders_lumra.db", query: "SELECT count(*) AS n FROM sqlite_schema", values: [] }))
      .toEqual({ ok: true, value: [{ n: 0 }] });

    expect(await invoke(page, "plugin:sql|select", { db: APP, query: "SELECT 1", values: [] }))
      .toEqual({ ok: false, error: "database sqlite:app.db not loaded", isString: true });
    expect(await invoke(page, "plugin:sql|load", { db: APP })).toEqual({ ok: true, value: APP });
    expect(inWalMode(path.join(folders.configDir, "app.db"))).toBe(true);

    expect(await invoke(page, "plugin:sql|execute", { db: APP, query: INSERT_FOLDER, values: ["Work"] }))
      .toEqual({ ok: true, value: [1, 1] });
    const duplicate = await invoke(page, "plugin:sql|execute", { db: APP, query: INSERT_FOLDER, values: ["Work"] });
    expect(duplicate).toEqual({
      ok: false,
      error: "error returned from database: (code: 2067) UNIQUE constraint failed: folders.name",
      isString: true,
    });
    expect(await invoke(page, "plugin:sql|select", { db: APP, query: "SELECT id, name FROM folders WHERE id = $1", values: [1] }))
      .toEqual({ ok: true, value: [{ id: 1, name: "Work" }] });
    expect(await invoke(page, "plugin:sql|execute", { db: APP, query: INSERT_FOLDER }))
      .toEqual({ ok: false, error: "invalid args `values` for command `execute`: command execute missing required key values", isString: true });
    expect(await invoke(page, "plugin:sql|load", { db: "app.db" }))
      .toEqual({ ok: false, error: "invalid connection url: app.db", isString: true });

    expect(await invoke(page, "plugin:sql|close", {})).toEqual({ ok: true, value: true });
    expect(await invoke(page, "plugin:sql|select", { db: APP, query: "SELECT 1", values: [] }))
      .toEqual({ ok: false, error: "attempted to acquire a connection on a closed pool", isString: true });
    expect(await invoke(page, "plugin:sql|load", { db: APP })).toEqual({ ok: true, value: APP });
    const recorded = await invoke(page, "plugin:sql|select", {
      db: APP,
      query: "SELECT version, success, execution_time FROM _lumra_migrations ORDER BY version",
      values: [],
    });
    expect(recorded.ok && (recorded.value as { version: number }[]).map((row) => row.version)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14]);

    // A new run finds every migration recorded and runs none again.
    expect(await devhost.stop()).toBe(0);
    const second = await open(folders);
    expect(await invoke(second.page, "plugin:sql|load", { db: APP })).toEqual({ ok: true, value: APP });
    expect(await invoke(second.page, "plugin:sql|select", {
      db: APP,
      query: "SELECT version, success, execution_time FROM _lumra_migrations ORDER BY version",
      values: [],
    })).toEqual(recorded);
    expect(await second.devhost.stop()).toBe(0);
  });

  it("refuses names and statements that reach outside the per-user folder or change a pooled connection", async () => {
    const folders = fresh();
    const { devhost, page } = await open(folders);
    expect(await invoke(page, "plugin:sql|load", { db: APP })).toEqual({ ok: true, value: APP });
    const outside = path.join(path.dirname(folders.configDir), "copy.db");
    const refusals: [string, Record<string, unknown>, string][] = [
      ["plugin:sql|load", { db: "sqlite:../../escape.db" },
        "invalid database name: sqlite:../../escape.db: the name holds a path separator; a database name is a plain file name in the per-user folder"],
      ["plugin:sql|load", { db: "sqlite::memory:" },
        "invalid database name: sqlite::memory:: the name holds a URI form; a database name is a plain file name in the per-user folder"],
      ["plugin:sql|execute", { db: APP, query: `VACUUM INTO '${outside}'`, values: [] },
        "statement refused: VACUUM INTO is not allowed; a plain VACUUM is"],
      ["plugin:sql|select", { db: APP, query: "ATTACH 'other.db' AS other", values: [] },
        "statement refused: ATTACH is not allowed; a database is opened by its name with load"],
      ["plugin:sql|execute", { db: APP, query: "PRAGMA query_only = ON", values: [] },
        "statement refused: PRAGMA query_only is not allowed; only reading foreign_keys, journal_mode, integrity_check, quick_check, data_version is"],
      ["plugin:sql|execute", { db: APP, query: "PRAGMA foreign_keys = OFF", values: [] },
        "statement refused: PRAGMA foreign_keys may be read but not set"],
    ];
    for (const [cmd, args, error] of refusals) {
      expect(await invoke(page, cmd, args)).toEqual({ ok: false, error, isString: true });
    }
    expect(existsSync(outside)).toBe(false);
    expect(existsSync(path.join(folders.configDir, ":memory:"))).toBe(false);
    expect(await invoke(page, "plugin:sql|select", { db: APP, query: "PRAGMA foreign_keys", values: [] }))
      .toEqual({ ok: true, value: [{ foreign_keys: 1 }] });
    expect(await invoke(page, "plugin:sql|execute", { db: APP, query: INSERT_FOLDER, values: ["still writable"] }))
      .toEqual({ ok: true, value: [1, 1] });
    expect(await devhost.stop()).toBe(0);
  });

  it("ends start-up with status 101 when the preloaded database cannot be opened", async () => {
    const folders = fresh();
    writeFileSync(folders.env.XDG_CONFIG_HOME, "a file where the configuration folder belongs");
    await expect(startDevhost(folders)).rejects.toThrow(/exited with 101/);
  });

  it("keeps every answered change when the host is killed mid-stream", async () => {
    const folders = fresh();
    const { devhost, page } = await open(folders);
    expect(await invoke(page, "plugin:sql|load", { db: APP })).toEqual({ ok: true, value: APP });
    expect((await invoke(page, "plugin:sql|execute", { db: APP, query: INSERT_FOLDER, values: ["stream"] })).ok).toBe(true);

    // Four writers in the page, each recording the notes whose insert was answered.
    await page.evaluate(`(() => {
      window.answered = [];
      const write = async (writer) => {
        for (let i = 0; ; i++) {
          const content = "w" + writer + "-" + i;
          await window.__HOST_BRIDGE__.invoke("plugin:sql|execute", {
            db: "${APP}",
            query: "INSERT INTO note (content, date_created, folder_id) VALUES ($1, datetime('now'), 1)",
            values: [content],
          });
          window.answered.push(content);
        }
      };
      for (let w = 0; w < 4; w++) write(w).catch(() => {});
    })()`);
    await page.waitForFunction(() => (window as any).answered.length >= 300, undefined, { timeout: 60_000 });
    devhost.process.kill("SIGKILL");
    await new Promise((resolve) => devhost.process.once("exit", resolve));
    const answered = (await page.evaluate("window.answered.slice()")) as string[];

    const after = await open(folders);
    expect(await invoke(after.page, "plugin:sql|load", { db: APP })).toEqual({ ok: true, value: APP });
    const stored = await invoke(after.page, "plugin:sql|select", { db: APP, query: "SELECT content FROM note", values: [] });
    expect(stored.ok).toBe(true);
    const contents = new Set((stored.ok ? (stored.value as { content: string }[]) : []).map((row) => row.content));
    expect(answered.filter((content) => !contents.has(content))).toEqual([]);
    expect(await invoke(after.page, "plugin:sql|select", { db: APP, query: "PRAGMA integrity_check", values: [] }))
      .toEqual({ ok: true, value: [{ integrity_check: "ok" }] });
    expect(await after.devhost.stop()).toBe(0);
  });

  it("a second process waits out the busy timeout, answers the busy error, and recovers", async () => {
    const folders = fresh();
    const holder = await open(folders);
    const waiter = await open(folders);
    for (const { page } of [holder, waiter]) {
      expect(await invoke(page, "plugin:sql|load", { db: APP })).toEqual({ ok: true, value: APP });
    }
    // Takes the write lock and keeps it with a statement that runs for minutes; never awaited.
    void holder.page.evaluate(`window.__HOST_BRIDGE__.invoke("plugin:sql|execute", {
      db: "${APP}",
      query: "BEGIN IMMEDIATE; WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 5000000000) SELECT count(*) FROM c; COMMIT",
      values: [],
    }).catch(() => {})`);
    await new Promise((resolve) => setTimeout(resolve, 1000));

    expect(await invoke(waiter.page, "plugin:sql|execute", { db: APP, query: INSERT_FOLDER, values: ["blocked"] }))
      .toEqual({ ok: false, error: "error returned from database: (code: 5) database is locked", isString: true });
    // Reading is not blocked by the writer.
    expect(await invoke(waiter.page, "plugin:sql|select", { db: APP, query: "SELECT count(*) AS n FROM folders", values: [] }))
      .toEqual({ ok: true, value: [{ n: 0 }] });

    holder.devhost.process.kill("SIGKILL");
    await new Promise((resolve) => holder.devhost.process.once("exit", resolve));
    expect(await invoke(waiter.page, "plugin:sql|execute", { db: APP, query: INSERT_FOLDER, values: ["free"] }))
      .toEqual({ ok: true, value: [1, 1] });
    expect(await waiter.devhost.stop()).toBe(0);
  });
});
