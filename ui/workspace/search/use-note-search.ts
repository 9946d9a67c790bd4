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
// the results are asked for again. One search runs at a time: text typed
// meanwhile waits for it, and only the latest waiting text is searched, so a
// slow search on a huge library never queues up one per key stroke.
// `folderNames` are the folders' paths, which the search matches too.
export function useNoteSearch(handle: DatabaseHandle | null, revision: unknown, folderNames?: readonly string[]): SearchState {
  const [query, setQuery] = useState("");
  const [answer, setAnswer] = useState<SearchAnswer | null>(null);
  const [failed, setFailed] = useState(false);
  const latest = useRef(0);
  const running = useRef(false);
  const waiting = useRef<(() => void) | null>(null);
  const hasTerms = searchTerms(query).length > 0;

  useEffect(() => {
    const ticket = ++latest.current;
    waiting.current = null;
    if (!hasTerms || !handle) return;
    const run = () => {
      running.current = true;
      searchNotes(handle, query, folderNames)
        .then(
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
        )
        .finally(() => {
          running.current = false;
          const next = waiting.current;
          waiting.current = null;
          next?.();
        });
    };
    if (running.current) waiting.current = run;
    else run();
  }, [handle, query, hasTerms, revision, folderNames]);

  return { query, setQuery, answer: hasTerms ? answer : null, failed: hasTerms && failed };
}
