import { DatabaseHandle } from "./database-handle";
import { appDatabaseUrl, noteListWritten, noteStatements, vacuumIfDue } from "./note-store";
import { storedText, withTextIn } from "./stored-text";
import { trashChanged } from "./trash-signal";

export { onTrashChange } from "./trash-signal";

// The Trash: notes deleted by any road land in note_trash under their own id
// by the schema's triggers, their last text being their newest version.
// Restoring puts the note back under that id; deleting an entry (forever)
// lets the schema drop its versions.

type Handle = DatabaseHandle | null | undefined;

export interface TrashEntry {
  note_id: number;
  title: string;
  folder_name: string;
  // SQLite's datetime text, in UTC.
  date_deleted: string;
}

// A folder taken by a deletion, as it was, so that Undo can put it back
// under its own id and in its place among the others.
export interface DeletedFolder {
  id: number;
  name: string;
  parent_id: number | null;
  date_created: string;
}

// What one deletion moved to the Trash, for its Undo.
export interface Deletion {
  folders: DeletedFolder[];
  noteIds: number[];
}

// The newest version of a note is its last text; it always keeps plain
// content, whatever compaction did to the older ones.
const newestText = "(SELECT v.content FROM note_version AS v WHERE v.note_id = t.note_id ORDER BY v.id DESC LIMIT 1)";

// Each statement of the Trash, written here once; the units' fake database
// answers exactly these.
export const trashStatements = {
  countTrash: "SELECT count(*) AS count FROM note_trash",
  // Newest first, a page at a time, served backwards by note_trash_by_date
  // (whose entries carry the note id): the first page, then each one after
  // the last entry of the one before.
  selectTrashStart: "SELECT note_id, title, folder_name, date_deleted FROM note_trash ORDER BY date_deleted DESC, note_id DESC LIMIT $1",
  selectTrashAfter:
    "SELECT note_id, title, folder_name, date_deleted FROM note_trash " +
    "WHERE date_deleted <= $1 AND (date_deleted < $1 OR note_id < $2) ORDER BY date_deleted DESC, note_id DESC LIMIT $3",
  // The entry and whether its folder is still there.
  selectTrashEntry:
    "SELECT t.note_id, t.title, t.folder_name, (SELECT id FROM folders WHERE id = t.folder_id) AS folder_id " +
    "FROM note_trash AS t WHERE t.note_id = $1",
  selectFoldersNamed: "SELECT id, name FROM folders WHERE name IN (SELECT value FROM json_each($1))",
  // One transaction: the note is back (under its own id, with a suffix on
  // its title when its folder already has one of that title) and its entry
  // gone, or nothing happened. The entry goes only once the note is in, so
  // that its versions stay.
  restoreNote:
    "BEGIN IMMEDIATE; " +
    "INSERT INTO note (id, title, content, date_created, folder_id, file_extension, change_reason) " +
    "SELECT t.note_id, CASE WHEN EXISTS (SELECT 1 FROM note WHERE folder_id = $2 AND title = t.title) THEN t.title || $3 ELSE t.title END, " +
    `${newestText}, t.date_created, $2, t.file_extension, 'restored' FROM note_trash AS t WHERE t.note_id = $1; ` +
    "DELETE FROM note_trash WHERE note_id = $1 AND EXISTS (SELECT 1 FROM note WHERE id = $1); " +
    "COMMIT",
  // The folders of a subtree, read before it is deleted.
  selectSubtree:
    "WITH RECURSIVE sub(id) AS (SELECT id FROM folders WHERE id = $1 " +
    "UNION SELECT f.id FROM folders AS f JOIN sub ON f.parent_id = sub.id) " +
    "SELECT id, name, parent_id, date_created FROM folders WHERE id IN (SELECT id FROM sub)",
  selectNotesOfFolders: "SELECT id FROM note WHERE folder_id IN (SELECT value FROM json_each($1))",
  // Undo of a folder's deletion, all or nothing: its folders under their own
  // ids (parents first), then its notes into them as they were.
  restoreDeletion:
    "BEGIN IMMEDIATE; " +
    "INSERT INTO folders (id, name, parent_id, date_created) " +
    "SELECT json_extract(value, '$.id'), json_extract(value, '$.name'), json_extract(value, '$.parent_id'), json_extract(value, '$.date_created') " +
    "FROM json_each($1) ORDER BY key; " +
    "INSERT INTO note (id, title, content, date_created, folder_id, file_extension, change_reason) " +
    `SELECT t.note_id, t.title, ${newestText}, t.date_created, t.folder_id, t.file_extension, 'restored' ` +
    "FROM note_trash AS t WHERE t.note_id IN (SELECT value FROM json_each($2)); " +
    "DELETE FROM note_trash WHERE note_id IN (SELECT value FROM json_each($2)) AND note_id IN (SELECT id FROM note); " +
    "COMMIT",
  deleteForever: "DELETE FROM note_trash WHERE note_id = $1",
  emptyTrash: "DELETE FROM note_trash",
  // Undo of an import: exactly the notes it made go to the Trash. Their ids
  // are one range (the import's one transaction takes them in turn), moved
  // a part at a time so each statement stays well inside the time budget.
  trashNoteRange: "DELETE FROM note WHERE id BETWEEN $1 AND $2",
} as const;
const sql = trashStatements;

