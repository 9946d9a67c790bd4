import { afterAll, beforeAll, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { startDevhost, type Devhost } from "../support/devhost";
import { launchBrowser, newPage } from "../support/browser";
import { invoke } from "../support/bridge";
import { waitFor } from "../support/real-window";

// The history's commands through the real devhost and bridge, while its
// background work packs the versions a page's saves leave.
let devhost: Devhost;
let browser: Browser;
let page: Page;

beforeAll(async () => {
  devhost = await startDevhost();
  browser = await launchBrowser();
  ({ page } = await newPage(browser));
  await page.goto(devhost.origin);
});

afterAll(async () => {
  await browser?.close();
  const code = await devhost?.stop();
  devhost?.folders.dispose();
  expect(code).toBe(0); // the background work ends with the host
});

async function value(cmd: string, args?: unknown): Promise<unknown> {
  const settled = await invoke(page, cmd, args);
  if (!settled.ok) throw new Error(`${cmd}: ${String(settled.error)}`);
  return settled.value;
}
const sql = (query: string, values: unknown[] = []) =>
  value("plugin:sql|execute", { db: "sqlite:app.db", query, values });
const select = (query: string) => value("plugin:sql|select", { db: "sqlite:app.db", query, values: [] });

it("reads every version the same before and after the host packs them, and refuses bad calls", async () => {
  await value("plugin:sql|load", { db: "sqlite:app.db" });
  await sql("INSERT INTO folders (name, date_created) VALUES ('notes', datetime('now'))");
  const line = (i: number) => `line ${i} of a longer note, so that its versions are worth packing\n`;
  let text = Array.from({ length: 200 }, (_, i) => line(i)).join("");
  await sql("INSERT INTO note (title, content, date_created, folder_id) VALUES ('Long', $1, datetime('now'), 1)", [text]);
  const texts: string[] = [];
  for (let i = 0; i < 6; i++) {
    texts.push(text);
    text = text.replace(line(i * 30), `edited ${i}\n`);
    await sql("UPDATE note SET content = $1 WHERE id = 1", [text]);
  }
  const ids = ((await select("SELECT id FROM note_version ORDER BY id")) as { id: number }[]).map((row) => row.id);
  expect(ids).toHaveLength(6);
  for (const [i, id] of ids.entries()) {
    expect(await value("plugin:history|version", { id })).toEqual({ title: "Long", content: texts[i] });
  }

  await waitFor(async () => {
    const [row] = (await select("SELECT count(*) AS n FROM note_version WHERE content IS NULL")) as { n: number }[];
    return row.n === 5 ? true : undefined;
  }, "the versions packed in the background");
  for (const [i, id] of ids.entries()) {
    expect(await value("plugin:history|version", { id })).toEqual({ title: "Long", content: texts[i] });
  }
  const usage = (await value("plugin:history|usage", {})) as Record<string, number>;
  expect(usage).toMatchObject({ versions: 6, trash_notes: 0, trash_bytes: 0, removed: 0 });
  expect(usage.history_bytes).toBeLessThan(texts[5].length * 2);

  const refused = await invoke(page, "plugin:history|version", { id: 999 });
  expect(refused).toMatchObject({ ok: false, error: "no such version" });
  const badDate = await invoke(page, "plugin:history|remove_older", { before: "soon" });
  expect(badDate.ok).toBe(false);
  expect(await value("plugin:history|remove_older", { before: "2000-01-01" })).toEqual({ removed: 0 });
});
