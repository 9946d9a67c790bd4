import { DatabaseHandle } from "./database-handle";
import { withWorkProgress, type WorkProgress } from "./work-progress";
import { childFolderName, descendantIds, foldersById, leafName } from "./folder-paths";
import { flushDrafts, forgetPendingDraft, inTurn, readDraftIds, writesLanded } from "./note-drafts";
import type { ExpandedFolders, Folder, Note, NoteSummary, NotesByFolder } from "./records";
import { storedText, withTextIn } from "./stored-text";
import { trashChanged } from "./trash-signal";

// Every read and write of folders and notes. Operations write the database
// first and only then hand the new state to the panel through its callbacks.

type Setter<T> = (value: T) => void;
type Update<T> = (update: (latest: T) => T) => void;
type Handle = DatabaseHandle | null | undefined;

export const appDatabaseUrl = "sqlite:app.db";

// Puts folder $1 under $2 (NULL: the top) as $3, and renames everything
// below it by the same prefix, in one statement and so all or nothing. The
// names are read from the database, not from the panel's copy; a target
// inside the folder itself, or one that is gone, changes no row.
export const moveFolderStatement =
  "WITH RECURSIVE sub(id) AS (SELECT id FROM folders WHERE id = $1 " +
    "UNION SELECT f.id FROM folders AS f JOIN sub ON f.parent_id = sub.id), " +
    "moved(old, new) AS (SELECT name, CASE WHEN $2 IS NULL THEN $3 " +
    "ELSE (SELECT name FROM folders WHERE id = $2) || '/' || $3 END FROM folders WHERE id = $1) " +
    "UPDATE folders SET " +
    "name = CASE WHEN id = $1 THEN (SELECT new FROM moved) " +
    "WHEN substr(name, 1, length((SELECT old FROM moved)) + 1) = (SELECT old FROM moved) || '/' " +
    "THEN (SELECT new FROM moved) || substr(name, length((SELECT old FROM moved)) + 1) ELSE name END, " +
    "parent_id = CASE WHEN id = $1 THEN $2 ELSE parent_id END " +
    "WHERE id IN (SELECT id FROM sub) AND ($2 IS NULL OR ($2 NOT IN (SELECT id FROM sub) AND EXISTS (SELECT 1 FROM folders WHERE id = $2)))";

// The note store's statements, each written here once; the units' fake
// database (ui/testing/) answers exactly these.
export const noteStatements = {
  selectFolders: "SELECT id, name, parent_id FROM folders ORDER BY date_created ASC",
  // Both reads are served by the note_by_folder index alone; the text of a
  // note is read only when it is opened. The few notes that keep a file
  // extension of their own are read from an index of just those: the
  // extension in the list would visit every row of the note table.
  selectNoteList: "SELECT id, title, folder_id FROM note ORDER BY folder_id, date_created ASC",
  selectFileExtensions: "SELECT id, file_extension FROM note WHERE file_extension IS NOT NULL",
  selectNotesOfFolder: "SELECT id, title, folder_id FROM note WHERE folder_id = $1 ORDER BY date_created ASC",
  selectNote:
    "SELECT n.id, n.title, n.content, n.folder_id, d.content AS draft FROM note AS n " +
    "LEFT JOIN note_draft AS d ON d.note_id = n.id WHERE n.id = $1",
  selectFolderName: "SELECT name FROM folders WHERE name = $1",
  insertFolder: "INSERT INTO folders (name, date_created) VALUES ($1, datetime('now'))",
  insertChildFolder: "INSERT INTO folders (name, parent_id, date_created) VALUES ($1, $2, datetime('now'))",
  selectFolderByName: "SELECT id, name FROM folders WHERE name = $1",
  deleteNotesOfFolder: "DELETE FROM note WHERE folder_id = $1",
  deleteFolder: "DELETE FROM folders WHERE id = $1",
  insertNote: "INSERT INTO note (title, content, date_created, folder_id) VALUES ($1, $2, datetime('now'), $3)",
  // A save labels the new text as the user's own (see note_version).
  updateContent: "UPDATE note SET content = $1 WHERE id = $2",
  updateTitle: "UPDATE note SET title = $1 WHERE id = $2",
  deleteNote: "DELETE FROM note WHERE id = $1",
  moveFolder: moveFolderStatement,
  moveNote: "UPDATE note SET folder_id = $1 WHERE id = $2 AND EXISTS (SELECT 1 FROM folders WHERE id = $1)",
  vacuum: "VACUUM",
} as const;
const sql = noteStatements;