function opened(handle: Handle): DatabaseHandle {
  if (!handle) throw new Error("the database is not open");
  return handle;
}

export async function countTrash(handle: Handle): Promise<number> {
  const rows = await opened(handle).select<{ count: number }>(sql.countTrash);
  return rows[0]?.count ?? 0;
}

// The entries after `last` (from the newest when there is none), at most
// `limit` of them. Reading ten thousand at once takes a third of a second
// or more, so the view reads a page first and the rest behind it.
export async function readTrashPage(handle: Handle, last: TrashEntry | null, limit: number): Promise<TrashEntry[]> {
  const rows = last
    ? await opened(handle).select<TrashEntry>(sql.selectTrashAfter, [last.date_deleted, last.note_id, limit])
    : await opened(handle).select<TrashEntry>(sql.selectTrashStart, [limit]);
  return withTextIn(withTextIn(rows, "title"), "folder_name");
}

// Every entry, newest first.
export async function listTrash(handle: Handle, pageSize = 2000): Promise<TrashEntry[]> {
  const entries: TrashEntry[] = [];
  for (;;) {
    const page = await readTrashPage(handle, entries.at(-1) ?? null, pageSize);
    entries.push(...page);
    if (page.length < pageSize) return entries;
  }
}

// The folder path `name` stands for, made where parts of it are gone: each
// missing part inside the one above it, as the panel makes nested folders.
// An empty name (the folder was unknown) means `fallbackFolder` at the top.
async function folderForPath(handle: DatabaseHandle, name: string, fallbackFolder: string): Promise<number> {
  const parts = (name || fallbackFolder).split("/");
  const paths = parts.map((_, index) => parts.slice(0, index + 1).join("/"));
  const found = await handle.select<{ id: number; name: string }>(sql.selectFoldersNamed, [JSON.stringify(paths)]);
  const ids = new Map(found.map((row) => [row.name, row.id]));
  let parent: number | null = null;
  for (const path of paths) {
    let id = ids.get(path);
    if (id === undefined) {
      const made: { lastInsertId: number } =
        parent === null
          ? await handle.execute(noteStatements.insertFolder, [path])
          : await handle.execute(noteStatements.insertChildFolder, [path, parent]);
      id = made.lastInsertId;
    }
    parent = id;
  }
  return parent!;
}

export interface RestoreTexts {
  // Appended to the title when the folder already holds a note of that title.
  clashSuffix: string;
  // The folder a note whose folder is unknown goes to.
  fallbackFolder: string;
}

