import type { NoteSummary } from "../../data/records";

// Finds notes by title and folder path for the quick switcher: titles that
// start with the query first, then those with a word that does, then those
// that hold it, then notes whose folder path (with the title) holds the
// query as written, then those where every word of the query is in the
// title or the path, then titles that hold its letters in order (the closer
// together the better). Letter case is ignored; ties keep the shorter title
// first, then list order.

export interface TitleIndex {
  notes: NoteSummary[];
  lowered: string[];
  // Folder id to its path ("tooling/jest/docs"), in lower case.
  paths: Map<number, string>;
}

export function titleIndex(notes: NoteSummary[], folderPaths: ReadonlyMap<number, string> = new Map()): TitleIndex {
  const paths = new Map<number, string>();
  for (const [id, path] of folderPaths) paths.set(id, path.toLowerCase());
  return { notes, lowered: notes.map((note) => note.title.toLowerCase()), paths };
}

const wordStart = /[\s\-_./:([{#]/u;

function titleScore(title: string, query: string): number | null {
  const at = title.indexOf(query);
  if (at === 0) return 0;
  if (at > 0) {
    for (let from = at; from > 0; from = title.indexOf(query, from + 1)) {
      if (wordStart.test(title[from - 1])) return 1;
    }
    return 2;
  }
  return null;
}

// Letters in order: the score grows with the gaps between them.
function lettersScore(title: string, query: string): number | null {
  let position = -1;
  let first = -1;
  for (const letter of query) {
    position = title.indexOf(letter, position + 1);
    if (position < 0) return null;
    if (first < 0) first = position;
  }
  return 4 + (position - first + 1 - query.length) / (title.length + 1);
}

// Which words of the query a folder's path holds, one bit each, and
// whether it holds the whole query: worked out once per folder.
interface FolderMatch {
  path: string;
  words: number;
  whole: boolean;
}

// Only the folders whose path holds something of the query are kept: a
// word, or the part before its last slash ("prismjs" of
// "prismjs/changelog"), which may go on into a title.
function folderMatches(paths: Map<number, string>, query: string, words: string[]): Map<number, FolderMatch> {
  const matches = new Map<number, FolderMatch>();
  const slash = query.lastIndexOf("/");
  const head = slash < 0 ? null : query.slice(0, slash);
  for (const [id, path] of paths) {
    let found = 0;
    for (let at = 0; at < words.length; at++) if (path.includes(words[at])) found |= 1 << at;
    if (found || (head !== null && path.includes(head))) matches.set(id, { path, words: found, whole: path.includes(query) });
  }
  return matches;
}

export function matchTitles(index: TitleIndex, query: string, limit: number): NoteSummary[] {
  const wanted = query.trim().toLowerCase().replace(/\s+/gu, " ");
  if (!wanted) return index.notes.slice(0, limit);
  // Up to 30 words are matched apart; more are rare enough to ignore.
  const words = [...new Set(wanted.split(" "))].slice(0, 30);
  const everyWord = (1 << words.length) - 1;
  const folders = folderMatches(index.paths, wanted, words);
  const found: { note: NoteSummary; score: number; order: number }[] = [];
  const withSlash = wanted.includes("/");
  index.lowered.forEach((title, order) => {
    const note = index.notes[order];
    let value = titleScore(title, wanted);
    if (value === null) {
      const folder = folders.size ? folders.get(note.folder_id) : undefined;
      if (folder && (folder.whole || (withSlash && `${folder.path}/${title}`.includes(wanted)))) value = 2.5;
      else if (words.length > 1 || folder) {
        let inTitle = folder?.words ?? 0;
        for (let at = 0; at < words.length; at++) if (title.includes(words[at])) inTitle |= 1 << at;
        if (inTitle === everyWord) value = 3;
      }
      value ??= lettersScore(title, wanted);
    }
    if (value !== null) found.push({ note, score: value, order });
  });
  found.sort((a, b) => a.score - b.score || a.note.title.length - b.note.title.length || a.order - b.order);
  return found.slice(0, limit).map((entry) => entry.note);
}
