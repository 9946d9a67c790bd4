import { useEffect, useRef, useState } from "react";
import type { DatabaseHandle } from "../../data/database-handle";
import { searchNotes, searchTerms, type SearchAnswer } from "../../data/note-search";

export interface SearchState {
  query: string;
  setQuery: (query: string) => void;
  // The answer drawn now; it may be the previous query's while the latest is
  // on its way, never an older one after a newer.
  answer: SearchAnswer | null;
  failed: boolean;
}

// Searches as the user types. `revision` changes whenever the notes did, so
// the results are asked for again.
export function useNoteSearch(handle: DatabaseHandle | null, revision: unknown): SearchState {
  const [query, setQuery] = useState("");
  const [answer, setAnswer] = useState<SearchAnswer | null>(null);
  const [failed, setFailed] = useState(false);
  const latest = useRef(0);
  const hasTerms = searchTerms(query).length > 0;

  useEffect(() => {
    const ticket = ++latest.current;
    if (!hasTerms || !handle) return;
    searchNotes(handle, query).then(
      (found) => {
        if (latest.current !== ticket) return;
        setAnswer(found);
        setFailed(false);
      },
      (error) => {
        if (latest.current !== ticket) return;
        console.error("Failed to search notes:", error);
        setAnswer({ query, hits: [], total: 0 });
        setFailed(true);
      },
    );
  }, [handle, query, hasTerms, revision]);

  return { query, setQuery, answer: hasTerms ? answer : null, failed: hasTerms && failed };
}
