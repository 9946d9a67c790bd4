import { historyStatements } from "../data/history";
import { draftStatements } from "../data/note-drafts";
import { historySettingStatements } from "../data/history-settings";
import { noteStatements } from "../data/note-store";
import { trashStatements } from "../data/trash";
import type { HostEvent } from "../data/host-events";
import { syncStatements } from "../data/sync-folder";
import type { Folder, Note } from "../data/records";

type Values = (string | number | null)[];
interface Call {
  command: string;
  args: { db?: string; query?: string; values?: Values; id?: number };
}

// A row of note_version.
export interface VersionRow {
  id: number;
  note_id: number;
  title: string;
  // Null once background compaction packed it; the host then answers it.
  content: string | null;
  packed?: string;
  size: number;
  reason: string;
  replaced_by: string;
  date_replaced: string;
}

const utf8Length = (text: string) => new TextEncoder().encode(text).length;

// A note in the Trash as note_trash keeps it, with its last text (its
// newest version).
export interface FakeTrashEntry {
  note_id: number;
  title: string;
  folder_id: number;
  folder_name: string;
  date_created: string;
  file_extension: string | null;
  date_deleted: string;
  content: string;
}

// Numbered across the fakes of a run, as the page's poll of the channel
// may outlive one test.
let lastEvent = 0;

const uniqueNameError = "error returned from database: (code: 2067) UNIQUE constraint failed: folders.name";

// A stand-in for the host's database commands that answers the note store's
// and the drafts' own statements, imported from them rather than copied
// (any other text is refused, so a statement the fake does not know shows
// up), records every call, and fails chosen statements. What each statement
// does follows the schema of the app's migrations: its cascades and
// triggers are written out below where a statement relies on them.
export class FakeDatabase {
  folders: Folder[] = [];
  notes: Note[] = [];
  // Note id to its unsaved draft.
  drafts = new Map<number, string>();
  // The history's triggers write here, oldest first; a note's own
  // change_reason (none: saved by the user) and creation time beside it.
  versions: VersionRow[] = [];
  changeReasons = new Map<number, string | null>();
  created = new Map<number, string>();
  // What datetime('now') answers.
  now = "2026-01-01 09:00:00";
  trash: FakeTrashEntry[] = [];
  // Note ids whose versions are kept: a note, or one in the Trash.
  versionsOf = new Set<number>();
  historySettings = new Map<string, number>();
  // Answers of host commands other than the database's, by name; a command
  // not listed fails as a host without it would.
  commands: Record<string, (args: Record<string, unknown>) => unknown> = {};
  // The host's event channel: off (as in a host without one) until a test
  // publishes on it.
  private events: HostEvent[] | null = null;
  private eventArrived: (() => void) | null = null;
  // Folder id to its date_created, which the panel's records leave out.
  private folderDates = new Map<number, string>();
  private clock = 0;
  calls: Call[] = [];
  private nextId = { folder: 1, note: 1, version: 1 };
  private failures: { query: string; error: string }[] = [];
  private holds: { query: string; released: Promise<void> }[] = [];
  private lateAnswers: { query: string; released: Promise<void> }[] = [];
  private loadError: string | null = null;

  // Puts this database behind the page's bridge object.
  connect(): this {
    Object.defineProperty(window, "__HOST_BRIDGE__", {
      configurable: true,
      value: { invoke: (command: string, args: Call["args"]) => this.invoke(command, args) },
    });
    return this;
  }

  // Inside `parent` when one is given, named by its path like the app does.
  addFolder(name: string, noteTitles: string[] = [], parent: Folder | null = null): Folder {
    const folder = { id: this.nextId.folder++, name: parent ? `${parent.name}/${name}` : name, parent_id: parent?.id ?? null };
    this.folders.push(folder);
    this.folderDates.set(folder.id, this.tick());
    for (const title of noteTitles) this.addNote(folder.id, title, `# ${title}`);
    return folder;
  }

