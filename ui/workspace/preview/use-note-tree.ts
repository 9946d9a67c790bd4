import type { Root } from "hast";
import { startTransition, useEffect, useMemo, useState } from "react";
import { noteTree, openingPart } from "./note-tree";
import { confineStyles } from "./safe-html";

// Notes up to this many characters are turned into a tree on the spot.
// Beyond it the window shows the tree of the opening part at once and the
// whole note's tree when a worker has made it.
export const wholeAtOnce = 24_000;
const openingLength = 8_000;

// Parses `text` on a worker thread, or after the next frame on this one when
// no worker can start. The worker ends with its answer, and its memory with it.
function treeAway(text: string, done: (tree: Root) => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let worker: Worker | undefined;
  const here = () => {
    worker?.terminate();
    worker = undefined;
    timer = setTimeout(() => done(noteTree(text)), 0);
  };
  try {
    worker = new Worker(new URL("./note-tree.worker.ts", import.meta.url));
  } catch {
    here();
    return () => clearTimeout(timer);
  }
  worker.onmessage = (event: MessageEvent<{ tree?: Root; error?: string }>) => {
    const { tree, error } = event.data;
    if (!tree) {
      console.warn("The preview worker could not parse the note; parsing on the main thread:", error);
      return here();
    }
    worker?.terminate();
    worker = undefined;
    done(tree);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    console.warn("The preview worker failed; parsing on the main thread:", event.message);
    here();
  };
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
  const first = useMemo(() => confineStyles(noteTree(long ? openingPart(text, openingLength) : text)), [text, long]);
  useEffect(() => {
    if (!long) return;
    let current = true;
    const cancel = treeAway(text, (tree) => {
      if (current) startTransition(() => setWhole({ text, tree: confineStyles(tree) }));
    });
    return () => {
      current = false;
      cancel();
    };
  }, [text, long]);
  if (!long) return { tree: first, complete: true, long };
  return whole?.text === text ? { tree: whole.tree, complete: true, long } : { tree: first, complete: false, long };
}
