import type { NoteSummary } from "../../data/records";

// Finds notes by title for the quick switcher: titles that start with the
// query first, then those with a word that does, then those that hold it,
// then those that hold its letters in order (the closer together the better).
// Letter case is ignored; ties keep the shorter title first, then list order.

export interface TitleIndex {
  notes: NoteSummary[];
  lowered: string[];
}

export function titleIndex(notes: NoteSummary[]): TitleIndex {
  return { notes, lowered: notes.map((note) => note.title.toLowerCase()) };
}

const wordStart = /[\s\-_./:([{#]/u;

function score(title: string, query: string): number | null {
  const at = title.indexOf(query);
  if (at === 0) return 0;
  if (at > 0) {
    for (let from = at; from > 0; from = title.indexOf(query, from + 1)) {
      if (wordStart.test(title[from - 1])) return 1;
    }
    return 2;
  }
  // Letters in order: the score grows with the gaps between them.
  let position = -1;
  let first = -1;
  for (const letter of query) {
    position = title.indexOf(letter, position + 1);
    if (position < 0) return null;
    if (first < 0) first = position;
  }
  return 3 + (position - first + 1 - query.length) / (title.length + 1);
}

export function matchTitles(index: TitleIndex, query: string, limit: number): NoteSummary[] {
  const wanted = query.trim().toLowerCase();
  if (!wanted) return index.notes.slice(0, limit);
  const found: { note: NoteSummary; score: number; order: number }[] = [];
  index.lowered.forEach((title, order) => {
    const value = score(title, wanted);
    if (value !== null) found.push({ note: index.notes[order], score: value, order });
  });
  found.sort((a, b) => a.score - b.score || a.note.title.length - b.note.title.length || a.order - b.order);
  return found.slice(0, limit).map((entry) => entry.note);
}
