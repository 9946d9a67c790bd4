import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { draftStatements } from "../../../ui/data/note-drafts";
import { noteStatements } from "../../../ui/data/note-store";
import { invoke } from "./bridge";
import { newPage } from "./browser";
import { startDevhost, type Devhost } from "./devhost";
import { startGitPair, type GitClone, type GitPair } from "./git-remote";
import { waitFor } from "./real-window";
import { startSyncthingPair, type SyncthingPair } from "./syncthing";
import { freshUserFolders, type UserFolders } from "./user-folders";

// Two machines of one user: each a devhost with its own data folder and its
// own sync folder, the two folders joined by a sync engine (a Syncthing
// pair, or git clones of one bare repository that the test commits, pushes
// and pulls, as the user's own script would). Everything a machine does to
// its library goes through its page's bridge with the page's own
// statements; what the other machine's library shows is read the same way.

const db = "sqlite:app.db";

export interface SyncStatus {
  state: "off" | "filling" | "watching" | "paused" | "missing" | "asking";
  folder: string | null;
  last_out: string | null;
  last_in: string | null;
  conflicts: number;
  conflict_ids: number[];
  asking: null | { vanished: number };
}

export interface ConflictTexts {
  note_id: number;
  base: string | null;
  ours: string;
  theirs: string;
  theirs_label: string;
}

export interface NoteRow {
  id: number;
  title: string;
  content: string;
  folder: string; // the folder's whole path
  change_reason: string | null;
}

// The identity line the engine puts in a note's file, as a block of its own
// before a text without front matter, or first inside the text's own.
const identityBlock = /^(\uFEFF?)---(\r?\n)lumra-id: [0-9a-f]{32}\r?\n---\r?\n/;
const identityFirstInside = /^(\uFEFF?---\r?\n)lumra-id: [0-9a-f]{32}\r?\n/;

// A note file's text as the note holds it.
export function withoutIdentity(file: string): string {
  if (identityBlock.test(file)) return file.replace(identityBlock, "$1");
  return file.replace(identityFirstInside, "$1");
}

// `file` with its text replaced by `content`, its identity kept: what an
// editor does to the file when the user edits the note by hand.
export function editedFile(file: string, content: string): string {
  const text = withoutIdentity(file);
  return file.slice(0, file.length - text.length) + content;
}

function readOrNull(file: string): string | null {
  try {
    return readFileSync(file, "utf8");
  } catch {
    return null;
  }
}

// The note files below `root`, relative: engines' bookkeeping folders
// (".git", ".stfolder"), temporary files and conflict copies left out.
export function noteFiles(root: string): string[] {
  const found: string[] = [];
  const walk = (relative: string) => {
    for (const entry of readdirSync(path.join(root, relative), { withFileTypes: true })) {
      if (entry.name.startsWith(".") || entry.name.startsWith("~")) continue;
      const child = relative ? `${relative}/${entry.name}` : entry.name;
      if (entry.isDirectory()) walk(child);
      else if (entry.isFile() && /\.(md|markdown)$/i.test(entry.name) && !entry.name.includes(".sync-conflict-")) {
        found.push(child);
      }
    }
  };
  walk("");
  return found.sort();
}

// The files and folders below `root` (the first 60), for a fault report.
export function listing(root: string): string {
  const names = readdirSync(root, { recursive: true, withFileTypes: true })
    .map((entry) => path.relative(root, path.join(entry.parentPath, entry.name)) + (entry.isDirectory() ? "/" : ""))
    .filter((name) => !name.startsWith(".git/") && !name.startsWith(".stfolder"))
    .sort();
  return [...names.slice(0, 60), ...(names.length > 60 ? [`… and ${names.length - 60} more`] : [])].join("\n");
}

export class Machine {
  devhost!: Devhost;
  page!: Page;
  private context!: BrowserContext;

  constructor(
    readonly name: string,
    readonly folder: string,
    private readonly browser: Browser,
    readonly user: UserFolders = freshUserFolders(),
  ) {}

  async start(): Promise<void> {
    this.devhost = await startDevhost(this.user, undefined, [], { syncFolder: this.folder });
    ({ context: this.context, page: this.page } = await newPage(this.browser));
    await this.page.goto(this.devhost.origin);
    await this.call("plugin:sql|load", { db });
  }

