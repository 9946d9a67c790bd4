import { wellFormed } from "./bridge";
import type { DatabaseHandle, SqlValue } from "./database-handle";
import { storedText } from "./stored-text";

// Full-text search over titles, contents and folder paths. The index is a trigram one: any
// run of three or more characters is found literally, wherever it stands in
// a word, punctuation included. What the user typed only ever reaches SQLite
// as bound values; each term is quoted as a full-text string, so quotes,
// operators and column names in it mean nothing but themselves.

export interface SearchHit {
  id: number;
  title: string;
  folder_id: number;
  folder_name: string;
  // Plain text around the first match; never markup.
  excerpt: string;
  // Where the excerpt starts in the note's text, counted from 1.
  excerpt_from: number;
}

export interface SearchAnswer {
  query: string;
  hits: SearchHit[];
  // Every note that matches, of which `hits` are the best; while `counted`
  // is false, only a lower bound (see rankedMatches).
  total: number;
  counted: boolean;
  // False for a first answer that ranked only the newest matches it found
  // (see firstRanked): the ranked answer follows once the query stays.
  ranked: boolean;
}

export const searchLimit = 50;

// A query that matches more notes than this ranks only the newest this many
// of them, and its answer leaves the counting to countMatches: ranking and
// counting every note that holds "the" would cost a pass over the whole
// index at each keystroke. Below it the answer ranks and counts them all.
export const rankedMatches = 2000;

// A keystroke's first answer ranks (or, for short terms, orders) no more
// than the newest this many matches: its cost then stays that of a page
// whether the query matches a thousand notes or all of them. Ranking every
// one of a thousand matches costs tens of milliseconds per keystroke.
export const firstRanked = 200;

// Which of the matches a statement ranks: at most the newest `firstRanked`
// (a keystroke's first answer) or `rankedMatches` (the ranked answer).
export type SearchPass = "first" | "ranked";

// Lower than any rowid: the bound of a query that ranks every match.
const noBound = "-9223372036854775808";

// The index keeps runs of three characters; a query of shorter terms only
// is matched against titles by a plain substring test.
const indexedLength = 3;

// Characters of text shown before the first match, so that the match stays
// in sight in the narrow column.
const contextBefore = 24;

// Title matches rank far above content ones.
const titleWeight = 10.0;

// What one search may hold. Each character is a trigram to look up and each
// term a clause of the statement: a pasted megabyte would hold the database
// for seconds, and some hundreds of terms exceed SQLite's expression depth.
// The messages name these numbers.
export const searchBounds = { characters: 256, terms: 32 } as const;

export type SearchRefusal = "search.tooLong" | "search.tooManyTerms";

// Why `query` is not searched, if it is not; the length is looked at first,
// so a huge text is never split.
export function searchRefusal(query: string): SearchRefusal | null {
  if (query.length > searchBounds.characters && query.trim().length > searchBounds.characters) return "search.tooLong";
  return searchTerms(query).length > searchBounds.terms ? "search.tooManyTerms" : null;
}

// A query refused by its bounds, named by the key of its message.
export class SearchRefused extends Error {
  constructor(readonly messageKey: SearchRefusal) {
    super(messageKey);
  }
}

// The words of the query. A NUL would end the full-text string early; it
// can match nothing anyway. A lone half of a surrogate pair (a paste cut in
// the middle of an emoji) becomes U+FFFD here already, so that the terms
// searched, marked and found in the note are the ones sent. A term typed
// again is kept once (letter case aside): each costs a pass over the notes
// that hold it, and "the" may be in all of them.
export function searchTerms(query: string): string[] {
  const seen = new Set<string>();
  return wellFormed(query.replaceAll("\0", ""))
    .split(/\s+/u)
    .filter((term) => {
      const key = term.toLowerCase();
      if (!term || seen.has(key)) return false;
      seen.add(key);
      return true;
    });
}

const quoted = (term: string) => `"${term.replaceAll('"', '""')}"`;
const likePattern = (term: string) => `%${term.replace(/[\\%_]/gu, (c) => `\\${c}`)}%`;
const characterCount = (term: string) => [...term].length;
// As SQLite's lower() does without ICU: ASCII letters only.
const sqliteLower = (text: string) => text.replace(/[A-Z]+/gu, (letters) => letters.toLowerCase());

export interface SearchStatement {
  query: string;
  values: SqlValue[];
}

