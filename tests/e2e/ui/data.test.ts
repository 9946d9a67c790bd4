import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, symlinkSync, truncateSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchBrowser, newPage } from "../support/browser";
import { startDevhost, type Devhost } from "../support/devhost";
import { freshUserFolders } from "../support/user-folders";

// Notes whose names and texts an export must carry exactly: Unicode, line
// endings, trailing white space, names no file system takes as they are,
// and two titles that differ only in case.
const library: { folder: string; title: string; content: string }[] = [
  { folder: "Work", title: "Plan", content: "# Plan\r\n\n```cpp\nint main() {}\n```\n   " },
  { folder: "Work", title: "plan", content: "lower case" },
  { folder: "Work", title: "a/b: c?", content: "" },
  { folder: "Grüße 日本", title: "🙂 Smile", content: "naïve café\n" },
  { folder: "Grüße 日本", title: "CON", content: "reserved on Windows" },
];

let browser: Browser;
const cleanup: (() => void)[] = [];
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
  for (const step of cleanup.reverse()) step();
});

function tempFolder(): string {
  const folder = mkdtempSync(path.join(os.tmpdir(), "lumra-data-"));
  cleanup.push(() => rmSync(folder, { recursive: true, force: true }));
  return folder;
}

async function devhostWith(more: string[]): Promise<Devhost> {
  const devhost = await startDevhost(freshUserFolders(), undefined, more);
  cleanup.push(() => devhost.folders.dispose());
  cleanup.push(() => void devhost.stop());
  return devhost;
}

async function dataTab(devhost: Devhost) {
  const { page, consoleErrors } = await newPage(browser);
  await page.goto(new URL("/settings", devhost.origin).href);
  await page.getByRole("tab", { name: "Data" }).click();
  return { page, consoleErrors };
}

type Row = { folder: string; title: string; content: string };
const storedNotes = (page: import("playwright-core").Page) =>
  page.evaluate(async () => {
    const bridge = window.__HOST_BRIDGE__!;
    await bridge.invoke("plugin:sql|load", { db: "sqlite:app.db" });
    return bridge.invoke("plugin:sql|select", {
      db: "sqlite:app.db",
      query: "SELECT f.name AS folder, n.title, n.content FROM note n JOIN folders f ON f.id = n.folder_id ORDER BY f.name, n.title, n.content",
      values: [],
    }) as Promise<Row[]>;
  });

const sorted = (rows: Row[]) =>
  [...rows].sort((a, b) => (a.folder + "\0" + a.title + "\0" + a.content < b.folder + "\0" + b.title + "\0" + b.content ? -1 : 1));

