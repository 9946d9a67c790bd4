import type { Root } from "hast";
import { startTransition, useEffect, useMemo, useState } from "react";
import { parsesQuickly } from "../markdown-cost";
import { noteTree, openingPart, sourceTree } from "./note-tree";
import { confineStyles } from "./safe-html";

// Notes up to this many characters are turned into a tree on the spot
// (unless they would be slow to parse).
// Beyond it the window shows the tree of the opening part at once and the
// whole note's tree when a worker has made it.
export const wholeAtOnce = 24_000;
const openingLength = 8_000;

// How long a worker may spend on one note before the note is shown as its
// source instead.
export const parseBudget = 10_000;

// Parses `text` on a worker thread, or after the next frame on this one when
// no worker can start. The worker ends with its answer, and its memory with
// it; a worker that fails or overruns its budget is ended, and the note is
// shown as its source.
function treeAway(text: string, done: (tree: Root) => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let worker: Worker | undefined;
  try {
    worker = new Worker(new URL("./note-tree.worker.ts", import.meta.url));
  } catch {
    timer = setTimeout(() => done(noteTree(text)), 0);
    return () => clearTimeout(timer);
  }
  const finish = (tree: Root) => {
    worker?.terminate();
    worker = undefined;
    clearTimeout(timer);
    done(tree);
  };
  worker.onmessage = (event: MessageEvent<{ tree?: Root; error?: string }>) => {
    const { tree, error } = event.data;
    if (!tree) console.warn("The preview worker could not parse the note; showing its source:", error);
    finish(tree ?? sourceTree(text));
  };
  worker.onerror = (event) => {
    event.preventDefault();
    console.warn("The preview worker failed; showing the note's source:", event.message);
    finish(sourceTree(text));
  };
  timer = setTimeout(() => {
    console.warn(`The preview worker took over ${parseBudget / 1000} s; showing the note's source`);
    finish(sourceTree(text));
  }, parseBudget);
  worker.postMessage(text);
  return () => {
    worker?.terminate();
    clearTimeout(timer);
  };
}

// The sanitised tree to draw for `text`, whether it is the whole note's
// (rather than its opening, while the whole is being made), and whether the
// note counts as long.
export function useNoteTree(text: string): { tree: Root; complete: boolean; long: boolean } {
  const [whole, setWhole] = useState<{ text: string; tree: Root } | null>(null);
  const long = text.length > wholeAtOnce;
  // A note that would be slow to parse is shown as its source until a
  // worker has parsed it.
  const { first, quick } = useMemo(() => {
    const opening = long ? openingPart(text, openingLength) : text;
    const quick = parsesQuickly(opening);
    return { first: confineStyles(quick ? noteTree(opening) : sourceTree(text)), quick };
  }, [text, long]);
  const away = long || !quick;
  useEffect(() => {
    if (!away) return;
    let current = true;
    const cancel = treeAway(text, (tree) => {
      if (current) startTransition(() => setWhole({ text, tree: confineStyles(tree) }));
    });
    return () => {
      current = false;
      cancel();
    };
  }, [text, away]);
  if (!away) return { tree: first, complete: true, long };
  return whole?.text === text ? { tree: whole.tree, complete: true, long } : { tree: first, complete: false, long };
}