  // Ends the devhost (SIGKILL when `crash`, as a power cut would) and starts
  // it again on the same data folder and sync folder.
  async restart(crash: boolean): Promise<void> {
    await this.context.close();
    if (crash) await this.devhost.kill();
    else await this.devhost.stop();
    await this.start();
  }

  async stop(): Promise<number | null> {
    await this.context?.close();
    const code = (await this.devhost?.stop()) ?? null;
    this.user.dispose();
    return code;
  }

  async call<T>(cmd: string, args: unknown = {}): Promise<T> {
    const settled = await invoke(this.page, cmd, args);
    if (!settled.ok) throw new Error(`${this.name}: ${cmd}: ${String(settled.error)}`);
    return settled.value as T;
  }

  async execute(query: string, values: unknown[] = []): Promise<{ rowsAffected: number; lastInsertId: number }> {
    const [rowsAffected, lastInsertId] = await this.call<[number, number]>("plugin:sql|execute", { db, query, values });
    return { rowsAffected, lastInsertId };
  }

  select<T>(query: string, values: unknown[] = []): Promise<T[]> {
    return this.call<T[]>("plugin:sql|select", { db, query, values });
  }

  status(): Promise<SyncStatus> {
    return this.call<SyncStatus>("plugin:sync|status");
  }

  // The two texts of a marked note, or the host's refusal as an Error.
  conflict(noteId: number): Promise<ConflictTexts> {
    return this.call<ConflictTexts>("plugin:sync|conflict", { note_id: noteId });
  }

  resolve(noteId: number, content: string): Promise<SyncStatus> {
    return this.call<SyncStatus>("plugin:sync|resolve", { note_id: noteId, content });
  }

  // The folder at `folderPath` ("rust/async"), made with its parents when
  // missing, as the panel makes them.
  async folderId(folderPath: string): Promise<number> {
    let parent: number | null = null;
    const parts = folderPath.split("/");
    for (let i = 1; i <= parts.length; i++) {
      const name = parts.slice(0, i).join("/");
      const [found] = await this.select<{ id: number }>(noteStatements.selectFolderByName, [name]);
      if (found) {
        parent = found.id;
        continue;
      }
      const made: { lastInsertId: number } =
        parent === null
          ? await this.execute(noteStatements.insertFolder, [name])
          : await this.execute(noteStatements.insertChildFolder, [name, parent]);
      parent = made.lastInsertId;
    }
    return parent!;
  }

  async createNote(folderPath: string, title: string, content: string): Promise<number> {
    const folderId = await this.folderId(folderPath);
    const { lastInsertId } = await this.execute(noteStatements.insertNote, [title, "", folderId]);
    if (content) await this.save(lastInsertId, content);
    return lastInsertId;
  }

  async save(noteId: number, content: string): Promise<void> {
    const { rowsAffected } = await this.execute(noteStatements.updateContent, [content, noteId]);
    if (rowsAffected !== 1) throw new Error(`${this.name}: no note ${noteId} to save`);
  }

  async rename(noteId: number, title: string): Promise<void> {
    await this.execute(noteStatements.updateTitle, [title, noteId]);
  }

  async move(noteId: number, folderPath: string): Promise<void> {
    const { rowsAffected } = await this.execute(noteStatements.moveNote, [await this.folderId(folderPath), noteId]);
    if (rowsAffected !== 1) throw new Error(`${this.name}: note ${noteId} not moved`);
  }

  async remove(noteId: number): Promise<void> {
    await this.execute(noteStatements.deleteNote, [noteId]);
  }

  async keepDraft(noteId: number, content: string): Promise<void> {
    await this.execute(draftStatements.storeDraft, [noteId, content]);
  }

  private static readonly noteQuery =
    "SELECT n.id, n.title, n.content, f.name AS folder, n.change_reason FROM note AS n JOIN folders AS f ON f.id = n.folder_id";

  async note(noteId: number): Promise<NoteRow | undefined> {
    return (await this.select<NoteRow>(`${Machine.noteQuery} WHERE n.id = $1`, [noteId]))[0];
  }

  async noteAt(folderPath: string, title: string): Promise<NoteRow | undefined> {
    const rows = await this.select<NoteRow>(`${Machine.noteQuery} WHERE f.name = $1 AND n.title = $2`, [folderPath, title]);
    if (rows.length > 1) throw new Error(`${this.name}: ${rows.length} notes "${title}" in ${folderPath}`);
    return rows[0];
  }

