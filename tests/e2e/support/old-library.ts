import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync } from "node:fs";
import path from "node:path";
import type { Browser } from "playwright-core";
import { newPage } from "./browser";
import { startDevhost } from "./devhost";
import { freshUserFolders, type UserFolders } from "./user-folders";

// app.db as the program before search left it (its first three migrations),
// made from a file this program created: everything the later migrations
// add is taken out again, in the reverse order.

const sqlite = (file: string, sql: string) => execFileSync("sqlite3", [file, sql], { encoding: "utf8" }).trim();

// The later migrations' objects, the search table's triggers among them
// (dropping the table leaves its triggers on note behind).
export const backToThreeMigrations = [
  "DROP TRIGGER IF EXISTS sync_out_after_folder_update;",
  "DROP TRIGGER IF EXISTS sync_out_after_note_delete;",
  "DROP TRIGGER IF EXISTS sync_out_after_note_update;",
  "DROP TRIGGER IF EXISTS sync_out_after_note_insert;",
  "DROP TABLE IF EXISTS sync_conflict;",
  "DROP TABLE IF EXISTS sync_file;",
  "DROP TABLE IF EXISTS sync_outbox;",
  "DROP TABLE IF EXISTS sync_setting;",
  "DROP TRIGGER IF EXISTS note_uid_after_trash_delete;",
  "DROP TRIGGER IF EXISTS note_uid_after_insert;",
  "DROP TABLE IF EXISTS note_uid;",
  "DROP TRIGGER IF EXISTS note_created_after_insert;",
  // The triggers that read the waiting ids go before their table.
  "DROP TRIGGER IF EXISTS note_trash_after_delete;",
  "DROP TRIGGER IF EXISTS note_search_after_insert;",
  "DROP TRIGGER IF EXISTS note_search_after_delete;",
  "DROP TRIGGER IF EXISTS note_search_forget_insert;",
  "DROP VIEW IF EXISTS note_search_forget;",
  "DROP TABLE IF EXISTS note_search_stale;",
  "DROP TRIGGER IF EXISTS folder_notes_to_trash;",
  "DROP TRIGGER IF EXISTS note_version_before_delete;",
  "DROP TRIGGER IF EXISTS note_version_after_update;",
  "DROP TABLE IF EXISTS note_trash;",
  "DROP TABLE IF EXISTS history_setting;",
  "DROP TABLE IF EXISTS note_version;",
  "ALTER TABLE note DROP COLUMN change_count;",
  "ALTER TABLE note DROP COLUMN change_reason;",
  "DROP INDEX IF EXISTS note_with_file_extension;",
  "DROP TRIGGER IF EXISTS note_search_after_insert;",
  "DROP TRIGGER IF EXISTS note_search_after_delete;",
  "DROP TRIGGER IF EXISTS note_search_after_update;",
  "DROP TABLE IF EXISTS note_search_deferred;",
  "DROP INDEX IF EXISTS note_by_title;",
  "DROP INDEX IF EXISTS folder_by_parent;",
  "ALTER TABLE note DROP COLUMN file_extension;",
  "DROP TRIGGER IF EXISTS note_import_insert;",
  "DROP VIEW IF EXISTS note_import;",
  "DROP TRIGGER IF EXISTS note_draft_after_save;",
  "DROP TABLE IF EXISTS note_draft;",
  "DROP TABLE IF EXISTS note_search;",
  "DROP INDEX IF EXISTS note_by_folder;",
  "DELETE FROM _lumra_migrations WHERE version > 3;",
  "VACUUM;",
].join("\n");

// app.db as this program creates it on a first load, with nothing in it.
export async function createdDatabase(browser: Browser, file: string): Promise<void> {
  const devhost = await startDevhost(freshUserFolders());
  try {
    const { context, page } = await newPage(browser);
    await page.goto(devhost.origin);
    await page.locator("section[aria-label='Folders'][aria-busy='false']").waitFor();
    await context.close();
    await devhost.stop();
    copyFileSync(path.join(devhost.folders.configDir, "app.db"), file);
  } finally {
    await devhost.stop();
    devhost.folders.dispose();
  }
}

// Fresh per-user folders whose app.db is at the third migration and holds
// `notes` notes of about `bytes` bytes over `folders` folders, "Folder 1"…;
// the note numbered n holds the word "wordNx".
export async function threeMigrationFolders(
  browser: Browser,
  { folders, notes, bytes }: { folders: number; notes: number; bytes: number },
): Promise<UserFolders> {
  const user = freshUserFolders();
  mkdirSync(user.configDir, { recursive: true });
  const file = path.join(user.configDir, "app.db");
  await createdDatabase(browser, file);
  sqlite(file, backToThreeMigrations);
  sqlite(
    file,
    `BEGIN;
     WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${folders})
       INSERT INTO folders (name, date_created) SELECT 'Folder ' || i, '2024-05-01 09:00:00' FROM n;
     WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${notes})
       INSERT INTO note (title, content, date_created, folder_id)
       SELECT 'Note ' || i, '# Note ' || i || char(10) || 'word' || i || 'x ' || hex(randomblob(${Math.ceil(bytes / 2)})),
              '2024-05-01 09:00:00', (i - 1) % ${folders} + 1 FROM n;
     COMMIT;`,
  );
  return user;
}