  addNote(folderId: number, title: string, content = ""): Note {
    const note = { id: this.nextId.note++, title, content, folder_id: folderId };
    this.notes.push(note);
    this.created.set(note.id, this.now);
    this.versionsOf.add(note.id);
    return note;
  }

  // The next call whose query starts with `query` is rejected with `error`.
  failNext(query: string, error = "error returned from database: (code: 5) database is locked") {
    this.failures.push({ query, error });
  }

  // The next call whose query starts with `query` is answered only once the
  // returned function has been called.
  holdNext(query: string): () => void {
    let release!: () => void;
    this.holds.push({ query, released: new Promise((resolve) => (release = resolve)) });
    return release;
  }

  // The next call whose query starts with `query` reads the database as it
  // is when the call is made, and is answered only once the returned
  // function has been called: a read that crosses the writes made meanwhile.
  answerLater(query: string): () => void {
    let release!: () => void;
    this.lateAnswers.push({ query, released: new Promise((resolve) => (release = resolve)) });
    return release;
  }

  failLoad(error = "invalid connection url: app.db") {
    this.loadError = error;
  }

  queries(): { query: string; values: Values }[] {
    return this.calls.filter((call) => call.args.query).map(({ args }) => ({ query: args.query!, values: args.values! }));
  }

  // Turns the event channel on; the page hears only what is published
  // once it listens.
  withEvents(): this {
    this.events ??= [];
    return this;
  }

  publish(kind: string, data: unknown) {
    this.withEvents().events!.push({ seq: ++lastEvent, kind, data });
    this.eventArrived?.();
  }

  // A long poll that waits a moment at most, so that a test's end never
  // leaves it hanging.
  private async nextEvents(after: number | undefined) {
    if (after === undefined) return { events: [], last: lastEvent, missed: false };
    const fresh = () => this.events!.filter((event) => event.seq > after);
    if (fresh().length === 0) await new Promise<void>((resolve) => ((this.eventArrived = resolve), setTimeout(resolve, 50)));
    const events = fresh();
    return { events, last: Math.max(after, ...events.map((event) => event.seq)), missed: false };
  }

  async invoke(command: string, args: Call["args"]): Promise<unknown> {
    if (command === "plugin:events|next" && this.events) return this.nextEvents((args as { after?: number }).after);
    this.calls.push({ command, args: structuredClone(args) });
    await Promise.resolve();
    if (command === "plugin:history|version") {
      const version = this.versions.find((entry) => entry.id === args.id);
      if (!version) throw "no such version";
      return { title: version.title, content: version.content ?? version.packed };
    }
    if (command === "plugin:sql|load") {
      if (this.loadError) throw this.loadError;
      return args.db;
    }
    const other = this.commands[command];
    if (other) return other(args);
    if (args.db !== "sqlite:app.db") throw `database ${args.db} not loaded`;
    const hold = this.holds.findIndex((entry) => args.query!.startsWith(entry.query));
    if (hold >= 0) await this.holds.splice(hold, 1)[0].released;
    const failure = this.failures.findIndex((entry) => args.query!.startsWith(entry.query));
    if (failure >= 0) throw this.failures.splice(failure, 1)[0].error;
    const answer = this.run(args.query!, args.values ?? []);
    const late = this.lateAnswers.findIndex((entry) => args.query!.startsWith(entry.query));
    if (late >= 0) await this.lateAnswers.splice(late, 1)[0].released;
    if (command === "plugin:sql|select") return answer.rows ?? [];
    return [answer.changes ?? 0, answer.insertedId ?? 0];
  }