// The statement that answers `text`, or none when there is nothing to search;
// text beyond the bounds raises SearchRefused.
// Given the folders' names (their paths), the folder-path part is left out
// when no path holds a term, so that such a search costs what it did
// before paths were searched; without them SQLite works it out.
export function searchStatement(text: string, folderNames?: readonly string[], pass: SearchPass = "ranked"): SearchStatement | null {
  const refusal = searchRefusal(text);
  if (refusal) throw new SearchRefused(refusal);
  const terms = searchTerms(text);
  if (terms.length === 0) return null;
  // Beside a longer term a short one would cost a scan of every match's
  // text and narrow little: it is left out (its occurrences are still marked).
  const indexed = terms.filter((term) => characterCount(term) >= indexedLength);
  const values: SqlValue[] = [];
  const bind = (value: SqlValue) => `$${values.push(value)}`;

  if (indexed.length === 0) {
    // Too short for the index: titles and folder paths alone, which the
    // folder index and the small folder table hold.
    const filters = terms
      .map((term) => {
        const pattern = bind(likePattern(term));
        return `(title LIKE ${pattern} ESCAPE '\\' OR folder_id IN (SELECT id FROM folders WHERE name LIKE ${pattern} ESCAPE '\\'))`;
      })
      .join(" AND ");
    const first = bind(terms[0]);
    // The first pass orders the first matches the title index gives, and
    // one more than it keeps tells that there are more: then the total is a
    // lower bound and the order is not yet the final one.
    const firstOnly = pass === "first";
    const limit = firstOnly ? ` LIMIT ${firstRanked + 1}` : "";
    const complete = firstOnly ? `r.total <= ${firstRanked}` : "1";
    return {
      query: `SELECT n.id, n.title, n.folder_id, f.name AS folder_name, ${firstOnly ? `min(r.total, ${firstRanked})` : "r.total"} AS total,
  ${complete} AS counted, ${complete} AS ranked, substr(n.content, 1, 240) AS excerpt, 1 AS excerpt_from
FROM (SELECT id, title, count(*) OVER () AS total FROM (SELECT id, title FROM note WHERE ${filters}${limit})
      ORDER BY instr(lower(title), lower(${first})) = 1 DESC, title COLLATE NOCASE, id LIMIT ${searchLimit}) r
JOIN note n ON n.id = r.id JOIN folders f ON f.id = n.folder_id
ORDER BY instr(lower(r.title), lower(${first})) = 1 DESC, r.title COLLATE NOCASE, r.id`,
      values,
    };
  }

  const { match, byPath, pathCount } = matchParts(indexed, bind, folderNames);
  const inTitle = bind(`title : (${indexed.map(quoted).join(" ")})`);
  const anchor = bind(indexed[0]);
  // The query as typed, as one string: notes holding it rank first.
  const phrase = terms.length > 1 ? bind(quoted(terms.join(" "))) : null;
  const notMatched = `id NOT IN (SELECT rowid FROM note_search WHERE note_search MATCH ${match})`;
  return rankedStatement({
    values,
    limit: pass === "first" ? firstRanked : rankedMatches,
    first: pass === "first",
    match,
    inTitle,
    anchor,
    phrase,
    // One phrase: its rarity is the same for every match, and not worth a
    // pass over all the notes that hold it.
    rank: indexed.length === 1 ? "bm25_frequency" : "bm25",
    byPath,
    byName: byPath ? " OR rowid IN (SELECT id FROM by_path WHERE named)" : "",
    pathOnly: byPath ? `\n      UNION ALL\n      SELECT id, 0.0, named, 0 FROM by_path WHERE ${notMatched}` : "",
    pathCount,
  });
}

// The full-text query of the indexed terms, and the notes found by folder
// path (see below) with their count, when some path holds a term.
function matchParts(
  indexed: string[],
  bind: (value: SqlValue) => string,
  folderNames: readonly string[] | undefined,
): { match: string; byPath: string; pathCount: string } {
  const match = bind(indexed.map(quoted).join(" "));
  // A note whose folder path holds some of the terms is found when the
  // rest are in its title or text, and ranks with the title matches when
  // they are in its title. The folder table is small; the notes of the
  // folders it gives are few, unless a term is in nearly every path: then
  // the terms that no path holds must be in the note's text, and the
  // index's few notes holding them are looked at instead of every note of
  // those folders. Paths are compared lowered as SQLite lowers (ASCII
  // letters only), so that no path the statement would find is missed.
  const lowered = indexed.map(sqliteLower);
  const paths = folderNames?.map(sqliteLower);
  const inNoPath = paths ? indexed.filter((_, at) => !paths.some((path) => path.includes(lowered[at]))) : [];
  if (inNoPath.length === indexed.length) return { match, byPath: "", pathCount: "" };
  const pathTerms = indexed.map((term) => ({ term, path: bind(term), text: bind(quoted(term)) }));
  const notes = inNoPath.length
    ? `(SELECT rowid AS id FROM note_search WHERE note_search MATCH ${bind(inNoPath.map(quoted).join(" "))}) k
      CROSS JOIN note n ON n.id = k.id JOIN path_folders f ON f.id = n.folder_id`
    : "path_folders f JOIN note n ON n.folder_id = f.id";
  const held = pathTerms.filter(({ term }) => !inNoPath.includes(term));
  const byPath = `path_folders(id, name) AS (SELECT id, lower(name) FROM folders
      WHERE ${held.map(({ path }) => `instr(lower(name), lower(${path}))`).join(" OR ")}),
    by_path(id, named) AS (SELECT n.id, ${pathTerms
      .map(({ path }) => `(instr(f.name, lower(${path})) OR instr(lower(n.title), lower(${path})))`)
      .join(" AND ")} FROM ${notes}
      WHERE ${held
        .map(({ path, text }) => `(instr(f.name, lower(${path})) OR n.id IN (SELECT rowid FROM note_search WHERE note_search MATCH ${text}))`)
        .join(" AND ")})`;
  const notMatched = `id NOT IN (SELECT rowid FROM note_search WHERE note_search MATCH ${match})`;
  return { match, byPath, pathCount: ` + (SELECT count(*) FROM by_path WHERE ${notMatched})` };
}

