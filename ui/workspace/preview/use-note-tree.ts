import type { Root } from "hast";
import { startTransition, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { parsesQuickly } from "../markdown-cost";
import { noteTree, openingPart, sourceTree } from "./note-tree";
import { parseAway, type ParseFailure } from "./preview-worker";
import { confineStyles } from "./safe-html";

// Notes up to this many characters are turned into a tree on the spot
// (unless they would be slow to parse).
// Beyond it the window shows the tree of the opening part first and the
// whole note's tree when a worker has made it.
export const wholeAtOnce = 24_000;
const openingLength = 4_000;

// How long a worker may spend on one note before the note is shown as its
// source, with a message and a way to try again (with twice the time).
export const parseBudget = 10_000;

// The whole trees of the last notes previewed, by text: going back to the
// source and to the preview again parses nothing.
const keptTrees = new Map<string, Root[]>();
const treesKept = 2;

function keep(text: string, slices: Root[]) {
  keptTrees.delete(text);
  keptTrees.set(text, slices);
  while (keptTrees.size > treesKept) keptTrees.delete(keptTrees.keys().next().value!);
}

export interface NoteTree {
  // The sanitised tree in slices of top-level nodes, drawn in order.
  slices: Root[];
  // The whole note's tree rather than its opening or its source while the
  // whole is being made.
  complete: boolean;
  long: boolean;
  // Share of the note's text that is not in `slices` yet (0 to 1).
  missing: number;
  // Why the note is shown as its source, when a worker gave up on it.
  failure: ParseFailure | null;
  retry: () => void;
  // The tree is an earlier text's, kept in sight while this one's is made.
  earlier: boolean;
}

interface Progress {
  text: string;
  attempt: number;
  slices?: Root[];
  failure?: ParseFailure;
}

// The sanitised tree to draw for `text`, as far as it is made. `budget` is
// the worker's time for one note, in ms. `keepEarlier`: a text that follows
// typing shows the last whole tree drawn until its own is whole, rather than
// its opening or a blank (the reader's place stays). `prepare` is handed
// each slice from a worker as it arrives, in the task that takes it in.
export function useNoteTree(text: string, budget = parseBudget, keepEarlier = false, prepare?: (slice: Root) => void): NoteTree {
  const long = text.length > wholeAtOnce;
  const [attempt, setAttempt] = useState(0);
  const [progress, setProgress] = useState<Progress | null>(null);
  const retry = useCallback(() => setAttempt((count) => count + 1), []);
  const kept = keptTrees.get(text);
  // A note that would be slow to parse is shown as its source until a
  // worker has parsed it; a long one shows its opening, parsed here (a few
  // milliseconds), while a worker parses the whole.
  const { first, covered, quick } = useMemo(() => {
    const opening = long ? openingPart(text, openingLength) : text;
    const quick = parsesQuickly(opening);
    // A note whose whole tree is kept shows that at once.
    const tree = keptTrees.has(text) ? sourceTree("") : quick ? noteTree(opening) : sourceTree(text);
    return { first: confineStyles(tree), covered: opening.length, quick };
  }, [text, long]);
  const away = (long || !quick) && !kept;
  const earlier = useRef<Root[] | null>(null);
  const earlierShown = keepEarlier && away && earlier.current !== null;

  useEffect(() => {
    if (!away) return;
    let current = true;
    const received: Root[] = [];
    const report = (next: Omit<Progress, "text" | "attempt">) => {
      if (current) startTransition(() => setProgress({ text, attempt, ...next }));
    };
    const finish = () => {
      keep(text, received);
      report({ slices: received });
    };
    const cancel = parseAway(text, budget * 2 ** attempt, {
      // Each slice is taken in by a task of its own.
      onSlice: (tree, last) => {
        const slice = confineStyles(tree);
        received.push(slice);
        prepare?.(slice);
        if (last) finish();
      },
      onFailure: (failure) => report({ failure }),
    });
    if (cancel) {
      return () => {
        current = false;
        cancel();
      };
    }
    // No worker: after the next frame, on this thread.
    const timer = setTimeout(() => {
      received.push(confineStyles(noteTree(text)));
      finish();
    }, 0);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [text, long, quick, away, attempt, budget, earlierShown, prepare]);

  const now = progress?.text === text && progress.attempt === attempt ? progress : null;
  const shown = useMemo((): Omit<NoteTree, "long" | "retry" | "earlier"> => {
    const done = { failure: null, missing: 0, complete: true };
    if (kept) return { ...done, slices: kept };
    if (!away) return { ...done, slices: [first] };
    if (now?.slices) return { ...done, slices: now.slices };
    if (now?.failure) return { ...done, slices: [confineStyles(sourceTree(text))], failure: now.failure };
    const waiting = { failure: null, complete: false };
    // Nothing from the worker yet: the opening, or the source of a slow note.
    if (!quick) return { ...waiting, slices: [first], missing: 0 };
    return { ...waiting, slices: [first], missing: 1 - covered / text.length };
  }, [kept, away, first, covered, now, quick, text]);
  useEffect(() => {
    if (keepEarlier && shown.complete) earlier.current = shown.slices;
  }, [keepEarlier, shown]);
  if (earlierShown && !shown.complete) return { slices: earlier.current!, complete: false, missing: 0, failure: null, long, retry, earlier: true };
  return { ...shown, long, retry, earlier: false };
}