  private run(query: string, [first, second, third]: Values): { rows?: object[]; changes?: number; insertedId?: number } {
    const copy = <T extends object>(rows: T[]) => rows.map((row) => ({ ...row }));
    const summaries = (notes: Note[]) => notes.map(({ id, title, folder_id }) => ({ id, title, folder_id }));
    switch (query) {
      // Sent by the unit of the database handle itself, not by the store.
      case "SELECT id, name FROM folders ORDER BY date_created ASC":
        return { rows: this.folders.map(({ id, name }) => ({ id, name })) };
      case noteStatements.selectFolders:
        return { rows: copy(this.folders) };
      case noteStatements.selectNoteList:
        return { rows: summaries([...this.notes].sort((a, b) => a.folder_id - b.folder_id)) };
      case noteStatements.selectFileExtensions:
        return { rows: this.notes.filter((note) => note.file_extension != null).map(({ id, file_extension }) => ({ id, file_extension })) };
      case noteStatements.selectNotesOfFolder:
        return { rows: summaries(this.notes.filter((note) => note.folder_id === first)) };
      case noteStatements.selectNote:
        return {
          rows: this.notes
            .filter((note) => note.id === first)
            .map(({ id, title, content, folder_id }) => ({ id, title, content, folder_id, draft: this.drafts.get(id) ?? null })),
        };
      case syncStatements.selectTitles: {
        const wanted = JSON.parse(first as string) as number[];
        return { rows: this.notes.filter((note) => wanted.includes(note.id)).map(({ id, title }) => ({ id, title })).sort((a, b) => a.title.localeCompare(b.title)) };
      }
      case draftStatements.selectDraftIds:
        return { rows: [...this.drafts.keys()].map((note_id) => ({ note_id })) };
      case draftStatements.storeDraft:
        if (!this.notes.some((note) => note.id === first)) return { changes: 0 };
        this.drafts.set(first as number, second as string);
        return { changes: 1 };
      case draftStatements.deleteDraft:
        return { changes: this.drafts.delete(first as number) ? 1 : 0 };
      case noteStatements.selectFolderName:
        return { rows: this.folders.filter((folder) => folder.name === first).map(({ name }) => ({ name })) };
      case noteStatements.selectFolderByName:
        return { rows: this.folders.filter((folder) => folder.name === first).map(({ id, name }) => ({ id, name })) };
      case noteStatements.insertFolder:
      case noteStatements.insertChildFolder: {
        if (this.folders.some((folder) => folder.name === first)) throw uniqueNameError;
        const folder = { id: this.nextId.folder++, name: first as string, parent_id: query === noteStatements.insertChildFolder ? (second as number) : null };
        this.folders.push(folder);
        this.folderDates.set(folder.id, this.tick());
        return { changes: 1, insertedId: folder.id };
      }
      case noteStatements.insertNote:
        return { changes: 1, insertedId: this.addNote(third as number, first as string, second as string).id };
      case noteStatements.moveNote:
        if (!this.folders.some((folder) => folder.id === first)) return { changes: 0 };
        return this.update(second as number, { folder_id: first as number });
      case noteStatements.updateContent:
        // The schema's trigger drops the note's draft with the save.
        this.drafts.delete(second as number);
        return this.change(second as number, { content: first as string });
      case noteStatements.updateTitle:
        return this.change(second as number, { title: first as string });
      case historyStatements.selectCurrent:
        return { rows: this.currentRow(first as number) };
      case historyStatements.selectVersions:
        return { rows: this.versionRows(first as number, second as number, third as number) };
      case historyStatements.selectCurrentText:
        return { rows: this.notes.filter((note) => note.id === first).map(({ title, content }) => ({ title, content })) };
      case historyStatements.selectVersionText:
        return {
          rows: this.versions
            .filter((version) => version.id === first && version.note_id === second)
            .map(({ title, content, packed }) => ({ title, content, packed: packed === undefined ? 0 : 1 })),
        };
      case historyStatements.restore: {
        // The draft kept as a saved text first, in the same transaction.
        const draft = this.drafts.get(third as number);
        const note = this.notes.find((entry) => entry.id === third);
        const kept = draft !== undefined && note && draft !== note.content ? this.change(note.id, { content: draft }, null).changes : 0;
        this.drafts.delete(third as number);
        const restored = this.change(third as number, { title: first as string, content: second as string }, "restored");
        return { ...restored, changes: kept + restored.changes };
      }
      case noteStatements.deleteNote:
        return this.remove("notes", (note) => note.id === first);
      case noteStatements.deleteNotesOfFolder:
        return this.remove("notes", (note) => (note as Note).folder_id === first);
      case noteStatements.deleteFolder: {
        // The schema's foreign keys take the folders below it and the notes
        // of them all.
        const gone = this.below(first as number);
        this.remove("notes", (note) => gone.has((note as Note).folder_id));
        return this.remove("folders", (folder) => gone.has(folder.id));
      }
      case noteStatements.moveFolder:
        return this.moveFolder(first as number, second as number | null, third as string);
      case noteStatements.vacuum:
        return { changes: 0 };
      case trashStatements.countTrash:
        return { rows: [{ count: this.trash.length }] };
      case trashStatements.selectTrashStart:
      case trashStatements.selectTrashAfter: {
        const after = query === trashStatements.selectTrashAfter;
        const limit = (after ? third : first) as number;
        return {
          rows: [...this.trash]
            .sort((a, b) => b.date_deleted.localeCompare(a.date_deleted) || b.note_id - a.note_id)
            .filter((entry) => !after || entry.date_deleted < (first as string) || (entry.date_deleted === first && entry.note_id < (second as number)))
            .slice(0, limit)
            .map(({ note_id, title, folder_name, date_deleted }) => ({ note_id, title, folder_name, date_deleted })),
        };
      }
      case trashStatements.selectTrashEntry:
        return {
          rows: this.trash
            .filter((entry) => entry.note_id === first)
            .map(({ note_id, title, folder_name, folder_id }) => ({
              note_id,
              title,
              folder_name,
              folder_id: this.folders.some((folder) => folder.id === folder_id) ? folder_id : null,
            })),
        };
      case trashStatements.selectFoldersNamed: {
        const names = new Set(JSON.parse(first as string) as string[]);
        return { rows: this.folders.filter((folder) => names.has(folder.name)).map(({ id, name }) => ({ id, name })) };
      }
      case trashStatements.restoreNote:
        return this.allOrNothing(() => this.restore([first as number], (entry) => ({ folderId: second as number, suffix: third as string })));
      case trashStatements.selectSubtree:
        return {
          rows: this.folders
            .filter((folder) => this.below(first as number).has(folder.id))
            .map(({ id, name, parent_id }) => ({ id, name, parent_id: parent_id ?? null, date_created: this.folderDates.get(id) })),
        };
      case trashStatements.selectNotesOfFolders: {
        const ids = new Set(JSON.parse(first as string) as number[]);
        return { rows: this.notes.filter((note) => ids.has(note.folder_id)).map(({ id }) => ({ id })) };
      }
      case trashStatements.restoreDeletion:
        return this.allOrNothing(() => {
          let changes = 0;
          for (const folder of JSON.parse(first as string) as { id: number; name: string; parent_id: number | null; date_created: string }[]) {
            if (this.folders.some((known) => known.id === folder.id)) throw "error returned from database: (code: 1555) UNIQUE constraint failed: folders.id";
            if (this.folders.some((known) => known.name === folder.name)) throw uniqueNameError;
            if (folder.parent_id !== null && !this.folders.some((known) => known.id === folder.parent_id)) throw "error returned from database: (code: 787) FOREIGN KEY constraint failed";
            this.folders.push({ id: folder.id, name: folder.name, parent_id: folder.parent_id });
            this.folderDates.set(folder.id, folder.date_created);
            changes++;
          }
          return { changes: changes + this.restore(JSON.parse(second as string) as number[], (entry) => ({ folderId: entry.folder_id, suffix: null })).changes };
        });
      case trashStatements.deleteForever:
        return this.removeFromTrash((entry) => entry.note_id === first);
      case trashStatements.emptyTrash:
        return this.removeFromTrash(() => true);
      case trashStatements.trashNoteRange:
        return this.remove("notes", (note) => note.id >= (first as number) && note.id <= (second as number));
      case historySettingStatements.selectSettings:
        return { rows: [...this.historySettings].map(([name, value]) => ({ name, value })) };
      case historySettingStatements.storeSetting:
        this.historySettings.set(first as string, second as number);
        return { changes: 1 };
      default:
        throw `unexpected statement: ${query}`;
    }
  }

