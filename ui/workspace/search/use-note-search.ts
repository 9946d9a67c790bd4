import { useEffect, useMemo, useRef, useState } from "react";
import type { DatabaseHandle } from "../../data/database-handle";
import { countMatches, searchNotes, searchRefusal, searchTerms, type SearchAnswer, type SearchRefusal } from "../../data/note-search";

export interface SearchState {
  query: string;
  setQuery: (query: string) => void;
  // The answer to `query`; or, for a moment while that one is on its way,
  // the previous query's, marked `stale`. Never an older query's after a
  // newer one was answered, failed or refused.
  answer: SearchAnswer | null;
  stale: boolean;
  failed: boolean;
  // Why `query` is not searched at all (too long, too many terms).
  refusal: SearchRefusal | null;
}

// How long the previous query's results stay, dimmed, while the next one's
// are on their way: long enough that typing does not blink, short enough
// that a slow answer never leaves another query's results standing.
export const staleShownMs = 400;

// An answer that ranked only the newest of very many matches has them all
// counted once the query has stayed this long: typing never waits for a
// count, and a count is only made for a query the user stopped at. A
// keystroke's first answer that ranked only its newest matches is ranked
// in full then too.
export const countAfterMs = 300;

// Searches as the user types. `revision` changes whenever the notes did, so
// the results are asked for again. One search runs at a time: text typed
// meanwhile waits for it, and only the latest waiting text is searched, so a
// slow search on a huge library never queues up one per key stroke.
// `folderNames` are the folders' paths, which the search matches too.
export function useNoteSearch(handle: DatabaseHandle | null, revision: unknown, folderNames?: readonly string[]): SearchState {
  const [query, setQuery] = useState("");
  const [answer, setAnswer] = useState<SearchAnswer | null>(null);
  const [failedFor, setFailedFor] = useState<string | null>(null);
  // The query whose wait has outlasted the previous results.
  const [waitedFor, setWaitedFor] = useState<string | null>(null);
  const latest = useRef(0);
  const running = useRef(false);
  const waiting = useRef<(() => void) | null>(null);
  // The query last asked for: asked again (the notes changed) it gets the
  // ranked answer at once, so that its results do not change order twice.
  const asked = useRef<string | null>(null);
  const refusal = useMemo(() => searchRefusal(query), [query]);
  const hasTerms = !refusal && searchTerms(query).length > 0;

  useEffect(() => {
    const ticket = ++latest.current;
    waiting.current = null;
    const pass = asked.current === query ? "ranked" : "first";
    asked.current = hasTerms && handle ? query : null;
    if (!hasTerms || !handle) return;
    const run = () => {
      running.current = true;
      searchNotes(handle, query, folderNames, pass)
        .then(
          (found) => {
            if (latest.current !== ticket) return;
            setAnswer(found);
            setFailedFor(null);
          },
          (error) => {
            if (latest.current !== ticket) return;
            console.error("Failed to search notes:", error);
            setAnswer(null);
            setFailedFor(query);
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

  // The ranked answer and the count run beside the searches, not in their
  // turn, so a key typed meanwhile is answered at once; each lands only on
  // the answer it was made for, while that answer is shown. An answer
  // ranked and still uncounted gets its count after the same pause.
  useEffect(() => {
    if (!handle || !answer || (answer.ranked && answer.counted) || answer.query !== query) return;
    let shown = true;
    const followUp = async (): Promise<SearchAnswer | null> => {
      if (!answer.ranked) return searchNotes(handle, answer.query, folderNames);
      const total = await countMatches(handle, answer.query, folderNames);
      return total === null ? null : { ...answer, total, counted: true };
    };
    const timer = setTimeout(() => {
      followUp().then(
        (next) => {
          if (shown && next) setAnswer((current) => (current === answer ? next : current));
        },
        (error) => console.error(`Failed to ${answer.ranked ? "count" : "rank"} the search's matches:`, error),
      );
    }, countAfterMs);
    return () => {
      shown = false;
      clearTimeout(timer);
    };
  }, [handle, answer, query, folderNames]);

  useEffect(() => {
    const timer = setTimeout(() => setWaitedFor(query), staleShownMs);
    return () => clearTimeout(timer);
  }, [query]);

  const failed = hasTerms && failedFor === query;
  const fresh = hasTerms && answer !== null && answer.query === query;
  const stale = hasTerms && !fresh && !failed && answer !== null && waitedFor !== query;
  return { query, setQuery, answer: fresh || stale ? answer : null, stale, failed, refusal };
}