// A change the note store turns down, named by the translation key of its
// message; the panel says it in the user's language.
export class Refusal extends Error {
  constructor(readonly messageKey: RefusalKey) {
    super(messageKey);
  }
}
export type RefusalKey =
  | "panel.folderIntoItself"
  | "panel.folderNameTaken"
  | "panel.slashInFolderName"
  | "panel.moveFailed"
  | "panel.createNoteFailed";

const isNameClash = (error: unknown) => /UNIQUE constraint failed: folders\.name|\(code: 2067\)/.test(String(error));

// What is wrong with `leaf` as the last part of a nested folder's name, if
// anything: the slash separates the parts of the path.
export function nestedLeafProblem(leaf: string): RefusalKey | null {
  return leaf.includes("/") ? "panel.slashInFolderName" : null;
}

// Permanent deletions (from the Trash) counted since the page loaded or the
// last VACUUM that succeeded; a deletion into the Trash frees no space.
export const deletionCounts = { notes: 0, folders: 0 };
export const vacuumThresholds = { NOTES: 10, FOLDERS: 4 } as const;

function opened(handle: Handle): DatabaseHandle {
  if (!handle) throw new Error("the database is not open");
  return handle;
}

// Names and titles are read as text whatever another program stored in them.
async function readFolders(handle: DatabaseHandle): Promise<Folder[]> {
  return withTextIn((await handle.select<Folder>(sql.selectFolders)) ?? [], "name");
}

async function readNotesOfFolder(handle: DatabaseHandle, folderId: number): Promise<NoteSummary[]> {
  return withTextIn((await handle.select<NoteSummary>(sql.selectNotesOfFolder, [folderId])) ?? [], "title");
}

// Every folder's notes, from one read; every listed folder gets an entry.
function notesByFolderOf(folders: Folder[], rows: NoteSummary[] | null | undefined): NotesByFolder {
  const notes: NotesByFolder = {};
  for (const folder of folders) notes[folder.id] = [];
  for (const note of withTextIn(rows ?? [], "title")) (notes[note.folder_id] ??= []).push(note);
  return notes;
}

// Every note as the panel lists it; both reads are sent at once.
async function readNoteList(handle: DatabaseHandle): Promise<NoteSummary[]> {
  const extensionsRead = handle.select<{ id: number; file_extension: unknown }>(sql.selectFileExtensions);
  extensionsRead.catch(() => undefined);
  const notes = (await handle.select<NoteSummary>(sql.selectNoteList)) ?? [];
  const extensions = (await extensionsRead) ?? [];
  if (extensions.length === 0) return notes;
  const byId = new Map(extensions.map((row) => [row.id, storedText(row.file_extension)]));
  for (const note of notes) {
    const extension = byId.get(note.id);
    if (extension != null) note.file_extension = extension;
  }
  return notes;
}

async function readNotesByFolder(handle: DatabaseHandle, folders: Folder[]): Promise<NotesByFolder> {
  return notesByFolderOf(folders, await readNoteList(handle));
}

// The folders and every folder's notes as they are now, after a change
// made elsewhere (an Undo brought notes back).
export async function readLibrary(handle: Handle): Promise<{ folders: Folder[]; notesByFolder: NotesByFolder }> {
  const folders = await readFolders(opened(handle));
  return { folders, notesByFolder: await readNotesByFolder(opened(handle), folders) };
}

// After a change that failed half-way the database may hold something the
// panel does not show (or the other way round): read it again. A failure
// here is only logged; the caller reports its own.
async function rereadAfterFailure(read: () => Promise<void>) {
  try {
    await read();
  } catch (error) {
    console.error("Failed to re-read the database:", error);
  }
}

// The first list that holds the note gets a copy of it with the change.
function replaceNote(notes: NotesByFolder, noteId: number, change: Partial<NoteSummary>): NotesByFolder {
  for (const key of Object.keys(notes)) {
    const folderId = Number(key);
    const list = notes[folderId];
    if (!list.some((note) => note.id === noteId)) continue;
    return { ...notes, [folderId]: list.map((note) => (note.id === noteId ? { ...note, ...change } : note)) };
  }
  return notes;
}