// Puts a note from the Trash back: into its folder when that is still there,
// else into its folder's path made again. False when it is no longer in the
// Trash.
export async function restoreNote(handle: Handle, noteId: number, texts: RestoreTexts): Promise<boolean> {
  const database = opened(handle);
  const [entry] = await database.select<{ note_id: number; folder_name: unknown; folder_id: number | null }>(sql.selectTrashEntry, [noteId]);
  if (!entry) return false;
  const folderId = entry.folder_id ?? (await folderForPath(database, storedText(entry.folder_name) ?? "", texts.fallbackFolder));
  const { rowsAffected } = await database.execute(sql.restoreNote, [noteId, folderId, texts.clashSuffix]);
  noteListWritten();
  trashChanged();
  return rowsAffected > 0;
}

// What deleting the folder will take, read just before it goes.
export async function readDeletion(handle: Handle, folderId: number): Promise<Deletion> {
  const database = opened(handle);
  const folders = await database.select<DeletedFolder>(sql.selectSubtree, [folderId]);
  const notes = await database.select<{ id: number }>(sql.selectNotesOfFolders, [JSON.stringify(folders.map((folder) => folder.id))]);
  return { folders: parentsFirst(folders), noteIds: notes.map((note) => note.id) };
}

function parentsFirst(folders: DeletedFolder[]): DeletedFolder[] {
  const ids = new Set(folders.map((folder) => folder.id));
  const placed = new Set<number>();
  const ordered: DeletedFolder[] = [];
  let waiting = folders;
  while (waiting.length) {
    const ready = waiting.filter((folder) => folder.parent_id === null || !ids.has(folder.parent_id) || placed.has(folder.parent_id));
    // A cycle among the parent links: the rest in any order.
    const next = ready.length ? ready : waiting;
    for (const folder of next) placed.add(folder.id);
    ordered.push(...next);
    waiting = waiting.filter((folder) => !placed.has(folder.id));
  }
  return ordered;
}

// Undo of a deletion: the folders under their own ids with the notes in
// them. When that cannot be (a folder of the same name was made since, say),
// each note is restored on its own, into the folder of its path.
export async function undoDeletion(handle: Handle, deletion: Deletion, texts: RestoreTexts): Promise<void> {
  const database = opened(handle);
  if (deletion.folders.length > 0) {
    try {
      await database.execute(sql.restoreDeletion, [JSON.stringify(deletion.folders), JSON.stringify(deletion.noteIds)]);
      noteListWritten();
      trashChanged();
      return;
    } catch (error) {
      console.error("Failed to restore the folder as it was; restoring its notes one by one:", error);
    }
  }
  for (const noteId of deletion.noteIds) await restoreNote(database, noteId, texts);
}

export async function deleteForever(handle: Handle, noteId: number): Promise<void> {
  await opened(handle).execute(sql.deleteForever, [noteId]);
  trashChanged();
  await vacuumIfDue(handle, "notes");
}

export async function emptyTrash(handle: Handle): Promise<void> {
  const { rowsAffected } = await opened(handle).execute(sql.emptyTrash);
  trashChanged();
  if (rowsAffected > 0) await vacuumIfDue(handle, "notes", rowsAffected);
}

// The notes an import made, ids `first` to `last`, go to the Trash: its Undo.
export async function trashImported(handle: Handle, first: number, last: number, part = 2000): Promise<number> {
  const database = opened(handle);
  let moved = 0;
  try {
    for (let from = first; from <= last; from += part) {
      const { rowsAffected } = await database.execute(sql.trashNoteRange, [from, Math.min(from + part - 1, last)]);
      moved += rowsAffected;
    }
  } finally {
    noteListWritten();
    trashChanged();
  }
  return moved;
}

// The library as the Trash view reads it, on its own.
export function openLibrary(): Promise<DatabaseHandle> {
  return DatabaseHandle.load(appDatabaseUrl);
}