  async notesIn(folderPath: string): Promise<NoteRow[]> {
    return this.select<NoteRow>(`${Machine.noteQuery} WHERE f.name = $1 ORDER BY n.title`, [folderPath]);
  }

  async inTrash(noteId: number): Promise<boolean> {
    return (await this.select("SELECT 1 FROM note_trash WHERE note_id = $1", [noteId])).length === 1;
  }

  // What made each of the note's texts, oldest first, its current one last.
  async reasons(noteId: number): Promise<string[]> {
    const versions = await this.select<{ reason: string }>(
      "SELECT reason FROM note_version WHERE note_id = $1 ORDER BY id",
      [noteId],
    );
    const current = await this.select<{ reason: string | null }>(
      "SELECT change_reason AS reason FROM note WHERE id = $1",
      [noteId],
    );
    return [...versions, ...current].map((row) => row.reason ?? "saved");
  }

  // Every text of the note this library can still give back: its current
  // text, its draft, each version (packed ones through the history's
  // command) and, when it is marked, both texts of its conflict.
  async reachableTexts(noteId: number): Promise<string[]> {
    const texts: string[] = [];
    const current = await this.select<{ content: string }>(
      "SELECT content FROM note WHERE id = $1 UNION ALL SELECT content FROM note_draft WHERE note_id = $1",
      [noteId],
    );
    texts.push(...current.map((row) => row.content));
    const versions = await this.select<{ id: number; content: string | null }>(
      "SELECT id, content FROM note_version WHERE note_id = $1 ORDER BY id",
      [noteId],
    );
    for (const version of versions) {
      texts.push(
        version.content ?? (await this.call<{ content: string }>("plugin:history|version", { id: version.id })).content,
      );
    }
    if ((await this.status()).conflict_ids.includes(noteId)) {
      const { ours, theirs } = await this.conflict(noteId);
      texts.push(ours, theirs);
    }
    return texts;
  }

  // What differs between the library and the sync folder: a note without
  // its file ("<folder>/<title>.md", the note's own extension when it has
  // one), a file whose text is not the note's, a note file without a note.
  // `under` keeps to those top-level folders (all when not given), so that
  // one scenario's fault does not show in the next.
  async mirrorProblems(under?: string[]): Promise<string[]> {
    const kept = (relative: string) => !under || under.some((top) => relative.startsWith(`${top}/`));
    const notes = await this.select<{ title: string; content: string; folder: string; ext: string | null }>(
      "SELECT n.title, n.content, f.name AS folder, n.file_extension AS ext FROM note AS n JOIN folders AS f ON f.id = n.folder_id",
    );
    const problems: string[] = [];
    const expected = new Set<string>();
    for (const note of notes) {
      const relative = `${note.folder}/${note.title}${note.ext ?? ".md"}`;
      if (!kept(relative)) continue;
      expected.add(relative);
      const file = readOrNull(path.join(this.folder, relative));
      if (file === null) problems.push(`${relative}: missing`);
      else if (withoutIdentity(file) !== note.content) problems.push(`${relative}: not the note's text`);
    }
    for (const relative of noteFiles(this.folder)) {
      if (kept(relative) && !expected.has(relative)) problems.push(`${relative}: no such note`);
    }
    return problems;
  }

  // Waits until the sync folder holds the library as it is (below `under`).
  async writtenOut(under?: string[], timeoutMs = 30_000): Promise<void> {
    let last: string[] = [];
    try {
      await waitFor(async () => {
        last = await this.mirrorProblems(under);
        return last.length === 0 || undefined;
      }, `${this.name}'s library to be written out`, timeoutMs);
    } catch (error) {
      throw new Error(`${(error as Error).message}:\n${last.slice(0, 20).join("\n")}`);
    }
  }

  // Polls until `probe` answers something; the timeout names `what`.
  until<T>(probe: () => Promise<T | undefined | false>, what: string, timeoutMs = 30_000): Promise<T> {
    return waitFor(async () => (await probe()) || undefined, `${this.name}: ${what}`, timeoutMs) as Promise<T>;
  }
}

export type Side = "a" | "b";

