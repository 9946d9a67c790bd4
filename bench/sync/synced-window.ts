import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { invoke } from "../../tests/e2e/support/bridge";
import { newPage } from "../../tests/e2e/support/browser";
import { startDevhost, type Devhost } from "../../tests/e2e/support/devhost";
import { EditorPage } from "../../tests/e2e/support/pages/editor-page";
import { waitFor } from "../../tests/e2e/support/real-window";
import { sourceTextScript } from "../../tests/e2e/support/source-editor";
import { withoutIdentity } from "../../tests/e2e/support/two-machines";

export const TIMEOUT_MS = 60_000;
export const FOLDER = "Bench";

// A devhost syncing a fresh folder from start-up, and a Chromium page on its
// home screen with one note of folder "Bench" open in the editor. A second
// page on the same devhost calls the bridge, so that no figure carries a
// call made in the page being timed.
export interface SyncedWindow {
  devhost: Devhost;
  folder: string;
  editor: EditorPage;
  page: Page;
  call<T>(cmd: string, args?: unknown): Promise<T>;
  sql(query: string, values?: unknown[]): Promise<[number, number]>;
  // The note's file, relative to the sync folder.
  fileOf(title: string): string;
  // Waits until the note's file holds `content`.
  fileHolds(title: string, content: string, timeoutMs?: number): Promise<void>;
  close(): Promise<void>;
}

export async function openSyncedWindow(
  browser: Browser,
  notes: { title: string; content: string }[],
  open: string,
): Promise<SyncedWindow> {
  const folder = mkdtempSync(path.join(os.tmpdir(), "lumra-sync-bench-"));
  const devhost = await startDevhost(undefined, undefined, [], { syncFolder: folder });
  const contexts: BrowserContext[] = [];
  const close = async () => {
    for (const context of contexts) await context.close();
    await devhost.stop();
    devhost.folders.dispose();
    rmSync(folder, { recursive: true, force: true });
  };
  try {
    const caller = await newPage(browser, { locale: "en-US" });
    contexts.push(caller.context);
    await caller.page.goto(devhost.origin);
    const call = async <T>(cmd: string, args: unknown = {}) => {
      const settled = await invoke(caller.page, cmd, args);
      if (!settled.ok) throw new Error(`${cmd}: ${String(settled.error)}`);
      return settled.value as T;
    };
    await call("plugin:sql|load", { db: "sqlite:app.db" });
    const sql = (query: string, values: unknown[] = []) =>
      call<[number, number]>("plugin:sql|execute", { db: "sqlite:app.db", query, values });
    await sql("INSERT INTO folders (name, date_created) VALUES ($1, datetime('now'))", [FOLDER]);
    for (const note of notes) {
      await sql(
        "INSERT INTO note (title, content, date_created, folder_id) SELECT $1, $2, datetime('now'), id FROM folders WHERE name = $3",
        [note.title, note.content, FOLDER],
      );
    }
    const fileOf = (title: string) => `${FOLDER}/${title}.md`;
    // Polled every 2 ms: the figure is a save's time to its file, which a
    // coarser poll would round up to its interval.
    const fileHolds = async (title: string, content: string, timeoutMs = TIMEOUT_MS) => {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        try {
          if (withoutIdentity(readFileSync(path.join(folder, fileOf(title)), "utf8")) === content) return;
        } catch {
          // not there yet
        }
        if (Date.now() > deadline) throw new Error(`timed out waiting for ${fileOf(title)} to hold its note`);
        await sleep(2);
      }
    };
    for (const note of notes) await fileHolds(note.title, note.content);

    const shown = await newPage(browser, { locale: "en-US", width: 1280, height: 900 });
    contexts.push(shown.context);
    const editor = new EditorPage(shown.page, devhost.origin);
    await editor.open("/");
    await editor.openNote(FOLDER, open);
    await waitFor(async () => ((await editor.sourceText()) !== null) || undefined, "the source editor");
    return { devhost, folder, editor, page: shown.page, call, sql, fileOf, fileHolds, close };
  } catch (error) {
    await close();
    throw error;
  }
}

// In the page: resolves with Date.now() at the first frame whose source
// editor holds `marker`, or null when none has within `timeoutMs`.
export const shownAt = (marker: string, timeoutMs: number) => `(async () => {
  const start = performance.now();
  for (;;) {
    await new Promise((resolve) => requestAnimationFrame(resolve));
    const text = ${sourceTextScript};
    if (text !== null && text.includes(${JSON.stringify(marker)})) return Date.now();
    if (performance.now() - start > ${timeoutMs}) return null;
  }
})()`;

export const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export function spread(values: number[]): string {
  if (values.length === 0) return "-";
  const sorted = [...values].sort((x, y) => x - y);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `median ${at(0.5).toFixed(1)} ms, p95 ${at(0.95).toFixed(1)} ms, worst ${sorted[sorted.length - 1].toFixed(1)} ms (${values.length})`;
}

export const load = () => `load ${os.loadavg().map((value) => value.toFixed(2)).join(", ")}`;