// Notes moved to the Trash leave the index in the background; until then
// their ids wait in note_search_stale, and no answer or count holds them.
const live = "rowid NOT IN (SELECT id FROM note_search_stale)";

// The indexed search, with or without the notes found by folder path. The
// bound is the rowid of the `limit`-th newest match when there are more
// matches than that; only notes from it on are ranked (rowid ranges
// are cheap for the index), and the total is then left uncounted.
function rankedStatement(parts: {
  values: SqlValue[];
  limit: number;
  // A first pass: an answer that ranked only some matches is not ranked.
  first: boolean;
  match: string;
  inTitle: string;
  anchor: string;
  phrase: string | null;
  rank: "bm25" | "bm25_frequency";
  byPath: string;
  byName: string;
  pathOnly: string;
  pathCount: string;
}): SearchStatement {
  const { values, limit, first, match, inTitle, anchor, phrase, rank, byPath, byName, pathOnly, pathCount } = parts;
  // One pass over the newest matches, one more than are ranked, gives the
  // bound and, when there are no more than that, their count.
  const bound = `bound(low, partial, found) AS (SELECT CASE WHEN count(*) > ${limit} THEN min(rowid) FILTER (WHERE newer < ${limit}) ELSE ${noBound} END,
        count(*) > ${limit}, count(*)
      FROM (SELECT rowid, row_number() OVER (ORDER BY rowid DESC) - 1 AS newer
        FROM (SELECT rowid FROM note_search WHERE note_search MATCH ${match} AND ${live} ORDER BY rowid DESC LIMIT ${limit + 1})))`;
  const newest = "rowid >= (SELECT low FROM bound)";
  const inPhrase = phrase ? `rowid IN (SELECT rowid FROM note_search WHERE note_search MATCH ${phrase} AND ${newest})` : "0";
  const ranked = `SELECT rowid AS id, ${rank}(note_search, ${titleWeight}, 1.0) AS score,
        rowid IN (SELECT rowid FROM note_search WHERE note_search MATCH ${inTitle} AND ${newest})${byName} AS in_title,
        ${inPhrase} AS phrase
      FROM note_search WHERE note_search MATCH ${match} AND ${newest} AND ${live}${pathOnly}
      ORDER BY phrase DESC, in_title DESC, score LIMIT ${searchLimit}`;
  // Only the best rows are read from the note table, for their excerpts.
  return {
    query: `WITH ${[bound, byPath].filter(Boolean).join(",\n  ")}
SELECT id, title, folder_id, folder_name, total, counted, ${first ? "counted" : "1"} AS ranked, substr(content, excerpt_from, 240) AS excerpt, excerpt_from
FROM (SELECT n.id, n.title, n.folder_id, n.content, f.name AS folder_name, r.phrase, r.in_title, r.score,
        CASE WHEN (SELECT partial FROM bound) THEN ${limit} ELSE (SELECT found FROM bound)${pathCount} END AS total,
        NOT (SELECT partial FROM bound) AS counted,
        max(1, instr(lower(n.content), lower(${anchor})) - ${contextBefore}) AS excerpt_from
      FROM (${ranked}) r JOIN note n ON n.id = r.id JOIN folders f ON f.id = n.folder_id)
ORDER BY phrase DESC, in_title DESC, score`,
    values,
  };
}