// How the two sync folders are joined.
export interface Link {
  engine: "syncthing" | "git";
  folders: Record<Side, string>;
  // Brings what `from`'s folder holds to the other's: Syncthing asks both
  // to look now (it carries by itself anyway); git commits everything and
  // pushes on `from`, then commits and pulls on the other side. Answers the
  // paths git left in conflict there.
  carry(from: Side): Promise<string[]>;
  // Cuts the link so that both sides change what the other cannot see yet,
  // and restores it (git: nothing moves until carried anyway).
  apart(): Promise<void>;
  together(): Promise<void>;
  stop(): Promise<void>;
}

export async function syncthingLink(): Promise<Link & { pair: SyncthingPair }> {
  const pair = await startSyncthingPair();
  return {
    engine: "syncthing",
    pair,
    folders: { a: pair.a.folder, b: pair.b.folder },
    async carry() {
      await pair.rescan();
      return [];
    },
    apart: () => pair.disconnect(),
    async together() {
      await pair.rescan();
      await pair.reconnect();
      await pair.rescan();
    },
    stop: () => pair.stop(),
  };
}

export async function gitLink(): Promise<Link & { pair: GitPair }> {
  const pair = await startGitPair();
  const clones: Record<Side, GitClone> = { a: pair.a, b: pair.b };
  // One history from the start, as two clones of a used repository have.
  await pair.a.git("commit", "--quiet", "--allow-empty", "-m", "Sync folder");
  await pair.a.push();
  await pair.b.pull();
  // A user's script: whatever the folder holds is committed, even a file
  // still holding a merge's conflict markers.
  const upToDate = async (clone: GitClone) => {
    await clone.commit(`${clone.name}: notes`);
    const conflicted = await clone.pull();
    if (conflicted.length > 0) await clone.commit(`${clone.name}: merge with conflicts`);
    return conflicted;
  };
  return {
    engine: "git",
    pair,
    folders: { a: pair.a.dir, b: pair.b.dir },
    async carry(from) {
      const there = clones[from];
      const here = clones[from === "a" ? "b" : "a"];
      await upToDate(there);
      await there.push();
      await here.commit(`${here.name}: notes`);
      return here.pull();
    },
    async apart() {},
    async together() {},
    stop: () => pair.stop(),
  };
}

export interface TwoMachines {
  a: Machine;
  b: Machine;
  link: Link;
  // Waits until `from` wrote its library out (below `under`; unless told
  // not to), then lets the engine carry it to the other side.
  carry(from: Side, options?: { writtenOut?: boolean; under?: string[] }): Promise<string[]>;
  stop(): Promise<void>;
}

export async function startTwoMachines(link: Link, browser: Browser): Promise<TwoMachines> {
  const a = new Machine("a", link.folders.a, browser);
  const b = new Machine("b", link.folders.b, browser);
  const stop = async () => {
    await a.stop();
    await b.stop();
    await link.stop();
  };
  try {
    await a.start();
    await b.start();
    for (const machine of [a, b]) {
      await machine.until(async () => (await machine.status()).state === "watching", "to watch its sync folder");
    }
  } catch (error) {
    await stop();
    throw error;
  }
  return {
    a,
    b,
    link,
    async carry(from, options = {}) {
      if (options.writtenOut !== false) await (from === "a" ? a : b).writtenOut(options.under);
      return link.carry(from);
    },
    stop,
  };
}

// One side of a text holding merge conflict markers, as git writes them
// ("<<<<<<< ours", "||||||| base", "=======", ">>>>>>> theirs"): the text
// that side had, when the markers are whole; null otherwise.
export function sideOfMarkers(text: string, side: "ours" | "theirs"): string | null {
  const lines = text.split(/(?<=\n)/);
  let out = "";
  let part: "both" | "ours" | "base" | "theirs" = "both";
  let seen = false;
  for (const line of lines) {
    if (/^<{7}( |\r?\n|$)/.test(line) && part === "both") part = "ours";
    else if (/^\|{7}( |\r?\n|$)/.test(line) && part === "ours") part = "base";
    else if (/^={7}\r?\n?$/.test(line) && (part === "ours" || part === "base")) part = "theirs";
    else if (/^>{7}( |\r?\n|$)/.test(line) && part === "theirs") {
      part = "both";
      seen = true;
    } else if (part === "both" || part === side) out += line;
  }
  return seen && part === "both" ? out : null;
}
