import type { Root, RootContent } from "hast";
import { noteTree, timedNoteTree } from "./note-tree";
import type { WorkerAnswer, WorkerRequest } from "./preview-worker";
import { warmUpSample } from "./warm-up-sample";

// Turns a note into its sanitised tree away from the main thread, so a long
// note does not hold up the window while it is parsed. The whole note is
// parsed at once (its references and footnotes span it); only the answer is
// cut, before a top-level element, so that each slice is cheap to copy in
// and to make ready for drawing, in a task of its own on the main thread.

// Nodes per slice, counted over whole subtrees.
const sliceNodes = 1_000;

function nodesIn(node: RootContent): number {
  let count = 0;
  const pending: RootContent[] = [node];
  while (pending.length) {
    const next = pending.pop()!;
    count++;
    if (next.type === "element") for (const child of next.children) pending.push(child);
  }
  return count;
}

function postSlices(id: number, tree: Root) {
  let slice: RootContent[] = [];
  let size = 0;
  for (const node of tree.children) {
    if (size >= sliceNodes && node.type === "element") {
      self.postMessage({ id, kind: "slice", tree: { type: "root", children: slice }, last: false } satisfies WorkerAnswer);
      slice = [];
      size = 0;
    }
    slice.push(node);
    size += nodesIn(node);
  }
  self.postMessage({ id, kind: "slice", tree: { type: "root", children: slice }, last: true } satisfies WorkerAnswer);
}

self.onmessage = (event: MessageEvent<WorkerRequest>) => {
  const { id, text, timed, warm } = event.data;
  try {
    if (warm) {
      const sample = warmUpSample(24_000);
      for (let round = 0; round < 3; round++) noteTree(sample);
      return;
    }
    if (timed) {
      const { tree, stages } = timedNoteTree(text);
      const postedAt = performance.timeOrigin + performance.now();
      self.postMessage({ id, kind: "slice", tree, last: true, stages, postedAt } satisfies WorkerAnswer);
      return;
    }
    postSlices(id, noteTree(text));
  } catch (error) {
    self.postMessage({ id, kind: "error", error: String(error) } satisfies WorkerAnswer);
  }
};