  // A datetime text later than the one before, as SQLite's would be.
  private tick(): string {
    const seconds = this.clock++;
    return `2026-01-01 00:${String(Math.floor(seconds / 60) % 60).padStart(2, "0")}:${String(seconds % 60).padStart(2, "0")}`;
  }

  // A multi-statement transaction: a failure anywhere leaves every table as
  // it was.
  private allOrNothing(change: () => { changes: number }) {
    const saved = structuredClone({ folders: this.folders, notes: this.notes, trash: this.trash, dates: this.folderDates });
    try {
      return change();
    } catch (error) {
      Object.assign(this, { folders: saved.folders, notes: saved.notes, trash: saved.trash, folderDates: saved.dates });
      throw error;
    }
  }

  // What the restore statements do: each entry back as a note under its own
  // id, its title suffixed when `suffix` is given and its folder has one of
  // that title, then the entries of the notes that are back go.
  private restore(noteIds: number[], place: (entry: FakeTrashEntry) => { folderId: number; suffix: string | null }) {
    let changes = 0;
    for (const noteId of noteIds) {
      const entry = this.trash.find((candidate) => candidate.note_id === noteId);
      if (!entry) continue;
      const { folderId, suffix } = place(entry);
      if (!this.folders.some((folder) => folder.id === folderId)) throw "error returned from database: (code: 787) FOREIGN KEY constraint failed";
      if (this.notes.some((note) => note.id === noteId)) throw "error returned from database: (code: 1555) UNIQUE constraint failed: note.id";
      const clash = suffix !== null && this.notes.some((note) => note.folder_id === folderId && note.title === entry.title);
      const note: Note = { id: noteId, title: clash ? entry.title + suffix : entry.title, content: entry.content, folder_id: folderId };
      if (entry.file_extension !== null) note.file_extension = entry.file_extension;
      this.notes.push(note);
      changes++;
    }
    const back = new Set(this.notes.map((note) => note.id));
    const before = this.trash.length;
    this.trash = this.trash.filter((entry) => !(noteIds.includes(entry.note_id) && back.has(entry.note_id)));
    return { changes: changes + before - this.trash.length };
  }

