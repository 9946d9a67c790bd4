import { createHash } from "node:crypto";
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, readFileSync, renameSync, rmSync, statSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser, newPage } from "../../tests/e2e/support/browser";
import { startDevhost } from "../../tests/e2e/support/devhost";
import { backToThreeMigrations } from "../../tests/e2e/support/old-library";
import { freshUserFolders, type UserFolders } from "../../tests/e2e/support/user-folders";

// The app.db files the library benchmarks start from. Seeding 100,000 notes
// takes minutes, so each library is made once and kept under the temporary
// folder, named after everything it depends on: the seed script, the size
// and the migrations the program under measure recorded.

export interface LibrarySize {
  folders: number;
  notesPerFolder: number;
}

// 10,000 and 100,000 notes.
export const LIBRARY_SIZES: LibrarySize[] = [
  { folders: 1000, notesPerFolder: 10 },
  { folders: 10_000, notesPerFolder: 10 },
];
export const NOTE_BYTES = 2048;
export const noteCount = (size: LibrarySize) => size.folders * size.notesPerFolder;

const seedScript = path.join(path.dirname(fileURLToPath(import.meta.url)), "seed-library.mjs");
export const cacheDir = path.join(os.tmpdir(), "lumra-bench-library");

export const sqlite = (file: string, sql: string) => execFileSync("sqlite3", [file, sql], { encoding: "utf8" }).trim();
export const fileMb = (file: string) => statSync(file).size / 2 ** 20;

// The contents that must survive a migration unchanged, as one line.
export const contentChecksum = (file: string) =>
  sqlite(
    file,
    "SELECT count(*) || ' notes, ' || sum(length(content)) || ' content characters, sha3 ' || " +
      "substr(hex(sha3_query('SELECT id, folder_id, title, content, date_created FROM note ORDER BY id; " +
      "SELECT id, name, date_created, parent_id FROM folders ORDER BY id')), 1, 16) FROM note",
  );

// app.db as the program's first display creates and migrates it, with no
// folder in it yet.
let created: Promise<string> | undefined;
function createdDatabase(): Promise<string> {
  created ??= (async () => {
    const devhost = await startDevhost();
    try {
      const browser = await launchBrowser();
      try {
        const { page } = await newPage(browser);
        await page.goto(devhost.origin);
        await page.locator("section[aria-label='Folders'][aria-busy='false']").waitFor();
      } finally {
        await browser.close();
      }
      await devhost.stop();
      mkdirSync(cacheDir, { recursive: true });
      const file = path.join(cacheDir, "created.db");
      copyFileSync(path.join(devhost.folders.configDir, "app.db"), file);
      return file;
    } finally {
      await devhost.stop();
      devhost.folders.dispose();
    }
  })();
  return created;
}

// Made under another name first: a run stopped half-way leaves nothing
// that looks done.
function cached(file: string, make: (partial: string) => void): string {
  if (existsSync(file)) return file;
  const partial = `${file}.partial`;
  rmSync(partial, { force: true });
  make(partial);
  renameSync(partial, file);
  return file;
}

// The library with every migration of the program under measure: its own
// first display made the schema, the seed script the folders and notes.
export async function seededLibrary(size: LibrarySize): Promise<string> {
  const fresh = await createdDatabase();
  const key = createHash("sha256")
    .update(readFileSync(seedScript))
    .update(JSON.stringify({ ...size, NOTE_BYTES }))
    .update(sqlite(fresh, "SELECT group_concat(version || ':' || hex(checksum)) FROM _lumra_migrations"))
    .digest("hex")
    .slice(0, 12);
  return cached(path.join(cacheDir, `${size.folders}x${size.notesPerFolder}-${key}.db`), (partial) => {
    copyFileSync(fresh, partial);
    seed(partial, size);
  });
}

function seed(partial: string, size: LibrarySize) {
  const started = Date.now();
  execFileSync("bash", [
    "-o",
    "pipefail",
    "-c",
    `"${process.execPath}" "${seedScript}" ${size.folders} ${size.notesPerFolder} ${NOTE_BYTES} | sqlite3 "${partial}"`,
  ]);
  const notes = Number(sqlite(partial, "SELECT count(*) FROM note"));
  if (notes !== noteCount(size)) throw new Error(`seeded ${notes} notes, not ${noteCount(size)}`);
  console.log(`seeded ${notes} notes in ${((Date.now() - started) / 1000).toFixed(0)} s into ${partial}`);
}

// The same library as the program before search had it: three migrations,
// no index on note.folder_id, no search table, nor anything later. The
// later objects go before the notes come in, so that seeding it fills no
// search index.
export async function threeMigrationLibrary(size: LibrarySize): Promise<string> {
  const fresh = await createdDatabase();
  const key = createHash("sha256")
    .update(readFileSync(seedScript))
    .update(backToThreeMigrations)
    .update(JSON.stringify({ ...size, NOTE_BYTES }))
    .update(sqlite(fresh, "SELECT group_concat(version || ':' || hex(checksum)) FROM _lumra_migrations WHERE version <= 3"))
    .digest("hex")
    .slice(0, 12);
  return cached(path.join(cacheDir, `${size.folders}x${size.notesPerFolder}-${key}-v3.db`), (partial) => {
    copyFileSync(fresh, partial);
    sqlite(partial, backToThreeMigrations);
    seed(partial, size);
  });
}

// Fresh per-user folders whose app.db is a copy of `library` (none: the
// program creates an empty one).
export function userFoldersWith(library: string | undefined): UserFolders {
  const folders = freshUserFolders();
  if (library) {
    mkdirSync(folders.configDir, { recursive: true });
    copyFileSync(library, path.join(folders.configDir, "app.db"));
  }
  return folders;
}
