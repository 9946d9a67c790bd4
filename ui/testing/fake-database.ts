import { draftStatements } from "../data/note-drafts";
import { noteStatements } from "../data/note-store";
import type { Folder, Note } from "../data/records";

type Values = (string | number | null)[];
interface Call {
  command: string;
  args: { db?: string; query?: string; values?: Values };
}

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
  calls: Call[] = [];
  private nextId = { folder: 1, note: 1 };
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
    for (const title of noteTitles) this.addNote(folder.id, title, `# ${title}`);
    return folder;
  }

  addNote(folderId: number, title: string, content = ""): Note {
    const note = { id: this.nextId.note++, title, content, folder_id: folderId };
    this.notes.push(note);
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

  async invoke(command: string, args: Call["args"]): Promise<unknown> {
    this.calls.push({ command, args: structuredClone(args) });
    await Promise.resolve();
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
        return this.update(second as number, { content: first as string });
      case noteStatements.updateTitle:
        return this.update(second as number, { title: first as string });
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