  // Deleting an entry drops the note's versions unless the note is back.
  private removeFromTrash(matches: (entry: FakeTrashEntry) => boolean) {
    const gone = this.trash.filter(matches);
    this.trash = this.trash.filter((entry) => !matches(entry));
    for (const entry of gone) if (!this.notes.some((note) => note.id === entry.note_id)) this.versionsOf.delete(entry.note_id);
    return { changes: gone.length };
  }

  private below(folderId: number): Set<number> {
    const found = new Set([folderId]);
    for (let grew = true; grew; ) {
      grew = false;
      for (const folder of this.folders) {
        if (folder.parent_id != null && found.has(folder.parent_id) && !found.has(folder.id)) grew = found.add(folder.id) !== undefined;
      }
    }
    return found;
  }

  // What the note store's move statement does, all or nothing.
  private moveFolder(folderId: number, parentId: number | null, leaf: string) {
    const folder = this.folders.find((candidate) => candidate.id === folderId);
    const parent = parentId === null ? null : this.folders.find((candidate) => candidate.id === parentId);
    const sub = this.below(folderId);
    if (!folder || parent === undefined || (parentId !== null && sub.has(parentId))) return { changes: 0 };
    const old = folder.name;
    const renamed = parent ? `${parent.name}/${leaf}` : leaf;
    const names = new Map(
      this.folders
        .filter((candidate) => sub.has(candidate.id))
        .map((candidate) => [
          candidate.id,
          candidate.id === folderId ? renamed : candidate.name.startsWith(`${old}/`) ? renamed + candidate.name.slice(old.length) : candidate.name,
        ]),
    );
    const taken = new Set(this.folders.filter((candidate) => !sub.has(candidate.id)).map((candidate) => candidate.name));
    if ([...names.values()].some((name) => taken.has(name))) throw uniqueNameError;
    for (const candidate of this.folders) {
      if (!sub.has(candidate.id)) continue;
      candidate.name = names.get(candidate.id)!;
      if (candidate.id === folderId) candidate.parent_id = parentId;
    }
    return { changes: sub.size };
  }

