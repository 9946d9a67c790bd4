import { historyStatements } from "../data/history";
import { draftStatements } from "../data/note-drafts";
import { noteStatements } from "../data/note-store";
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
  calls: Call[] = [];
  private nextId = { folder: 1, note: 1, version: 1 };
  private failures: { query: string; error: string }[] = [];
  private holds: { query: string; released: Promise<void> }[] = [];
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
    for (const title of noteTitles) this.addNote(folder.id, title, `# ${title}`);
    return folder;
  }

  addNote(folderId: number, title: string, content = ""): Note {
    const note = { id: this.nextId.note++, title, content, folder_id: folderId };
    this.notes.push(note);
    this.created.set(note.id, this.now);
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

  failLoad(error = "invalid connection url: app.db") {
    this.loadError = error;
  }

  queries(): { query: string; values: Values }[] {
    return this.calls.filter((call) => call.args.query).map(({ args }) => ({ query: args.query!, values: args.values! }));
  }

  async invoke(command: string, args: Call["args"]): Promise<unknown> {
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
    if (args.db !== "sqlite:app.db") throw `database ${args.db} not loaded`;
    const hold = this.holds.findIndex((entry) => args.query!.startsWith(entry.query));
    if (hold >= 0) await this.holds.splice(hold, 1)[0].released;
    const failure = this.failures.findIndex((entry) => args.query!.startsWith(entry.query));
    if (failure >= 0) throw this.failures.splice(failure, 1)[0].error;
    const answer = this.run(args.query!, args.values ?? []);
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
        return this.change(second as number, { content: first as string }, null);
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
      case historyStatements.saveDraft: {
        const draft = this.drafts.get(first as number);
        const note = this.notes.find((entry) => entry.id === first);
        if (draft === undefined || !note || draft === note.content) return { changes: 0 };
        this.drafts.delete(note.id);
        return this.change(note.id, { content: draft }, null);
      }
      case historyStatements.restore:
        this.drafts.delete(third as number);
        return this.change(third as number, { title: first as string, content: second as string }, "restored");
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
      default:
        throw `unexpected statement: ${query}`;
    }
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
  // is the change_reason written with it (undefined: left as it is).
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
        replaced_by: next !== old.reason ? (next ?? "saved") : old.content === note.content ? "renamed" : "saved",
        date_replaced: this.now,
      });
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
      this.notes = this.notes.filter((row) => !matches(row));
      for (const id of this.drafts.keys()) if (!this.notes.some((note) => note.id === id)) this.drafts.delete(id);
    }
    else this.folders = this.folders.filter((row) => !matches(row));
    return { changes: before - this[table].length };
  }
}
