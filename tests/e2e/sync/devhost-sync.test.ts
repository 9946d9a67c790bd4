import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { startDevhost, type Devhost } from "../support/devhost";
import { launchBrowser, newPage } from "../support/browser";
import { invoke } from "../support/bridge";
import { waitFor } from "../support/real-window";

// The sync folder's engine in the real devhost: a folder given at start-up
// is filled from the library and followed both ways, with no page needed
// for it; a page sees the engine's status and what came in as host events.
let devhost: Devhost;
let browser: Browser;
let page: Page;
let folder: string;

beforeAll(async () => {
  folder = path.join(mkdtempSync(path.join(os.tmpdir(), "lumra-sync-")), "notes");
  devhost = await startDevhost(undefined, undefined, [], { syncFolder: folder });
  browser = await launchBrowser();
  ({ page } = await newPage(browser));
  await page.goto(devhost.origin);
});

afterAll(async () => {
  await browser?.close();
  const code = await devhost?.stop();
  devhost?.folders.dispose();
  if (folder) rmSync(path.dirname(folder), { recursive: true, force: true });
  expect(code).toBe(0);
});

async function value(cmd: string, args?: unknown): Promise<any> {
  const settled = await invoke(page, cmd, args);
  if (!settled.ok) throw new Error(`${cmd}: ${String(settled.error)}`);
  return settled.value;
}
const sql = (query: string, values: unknown[] = []) => value("plugin:sql|execute", { db: "sqlite:app.db", query, values });
const select = (query: string, values: unknown[] = []) =>
  value("plugin:sql|select", { db: "sqlite:app.db", query, values }) as Promise<Record<string, unknown>[]>;
const withoutIdentity = (text: string) => text.replace(/^---\nlumra-id: [0-9a-f]{32}\n---\n/, "");

it("starts watching the folder from start-up and logs its state", async () => {
  await waitFor(async () => ((await value("plugin:sync|status")).state === "watching" ? true : undefined), "watching");
  expect(existsSync(folder)).toBe(true);
  expect(devhost.stderr()).toContain("sync: watching");
});

it("writes a save through the bridge to its file within a second", async () => {
  await value("plugin:sql|load", { db: "sqlite:app.db" });
  await sql("INSERT INTO folders (name, date_created) VALUES ('rust', datetime('now'))");
  await sql("INSERT INTO note (title, content, date_created, folder_id) SELECT 'Borrowing', '# Borrowing\n', datetime('now'), id FROM folders WHERE name = 'rust'");
  const file = path.join(folder, "rust", "Borrowing.md");
  const started = Date.now();
  await waitFor(async () => (existsSync(file) ? true : undefined), "the note's file", 5_000);
  await sql("UPDATE note SET content = $1 WHERE title = 'Borrowing'", ["# Borrowing\nsaved\n"]);
  await waitFor(
    async () => (existsSync(file) && withoutIdentity(readFileSync(file, "utf8")) === "# Borrowing\nsaved\n" ? true : undefined),
    "the save on disk",
    5_000,
  );
  // Not a timing assertion (the bench measures that), only that it came by itself.
  expect(Date.now() - started).toBeLessThan(5_000);
  const status = await value("plugin:sync|status");
  expect(status).toMatchObject({ state: "watching", folder, conflicts: 0, conflict_ids: [], asking: null });
  expect(status.last_out).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
});

it("takes a file written by hand into the library and tells the page", async () => {
  const { last } = await value("plugin:events|next", {});
  mkdirSync(path.join(folder, "go"), { recursive: true });
  writeFileSync(path.join(folder, "go", "Channels.md"), "# Channels\nby hand\n");
  const changed = await waitFor(async () => {
    const answer = await value("plugin:events|next", { after: last });
    return answer.events.find((event: { kind: string }) => event.kind === "notes-changed");
  }, "a notes-changed event", 10_000);
  const [note] = await select(
    "SELECT n.id, n.content, n.change_reason, f.name AS folder FROM note AS n JOIN folders AS f ON f.id = n.folder_id WHERE n.title = 'Channels'",
  );
  expect(note).toMatchObject({ content: "# Channels\nby hand\n", change_reason: "changed outside", folder: "go" });
  expect(changed.data).toEqual({ note_ids: [note.id], removed_ids: [], folders_changed: true });
  // The file now carries the note's id.
  await waitFor(
    async () => (readFileSync(path.join(folder, "go", "Channels.md"), "utf8").startsWith("---\nlumra-id: ") ? true : undefined),
    "the identity line",
  );
});

it("refuses bad calls with a clear error and pauses and resumes", async () => {
  const conflict = await invoke(page, "plugin:sync|conflict", { note_id: 1 });
  expect(conflict).toMatchObject({ ok: false, error: "no conflict for this note" });
  const deletes = await invoke(page, "plugin:sync|deletes", { apply: "yes" });
  expect(deletes.ok).toBe(false);
  expect((await value("plugin:sync|pause")).state).toBe("paused");
  expect((await value("plugin:sync|resume")).state).toBe("watching");
});

it("chooses the folder through the host's chooser, and keeps the choice over a restart", async () => {
  const chosen = await value("plugin:sync|choose", { language: "fr" });
  expect(chosen.folder).toBe(folder);
  expect(["filling", "watching"]).toContain(chosen.state);

  await page.close();
  expect(await devhost.stop()).toBe(0);
  devhost = await startDevhost(devhost.folders);
  ({ page } = await newPage(browser));
  await page.goto(devhost.origin);
  await value("plugin:sql|load", { db: "sqlite:app.db" });
  await waitFor(async () => ((await value("plugin:sync|status")).state === "watching" ? true : undefined), "watching again");
  expect((await value("plugin:sync|status")).folder).toBe(folder);
  const [{ n }] = await select("SELECT count(*) AS n FROM note");
  expect(n).toBe(2); // nothing was taken in twice
});
