import { invokeCommand } from "./bridge";
import { DatabaseHandle } from "./database-handle";
import { appDatabaseUrl } from "./note-store";

// Export and import of the whole library as Markdown files. The page reads
// and writes the notes; the host asks the user for a folder with the
// system's chooser and reads or writes the files there. No path passes
// from the page to the host.

export interface ExportSummary {
  cancelled?: boolean;
  folder: string;
  folders: number;
  notes: number;
}

export type SkipReason = "link" | "too-large" | "not-text" | "unreadable";

export interface SkippedFile {
  path: string;
  reason: SkipReason;
}

export interface ImportSummary {
  cancelled?: boolean;
  folders: number;
  notes: number;
  skipped: SkippedFile[];
}

interface FolderFiles {
  name: string;
  notes: { title: string; content: string; created: number }[];
}

interface ImportPlan {
  cancelled?: boolean;
  folders: FolderFiles[];
  skipped: SkippedFile[];
}

const sql = {
  selectFolders: "SELECT id, name FROM folders ORDER BY date_created ASC, id ASC",
  // In pages, so that no one answer has to hold the whole library.
  selectNotePage:
    "SELECT id, folder_id, title, content, CAST(strftime('%s', date_created) AS INTEGER) AS created FROM note " +
    "WHERE id > $1 ORDER BY id LIMIT $2",
  countNotes: "SELECT count(*) AS count FROM note",
  // One statement, so one transaction: every note arrives or none does.
  // The view's trigger files each note in the folder of its name, made when
  // missing, and skips a note that is already there with the same text.
  importNotes:
    "INSERT INTO note_import (folder, title, content, created) " +
    "SELECT json_extract(value, '$.folder'), json_extract(value, '$.title'), json_extract(value, '$.content'), " +
    "json_extract(value, '$.created') FROM json_each($1)",
};

const notePage = 500;

// `title` names the chooser, in the user's language.
export async function exportLibrary(title: string): Promise<ExportSummary> {
  const handle = await DatabaseHandle.load(appDatabaseUrl);
  const folders = await handle.select<{ id: number; name: string }>(sql.selectFolders);
  const byId = new Map<number, FolderFiles>(folders.map((folder) => [folder.id, { name: folder.name, notes: [] }]));
  for (let after = 0; ; ) {
    const page = await handle.select<{ id: number; folder_id: number; title: string; content: string; created: number | null }>(
      sql.selectNotePage,
      [after, notePage],
    );
    for (const note of page) {
      byId.get(note.folder_id)?.notes.push({ title: note.title, content: note.content, created: note.created ?? 0 });
    }
    if (page.length < notePage) break;
    after = page[page.length - 1].id;
  }
  return invokeCommand<ExportSummary>("plugin:library|export", { folders: [...byId.values()], title });
}

export async function importLibrary(title: string): Promise<ImportSummary> {
  const plan = await invokeCommand<ImportPlan>("plugin:library|import", { title });
  const handle = await DatabaseHandle.load(appDatabaseUrl);
  if (plan.cancelled) return { cancelled: true, folders: 0, notes: 0, skipped: [] };
  const rows = plan.folders.flatMap((folder) => folder.notes.map((note) => ({ folder: folder.name, ...note })));
  const count = async () => (await handle.select<{ count: number }>(sql.countNotes))[0]?.count ?? 0;
  const before = await count();
  if (rows.length) await handle.execute(sql.importNotes, [JSON.stringify(rows)]);
  return { folders: plan.folders.length, notes: (await count()) - before, skipped: plan.skipped };
}

export interface LibraryLocations {
  library: string;
  backups: string;
}

export function libraryLocations(): Promise<LibraryLocations> {
  return invokeCommand<LibraryLocations>("plugin:library|locations");
}