// Counts the writes that changed which notes the panel lists, or their
// titles or folders, once each has settled. The whole list is read at load
// while the panel is already in use; one read that crossed such a write
// may miss it, and is made again.
let noteListWrites = 0;
export function noteListWritten() {
  noteListWrites += 1;
}

// Every note as the panel lists it, as the database holds it once no write
// of the list landed while it was read.
async function readSettledNoteList(handle: DatabaseHandle): Promise<NoteSummary[]> {
  for (;;) {
    const writes = noteListWrites;
    const notes = await readNoteList(handle);
    if (writes === noteListWrites) return notes;
  }
}

// The notes of one folder, for a folder opened before the whole list is
// in; a folder that has its notes by then keeps them.
export async function readFolderNotes(handle: DatabaseHandle, folderId: number, updateNotesByFolder: Update<NotesByFolder>): Promise<void> {
  const writes = noteListWrites;
  try {
    const notes = await readNotesOfFolder(handle, folderId);
    // A write that landed meanwhile answers the folder with its own read.
    if (writes !== noteListWrites) return;
    updateNotesByFolder((latest) => (latest[folderId] ? latest : { ...latest, [folderId]: notes }));
  } catch (error) {
    console.error("Failed to read the notes of a folder:", error);
  }
}

// The folders first, and with them the handle: the panel is in use from
// then on. The whole note list follows (at 100,000 notes it is most of the
// load), then `setNotesLoaded(true)`: until then what counts every note
// (an empty folder's text, the notes a deletion takes, the Go to note box)
// waits for it. Resolves once all is in.
export async function loadAll(callbacks: {
  setFolderList: Setter<Folder[]>;
  setNotesByFolder: Setter<NotesByFolder>;
  setHandle: Setter<DatabaseHandle>;
  setDraftIds: Setter<ReadonlySet<number>>;
  setNotesLoaded?: Setter<boolean>;
  // Settles once the folders are drawn: the note list is asked for then, so
  // that reading and sending every note does not compete with that drawing.
  foldersShown?: () => Promise<void>;
  // How far the migrations of a library made by an older version are,
  // while the load waits for them.
  onProgress?: (progress: WorkProgress) => void;
}): Promise<DatabaseHandle | null> {
  let handle: DatabaseHandle;
  let folders: Folder[];
  let draftsRead: Promise<ReadonlySet<number>>;
  try {
    const load = () => DatabaseHandle.load(appDatabaseUrl);
    handle = await (callbacks.onProgress ? withWorkProgress(appDatabaseUrl, load, callbacks.onProgress) : load());
    const foldersRead = readFolders(handle);
    draftsRead = readDraftIds(handle);
    draftsRead.catch(() => undefined);
    const read = await foldersRead;
    folders = Array.isArray(read) ? read : [];
  } catch (error) {
    console.error("Failed to initialize database:", error);
    return null;
  }
  callbacks.setFolderList(folders);
  callbacks.setHandle(handle);
  try {
    await callbacks.foldersShown?.();
    callbacks.setNotesByFolder(notesByFolderOf(folders, await readSettledNoteList(handle)));
    callbacks.setNotesLoaded?.(true);
  } catch (error) {
    // The panel stays in use: a folder opened reads its own notes.
    console.error("Failed to read the note list:", error);
  }
  // Only the marks in the panel depend on it; the drafts themselves are
  // read with their notes.
  try {
    callbacks.setDraftIds(await draftsRead);
  } catch (error) {
    console.error("Failed to read the notes with drafts:", error);
  }
  return handle;
}