// The statement that counts every note `text` matches, for an answer that
// left its total uncounted; none when there is nothing to count.
export function countStatement(text: string, folderNames?: readonly string[]): SearchStatement | null {
  if (searchRefusal(text)) return null;
  const indexed = searchTerms(text).filter((term) => characterCount(term) >= indexedLength);
  if (indexed.length === 0) return null;
  const values: SqlValue[] = [];
  const { match, byPath, pathCount } = matchParts(indexed, (value) => `$${values.push(value)}`, folderNames);
  return {
    query: `${byPath ? `WITH ${byPath}\n` : ""}SELECT (SELECT count(*) FROM note_search WHERE note_search MATCH ${match} AND ${live})${pathCount} AS total`,
    values,
  };
}

// Every note `text` matches, counted.
export async function countMatches(handle: DatabaseHandle, text: string, folderNames?: readonly string[]): Promise<number | null> {
  const statement = countStatement(text, folderNames);
  if (!statement) return null;
  const rows = await handle.select<{ total: number }>(statement.query, statement.values);
  return rows?.[0]?.total ?? null;
}

export async function searchNotes(
  handle: DatabaseHandle,
  text: string,
  folderNames?: readonly string[],
  pass: SearchPass = "ranked",
): Promise<SearchAnswer> {
  const statement = searchStatement(text, folderNames, pass);
  if (!statement) return { query: text, hits: [], total: 0, counted: true, ranked: true };
  const rows = (await handle.select<SearchHit & { total: number; counted?: number; ranked?: number }>(statement.query, statement.values)) ?? [];
  return {
    query: text,
    // A note stored as a BLOB or a number by another program still gives a
    // title and an excerpt of text.
    hits: rows.map(({ total: _total, counted: _counted, ranked: _ranked, ...hit }) => ({
      ...hit,
      title: storedText(hit.title) ?? "",
      folder_name: storedText(hit.folder_name) ?? "",
      excerpt: storedText(hit.excerpt) ?? "",
    })),
    total: rows[0]?.total ?? 0,
    counted: rows[0]?.counted !== 0,
    ranked: rows[0]?.ranked !== 0,
  };
}

// The terms a note was found by, whose first occurrence it opens at: those
// long enough for the index, or every term when all are short.
export function matchedTerms(query: string): string[] {
  const terms = searchTerms(query);
  const indexed = terms.filter((term) => characterCount(term) >= indexedLength);
  return indexed.length > 0 ? indexed : terms;
}

const regExpSpecial = /[\\^$.*+?()[\]{}|/]/gu;

// Finds any of `terms`, letter case aside; at one place the longest wins.
export function termPattern(terms: readonly string[]): RegExp | null {
  if (terms.length === 0) return null;
  const alternatives = [...terms].sort((a, b) => b.length - a.length).map((term) => term.replace(regExpSpecial, "\\$&"));
  return new RegExp(alternatives.join("|"), "iu");
}

// Where the first of `terms` stands in `text`, in UTF-16 units.
export function firstMatch(text: string, terms: readonly string[]): { from: number; to: number } | null {
  const found = termPattern(terms)?.exec(text);
  return found ? { from: found.index, to: found.index + found[0].length } : null;
}

export interface ExcerptPart {
  text: string;
  marked: boolean;
}

// One line of the excerpt, starting at a word, with every occurrence of a
// term marked (letter case aside).
export function excerptParts(hit: Pick<SearchHit, "excerpt" | "excerpt_from">, terms: string[]): ExcerptPart[] {
  let line = hit.excerpt.replace(/\s+/gu, " ").trim();
  if (hit.excerpt_from > 1) {
    const space = line.indexOf(" ");
    const lower = line.toLowerCase();
    const firstMatch = Math.min(...terms.map((term) => lower.indexOf(term.toLowerCase())).filter((at) => at >= 0));
    if (space >= 0 && space < firstMatch) line = line.slice(space + 1);
    line = `…${line}`;
  }
  const ranges: [number, number][] = [];
  const lowered = line.toLowerCase();
  // A few characters change length in lower case; then nothing is marked
  // rather than the wrong letters.
  if (lowered.length !== line.length) return [{ text: line, marked: false }];
  for (const term of terms) {
    const needle = term.toLowerCase();
    for (let at = lowered.indexOf(needle); at >= 0 && needle; at = lowered.indexOf(needle, at + needle.length)) {
      ranges.push([at, at + needle.length]);
    }
  }
  ranges.sort((a, b) => a[0] - b[0]);
  const parts: ExcerptPart[] = [];
  let cursor = 0;
  for (const [start, end] of ranges) {
    if (end <= cursor) continue;
    const from = Math.max(start, cursor);
    if (from > cursor) parts.push({ text: line.slice(cursor, from), marked: false });
    parts.push({ text: line.slice(from, end), marked: true });
    cursor = end;
  }
  if (cursor < line.length) parts.push({ text: line.slice(cursor), marked: false });
  return parts;
}