  // An UPDATE of a note's text or title with its version trigger; `reason`
  // is the change_reason a writer names with it (and counts in
  // change_count); undefined for a save or a rename, which name none. A save
  // of new content sets the reason back to null.
  private change(id: number, change: Pick<Partial<Note>, "title" | "content">, reason?: string | null) {
    const note = this.notes.find((entry) => entry.id === id);
    if (!note) return { changes: 0 };
    const old = { title: note.title, content: note.content, reason: this.changeReasons.get(id) ?? null };
    const next = reason === undefined ? old.reason : reason;
    Object.assign(note, change);
    this.changeReasons.set(id, next);
    if (old.title !== note.title || old.content !== note.content) {
      this.versions.push({
        id: this.nextId.version++,
        note_id: id,
        title: old.title,
        content: old.content,
        size: utf8Length(old.content),
        reason: old.reason ?? "saved",
        replaced_by: reason !== undefined || next !== old.reason ? (next ?? "saved") : old.content === note.content ? "renamed" : "saved",
        date_replaced: this.now,
      });
      if (reason === undefined && old.content !== note.content) this.changeReasons.set(id, null);
    }
    return { changes: 1 };
  }

  private currentRow(noteId: number) {
    const note = this.notes.find((entry) => entry.id === noteId);
    if (!note) return [];
    const newest = this.versions.filter((version) => version.note_id === noteId).at(-1);
    return [
      {
        title: note.title,
        size: utf8Length(note.content),
        change_reason: this.changeReasons.get(noteId) ?? null,
        started: newest?.date_replaced ?? this.created.get(noteId),
        previous_size: newest?.size ?? null,
      },
    ];
  }

  private versionRows(noteId: number, before: number, limit: number) {
    return this.versions
      .filter((version) => version.note_id === noteId && version.id < before)
      .reverse()
      .slice(0, limit + 1)
      .map(({ id, title, size, reason, replaced_by, date_replaced }) => ({
        id,
        title,
        size,
        reason,
        replaced_by,
        date_replaced,
        note_created: this.created.get(noteId) ?? null,
      }));
  }

  private update(id: number, change: Partial<Note>) {
    const note = this.notes.find((entry) => entry.id === id);
    if (note) Object.assign(note, change);
    return { changes: note ? 1 : 0 };
  }

  private remove(table: "notes" | "folders", matches: (row: Folder | Note) => boolean) {
    const before = this[table].length;
    if (table === "notes") {
      // The schema's trigger moves every deleted note to the Trash.
      for (const note of this.notes.filter(matches) as Note[]) {
        this.trash = this.trash.filter((entry) => entry.note_id !== note.id);
        this.trash.push({
          note_id: note.id,
          title: note.title,
          folder_id: note.folder_id,
          folder_name: this.folders.find((folder) => folder.id === note.folder_id)?.name ?? "",
          date_created: "2026-01-01 00:00:00",
          file_extension: note.file_extension ?? null,
          date_deleted: this.tick(),
          content: note.content,
        });
      }
      this.notes = this.notes.filter((row) => !matches(row));
      for (const id of this.drafts.keys()) if (!this.notes.some((note) => note.id === id)) this.drafts.delete(id);
    }
    else this.folders = this.folders.filter((row) => !matches(row));
    return { changes: before - this[table].length };
  }
}