// Inside `parent` when one is given: `name` is then the new folder's last
// part, checked by the caller with nestedLeafProblem.
export async function createFolder(input: {
  name: string;
  parent?: Folder | null;
  folderList: Folder[];
  handle: Handle;
  setName: Setter<string>;
  setDialogOpen: Setter<boolean>;
  setFolderList: Setter<Folder[]>;
  setError: Setter<string>;
}): Promise<void> {
  const typed = input.name.trim();
  if (!typed) {
    input.setError("Folder name cannot be empty");
    return;
  }
  const parent = input.parent ?? null;
  const name = childFolderName(parent, typed);
  let inserted = false;
  try {
    const handle = opened(input.handle);
    const existing = await handle.select(sql.selectFolderName, [name]);
    if (existing.length > 0) {
      input.setError("A folder with this name already exists");
      return;
    }
    console.info("Inserting folder...");
    if (parent) await handle.execute(sql.insertChildFolder, [name, parent.id]);
    else await handle.execute(sql.insertFolder, [name]);
    inserted = true;
    console.info("Fetching new folder...");
    const rows = await handle.select<Folder>(sql.selectFolderByName, [name]);
    console.info("New folder:", rows);
    if (rows.length === 0) throw new Error(`folder "${name}" was not found after inserting it`);
    input.setFolderList([...input.folderList, { ...rows[0], parent_id: parent?.id ?? null }]);
    input.setName("");
    input.setError("");
    input.setDialogOpen(false);
    console.info("Folder created successfully");
  } catch (error) {
    console.error("Failed to insert folder:", error);
    // The folder may be in the database although the read-back failed.
    if (inserted) {
      await rereadAfterFailure(async () => {
        input.setFolderList(await readFolders(opened(input.handle)));
      });
    }
    input.setError("Database error: could not add folder");
  }
}

export async function deleteFolder(input: {
  folderId: number;
  folderList: Folder[];
  notesByFolder: NotesByFolder;
  activeNote: Note | null;
  handle: Handle;
  setFolderList: Setter<Folder[]>;
  // From the latest lists: the whole list may land while this runs.
  updateNotesByFolder: Update<NotesByFolder>;
  setOpenFolderMenu: Setter<number | null>;
  setActiveNote: Setter<Note | null>;
}): Promise<void> {
  const { folderId, activeNote } = input;
  let notesDeleted = false;
  try {
    const handle = opened(input.handle);
    await handle.execute(sql.deleteNotesOfFolder, [folderId]).finally(noteListWritten);
    notesDeleted = true;
    await handle.execute(sql.deleteFolder, [folderId]).finally(noteListWritten);
  } catch (error) {
    console.error("Failed to delete folder:", error);
    // The notes may be gone while the folder stays: show what is left.
    if (notesDeleted) {
      await rereadAfterFailure(async () => {
        const handle = opened(input.handle);
        const folders = await readFolders(handle);
        const notes = await readNotesByFolder(handle, folders);
        input.setFolderList(folders);
        input.updateNotesByFolder(() => notes);
        const stillThere = Object.values(notes).some((list) => list.some((note) => note.id === activeNote?.id));
        if (activeNote && !stillThere) input.setActiveNote(null);
      });
    }
    throw new Error("Failed to delete folder");
  }
  // The schema's cascades took the folders below it, and their notes.
  const gone = descendantIds(folderId, input.folderList);
  input.setFolderList(input.folderList.filter((folder) => !gone.has(folder.id)));
  input.updateNotesByFolder((latest) => {
    const remaining: NotesByFolder = {};
    for (const [key, notes] of Object.entries(latest)) if (!gone.has(Number(key))) remaining[Number(key)] = notes;
    return remaining;
  });
  // Where the panel's lists do not know the open note, its own folder tells.
  const listed = activeNote ? Object.entries(input.notesByFolder).find(([, notes]) => notes.some((note) => note.id === activeNote.id)) : undefined;
  const activeGone = activeNote !== null && gone.has(listed ? Number(listed[0]) : activeNote.folder_id);
  if (activeGone) input.setActiveNote(null);
  input.setOpenFolderMenu(null);
  trashChanged();
}