describe("the Data tab", () => {
  it("exports the library as Markdown files and imports them back into an empty library, byte for byte", async () => {
    const exportTo = tempFolder();
    writeFileSync(path.join(exportTo, "kept.txt"), "the user's own file");
    const source = await devhostWith(["--export-folder", exportTo]);
    const { page, consoleErrors } = await dataTab(source);
    await page.evaluate(async (notes) => {
      const bridge = window.__HOST_BRIDGE__!;
      const run = (query: string, values: unknown[]) => bridge.invoke("plugin:sql|execute", { db: "sqlite:app.db", query, values });
      await bridge.invoke("plugin:sql|load", { db: "sqlite:app.db" });
      for (const note of notes) {
        await run("INSERT OR IGNORE INTO folders (name, date_created) VALUES ($1, datetime('now'))", [note.folder]);
        await run(
          "INSERT INTO note (title, content, date_created, folder_id) SELECT $1, $2, '2024-03-01 12:00:00', id FROM folders WHERE name = $3",
          [note.title, note.content, note.folder],
        );
      }
      await run("INSERT INTO folders (name, date_created) VALUES ('Empty', datetime('now'))", []);
    }, library);

    await page.getByRole("button", { name: "Export notes…" }).click();
    const outcome = page.locator("[data-data-outcome=exported]");
    await outcome.waitFor();
    expect(await outcome.locator("dd").allTextContents()).toEqual(["3", "5"]);
    const exported = readdirSync(exportTo).filter((name) => name.startsWith("Lumra export "));
    expect(exported).toHaveLength(1);
    expect(readdirSync(exportTo).sort()).toEqual([exported[0], "kept.txt"]);
    const root = path.join(exportTo, exported[0]);
    expect(readdirSync(root).sort()).toEqual(["Empty", "Grüße 日本", "Work"]);
    expect(readdirSync(path.join(root, "Work")).sort()).toEqual(["Plan.md", "a_b_ c_.md", "plan (2).md"]);
    expect(readdirSync(path.join(root, "Grüße 日本")).sort()).toEqual(["CON_.md", "🙂 Smile.md"]);
    expect(readFileSync(path.join(root, "Work", "Plan.md"), "utf8")).toBe(library[0].content);
    expect(statSync(path.join(root, "Work", "Plan.md")).mtime.toISOString()).toBe("2024-03-01T12:00:00.000Z");
    expect(consoleErrors).toEqual([]);

    // Into an empty library: the same folders and contents; titles as the
    // files name them.
    const target = await devhostWith(["--import-folder", root]);
    const imported = await dataTab(target);
    await imported.page.getByRole("button", { name: "Import notes…" }).click();
    await imported.page.locator("[data-data-outcome=imported]").waitFor();
    const fileTitle: Record<string, string> = { "a/b: c?": "a_b_ c_", plan: "plan (2)", CON: "CON_" };
    expect(sorted(await storedNotes(imported.page))).toEqual(
      sorted(library.map((note) => ({ ...note, title: fileTitle[note.title] ?? note.title }))),
    );
    // A second import adds nothing: the same notes are already there.
    await imported.page.getByRole("button", { name: "Import notes…" }).click();
    await imported.page.locator("[data-data-outcome=imported] dd").first().filter({ hasText: "0" }).waitFor();
    expect(await storedNotes(imported.page)).toHaveLength(library.length);
    expect(imported.consoleErrors).toEqual([]);
  });

  it("names every file it skips, and why", async () => {
    const outside = tempFolder();
    writeFileSync(path.join(outside, "secret.md"), "outside");
    const chosen = path.join(tempFolder(), "Inbox");
    mkdirSync(path.join(chosen, "sub"), { recursive: true });
    writeFileSync(path.join(chosen, "good.md"), "fine");
    writeFileSync(path.join(chosen, "sub", "latin1.txt"), Buffer.from([0x63, 0x61, 0x66, 0xe9]));
    writeFileSync(path.join(chosen, "big.markdown"), "");
    truncateSync(path.join(chosen, "big.markdown"), 10 * 1024 * 1024 + 1);
    symlinkSync(path.join(outside, "secret.md"), path.join(chosen, "link.md"));
    mkdirSync(path.join(chosen, ".git"));
    writeFileSync(path.join(chosen, ".git", "notes.md"), "in a dot-folder");
    const devhost = await devhostWith(["--import-folder", chosen]);
    const { page } = await dataTab(devhost);
    await page.getByRole("button", { name: "Import notes…" }).click();
    await page.locator("[data-data-outcome=imported]").waitFor();
    expect((await page.locator("[data-skipped-files] li").allTextContents()).sort()).toEqual([
      ".git: hidden (its name starts with a dot)",
      "big.markdown: larger than 10 MB",
      "link.md: a link; links are not followed",
      "sub/latin1.txt: not UTF-8 text",
    ]);
    expect(await storedNotes(page)).toEqual([{ folder: "Inbox", title: "good", content: "fine" }]);
  });

  it("shows the import's progress with counts, cancels it leaving nothing added, then imports the tree", async () => {
    // Large enough that the import runs for a few seconds: 4,000 notes in a
    // tree of nested packages.
    const chosen = path.join(tempFolder(), "Collection");
    const text = "install the package and configure `std::vector` options; ".repeat(60);
    for (let i = 0; i < 4000; i++) {
      const folder = path.join(chosen, `pkg${i % 20}`, ...(i % 3 ? [`lib${i % 7}`] : []), ...(i % 5 ? [] : ["docs", "deep"]));
      mkdirSync(folder, { recursive: true });
      writeFileSync(path.join(folder, `README ${i}${i % 4 ? ".md" : ".MD"}`), `${i} ${text}`);
    }
    mkdirSync(path.join(chosen, "empty"));
    const devhost = await devhostWith(["--import-folder", chosen]);
    const { page, consoleErrors } = await dataTab(devhost);
    const counts = async () =>
      page.evaluate(async () => {
        const bridge = window.__HOST_BRIDGE__!;
        await bridge.invoke("plugin:sql|load", { db: "sqlite:app.db" });
        return bridge.invoke("plugin:sql|select", {
          db: "sqlite:app.db",
          query: "SELECT (SELECT count(*) FROM note) AS notes, (SELECT count(*) FROM folders) AS folders",
          values: [],
        });
      });

    await page.getByRole("button", { name: "Import notes…" }).click();
    const progress = page.locator("[data-progress]");
    await progress.waitFor();
    expect(await progress.textContent()).toMatch(/^(Looking through the folder\. Files found: [\d,]+|Importing files: [\d,]+ of 4,000|Building the search index…)$/);
    await page.getByRole("button", { name: "Cancel" }).click();
    const stopped = page.locator("[data-data-outcome=stopped]");
    await stopped.waitFor();
    expect(await stopped.textContent()).toBe("Import cancelled. Nothing was added.");
    expect(await counts()).toEqual([{ notes: 0, folders: 0 }]);

    await page.getByRole("button", { name: "Import notes…" }).click();
    await page.locator("[data-data-outcome=imported]").waitFor({ timeout: 60_000 });
    expect(await page.locator("[data-data-outcome=imported] dd").first().textContent()).toBe("4000");

    // Back home, the library holds the tree: nested folders named by path
    // with their parents, and each note's own extension.
    await page.goto(devhost.origin);
    await page.locator("section[aria-label='Folders'][aria-busy='false']").waitFor();
    const tree = (await page.evaluate(async () => {
      const bridge = window.__HOST_BRIDGE__!;
      await bridge.invoke("plugin:sql|load", { db: "sqlite:app.db" });
      return bridge.invoke("plugin:sql|select", {
        db: "sqlite:app.db",
        query:
          "SELECT f.name, p.name AS parent, (SELECT count(*) FROM note n WHERE n.folder_id = f.id) AS notes, " +
          "(SELECT group_concat(DISTINCT coalesce(file_extension, '.md')) FROM note n WHERE n.folder_id = f.id) AS extensions " +
          "FROM folders f LEFT JOIN folders p ON p.id = f.parent_id ORDER BY f.name",
        values: [],
      });
    })) as { name: string; parent: string | null; notes: number; extensions: string | null }[];
    const byName = new Map(tree.map((row) => [row.name, row]));
    expect(byName.get("pkg0")).toMatchObject({ parent: null });
    expect(byName.get("pkg0/docs")).toMatchObject({ parent: "pkg0", notes: 0 });
    expect(byName.get("pkg0/docs/deep")).toMatchObject({ parent: "pkg0/docs", notes: 67 });
    expect(byName.get("pkg1/lib1")).toMatchObject({ parent: "pkg1" });
    expect(byName.get("empty")).toMatchObject({ parent: null, notes: 0 });
    expect(byName.has("Collection")).toBe(false);
    expect(tree.reduce((sum, row) => sum + row.notes, 0)).toBe(4000);
    expect(new Set(tree.flatMap((row) => (row.extensions ?? "").split(",").filter(Boolean)))).toEqual(new Set([".md", ".MD"]));
    expect(consoleErrors).toEqual([]);
  });

  it("shows where the library and its backups are kept", async () => {
    const devhost = await devhostWith([]);
    const { page } = await dataTab(devhost);
    await page.locator("[data-library-folder]").waitFor();
    expect(await page.locator("[data-library-folder]").textContent()).toBe(devhost.folders.configDir);
    expect(await page.locator("[data-backup-folder]").textContent()).toBe(path.join(devhost.folders.configDir, "backups"));
  });
});