export async function createNote(input: {
  title: string;
  folderId: number;
  handle: Handle;
  setTitle: Setter<string>;
  setDialogOpen: Setter<boolean>;
  setError: Setter<string>;
  updateNotesByFolder: Update<NotesByFolder>;
  updateExpandedFolders: Update<ExpandedFolders>;
}): Promise<void> {
  const title = input.title.trim();
  if (!title) {
    input.setError("Note name cannot be empty");
    return;
  }
  const showFolder = (rows: NoteSummary[]) => {
    input.updateNotesByFolder((latest) => ({ ...latest, [input.folderId]: rows ?? [] }));
    input.updateExpandedFolders((latest) => ({ ...latest, [input.folderId]: true }));
  };
  let inserted = false;
  try {
    const handle = opened(input.handle);
    await handle.execute(sql.insertNote, [title, "", input.folderId]).finally(noteListWritten);
    inserted = true;
    showFolder(await readNotesOfFolder(handle, input.folderId));
    input.setTitle("");
    input.setError("");
    input.setDialogOpen(false);
  } catch (error) {
    console.error("Failed to create note:", error);
    // The note may exist although the folder could not be read back; show
    // it, so that trying again does not make a second one unseen.
    if (inserted) await rereadAfterFailure(async () => showFolder(await readNotesOfFolder(opened(input.handle), input.folderId)));
    input.setError("Failed to create note");
  }
}

// One column of one note. The panel's copy changes only when the database
// row did: a note deleted meanwhile stays deleted and nothing is raised.
async function updateNote(
  handle: Handle,
  query: string,
  value: string,
  noteId: number,
  failure: { log: string; raise: string },
): Promise<boolean> {
  try {
    const { rowsAffected } = await opened(handle).execute(query, [value, noteId]);
    return rowsAffected > 0;
  } catch (error) {
    console.error(failure.log, error);
    throw new Error(failure.raise);
  }
}

// The panel holds no text, so there is nothing of it to bring up to date.
// The stored draft goes with the same statement; one still waiting for its
// delay holds the text being saved, or an older one, and is not sent.
export async function saveNoteContent(handle: Handle, noteId: number, content: string): Promise<void> {
  const failure = { log: "Failed to update note:", raise: "Failed to save note" };
  forgetPendingDraft(noteId);
  await inTurn(noteId, () => updateNote(handle, sql.updateContent, content, noteId, failure));
}

// The whole note with its draft, for the editor, once the writes of it on
// their way have landed; none when it no longer exists.
export async function readNote(handle: Handle, noteId: number): Promise<Note | null> {
  await flushDrafts(noteId);
  await writesLanded(noteId);
  try {
    const rows = await opened(handle).select<Record<keyof Note, unknown>>(sql.selectNote, [noteId]);
    return rows?.[0] ? noteOfRow(rows[0]) : null;
  } catch (error) {
    console.error("Failed to open note:", error);
    throw new Error("Failed to open note");
  }
}

// A note's text may be stored as a number (shown as its text), or as no
// text at all (a BLOB, NULL): such a note opens empty and marked, so that
// the editor shows why and never writes over what is stored. A draft that
// is no text is no draft.
function noteOfRow(row: Record<keyof Note, unknown>): Note {
  const content = storedText(row.content);
  const note: Note = {
    id: row.id as number,
    title: storedText(row.title) ?? "",
    content: content ?? "",
    folder_id: row.folder_id as number,
    draft: content === null ? null : storedText(row.draft),
  };
  if (content === null) note.contentNotText = true;
  return note;
}

// A new note with an empty text, for the panel's "New note": it lands in
// its folder's list, the folder opens, and the caller opens the note.
export async function createUntitledNote(input: {
  handle: Handle;
  folderId: number;
  title: string;
  updateNotesByFolder: Update<NotesByFolder>;
  updateExpandedFolders: Update<ExpandedFolders>;
}): Promise<number> {
  const { folderId } = input;
  try {
    const handle = opened(input.handle);
    const { lastInsertId } = await handle.execute(sql.insertNote, [input.title, "", folderId]).finally(noteListWritten);
    const notes = await readNotesOfFolder(handle, folderId);
    input.updateNotesByFolder((latest) => ({ ...latest, [folderId]: notes }));
    input.updateExpandedFolders((latest) => ({ ...latest, [folderId]: true }));
    return lastInsertId;
  } catch (error) {
    console.error("Failed to create note:", error);
    throw new Refusal("panel.createNoteFailed");
  }
}

// Puts a folder under another (null: at the top) and renames everything
// below it in the same statement; answers the folders as they now are. A
// target inside the folder itself, or a name that would clash, is refused
// and changes nothing.
export async function moveFolder(input: { handle: Handle; folderId: number; parentId: number | null; folderList: Folder[] }): Promise<Folder[]> {
  const { folderId, parentId } = input;
  const folder = input.folderList.find((candidate) => candidate.id === folderId);
  if (!folder) throw new Refusal("panel.moveFailed");
  if (parentId !== null && descendantIds(folderId, input.folderList).has(parentId)) throw new Refusal("panel.folderIntoItself");
  if ((folder.parent_id ?? null) === parentId) return input.folderList;
  const leaf = leafName(folder, foldersById(input.folderList));
  let moved: number;
  try {
    ({ rowsAffected: moved } = await opened(input.handle).execute(sql.moveFolder, [folderId, parentId, leaf]));
  } catch (error) {
    console.error("Failed to move folder:", error);
    throw new Refusal(isNameClash(error) ? "panel.folderNameTaken" : "panel.moveFailed");
  }
  // Nothing moved: the database knows better than the panel's copy.
  if (moved === 0) throw new Refusal("panel.folderIntoItself");
  try {
    return await readFolders(opened(input.handle));
  } catch (error) {
    console.error("Failed to re-read the folders:", error);
    throw new Refusal("panel.moveFailed");
  }
}

// Puts a note in another folder, at its place by age there.
export async function moveNote(input: {
  handle: Handle;
  noteId: number;
  fromFolderId: number;
  toFolderId: number;
  updateNotesByFolder: Update<NotesByFolder>;
}): Promise<void> {
  const { noteId, fromFolderId, toFolderId } = input;
  if (fromFolderId === toFolderId) return;
  try {
    const handle = opened(input.handle);
    const { rowsAffected } = await handle.execute(sql.moveNote, [toFolderId, noteId]).finally(noteListWritten);
    if (rowsAffected === 0) throw new Error("the note or the folder is gone");
    const notes = await readNotesOfFolder(handle, toFolderId);
    input.updateNotesByFolder((latest) => ({
      ...latest,
      ...(latest[fromFolderId] && { [fromFolderId]: latest[fromFolderId].filter((note) => note.id !== noteId) }),
      [toFolderId]: notes,
    }));
  } catch (error) {
    console.error("Failed to move note:", error);
    throw new Refusal("panel.moveFailed");
  }
}

export async function renameNote(
  handle: Handle,
  noteId: number,
  title: string,
  updateNotesByFolder: Update<NotesByFolder>,
): Promise<void> {
  const failure = { log: "Failed to rename note:", raise: "Failed to rename note" };
  const renamed = updateNote(handle, sql.updateTitle, title, noteId, failure).finally(noteListWritten);
  if (await renamed) {
    updateNotesByFolder((latest) => replaceNote(latest, noteId, { title }));
  }
}

export async function deleteNote(input: {
  handle: Handle;
  noteId: number;
  folderId: number;
  activeNote: Note | null;
  updateNotesByFolder: Update<NotesByFolder>;
  setActiveNote: Setter<Note | null>;
}): Promise<void> {
  try {
    await opened(input.handle).execute(sql.deleteNote, [input.noteId]).finally(noteListWritten);
  } catch (error) {
    console.error("Failed to delete note:", error);
    throw new Error("Failed to delete note");
  }
  input.updateNotesByFolder((latest) => {
    const list = latest[input.folderId];
    if (!list) return latest;
    return { ...latest, [input.folderId]: list.filter((note) => note.id !== input.noteId) };
  });
  if (input.activeNote?.id === input.noteId) input.setActiveNote(null);
  trashChanged();
}

// VACUUM rewrites the whole file, so it runs only every so many deletions
// (`count` at once when the Trash is emptied). A failure is logged and the
// counters kept, so the next deletion tries again.
export async function vacuumIfDue(handle: Handle, kind: keyof typeof deletionCounts, count = 1): Promise<void> {
  deletionCounts[kind] += count;
  if (deletionCounts.notes < vacuumThresholds.NOTES && deletionCounts.folders < vacuumThresholds.FOLDERS) return;
  try {
    console.info("Running VACUUM due to threshold reached");
    await opened(handle).execute(sql.vacuum);
    console.info("VACUUM completed successfully");
    deletionCounts.notes = 0;
    deletionCounts.folders = 0;
  } catch (error) {
    console.error("Failed to execute VACUUM:", error);
  }
}
