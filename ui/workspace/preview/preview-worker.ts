import type { Root } from "hast";

// The thread that turns long notes into trees. One is started ahead of the
// first preview (its start and the parser's compilation cost more than a
// screen's parse in WebKitGTK) and kept for the next note; it is ended only
// when a parse it is busy with is no longer wanted or overruns its budget,
// and the next request starts a fresh one.

// What the worker answers: the whole note's tree in slices of top-level
// nodes, so that no message costs the main thread a long frame to take in.
export type WorkerAnswer =
  | { id: number; kind: "slice"; tree: Root; last: boolean; stages?: Record<string, number>; postedAt?: number }
  | { id: number; kind: "error"; error: string };

// `timed`: answer with one slice and the time of each stage of the parse
// (for the benchmarks), with the worker's clock at posting.
// `warm`: parse a sample, answering nothing, so that the parser's code is
// compiled before the first long note.
export type WorkerRequest = { id: number; text: string; timed?: boolean; warm?: boolean };

export type ParseFailure = "budget" | "error";

export interface ParseCallbacks {
  onSlice: (tree: Root, last: boolean) => void;
  onFailure: (failure: ParseFailure) => void;
}

let worker: Worker | undefined;
let lastId = 0;
// The request the worker is on; later ones wait in its queue.
const open = new Map<number, ParseCallbacks>();

function startWorker(): Worker | null {
  if (worker) return worker;
  try {
    worker = new Worker(new URL("./note-tree.worker.ts", import.meta.url));
  } catch {
    return null;
  }
  const own = worker;
  own.onmessage = (event: MessageEvent<WorkerAnswer>) => {
    const answer = event.data;
    const callbacks = open.get(answer.id);
    if (!callbacks) return;
    if (answer.kind === "slice") {
      if (answer.last) open.delete(answer.id);
      callbacks.onSlice(answer.tree, answer.last);
    } else {
      open.delete(answer.id);
      console.warn("The preview worker could not parse the note:", answer.error);
      callbacks.onFailure("error");
    }
  };
  own.onerror = (event) => {
    event.preventDefault();
    console.warn("The preview worker failed:", event.message);
    endWorker(own);
    for (const [id, callbacks] of open) {
      open.delete(id);
      callbacks.onFailure("error");
    }
  };
  return worker;
}

function endWorker(ending: Worker) {
  ending.terminate();
  if (worker === ending) worker = undefined;
}

// Starts the worker, which loads the parser and runs it over a sample
// meanwhile, unless it runs already.
export function warmPreviewWorker() {
  if (worker) return;
  startWorker()?.postMessage({ id: 0, text: "", warm: true } satisfies WorkerRequest);
}

// Parses `text` on the worker. Gives false when no worker can start. Past `budget` ms the worker is
// ended and the parse fails; so it is when cancelled while still running.
export function parseAway(text: string, budget: number, callbacks: ParseCallbacks): (() => void) | false {
  const running = startWorker();
  if (!running) return false;
  const id = ++lastId;
  const timer = setTimeout(() => {
    if (!open.has(id)) return;
    console.warn(`The preview worker took over ${budget} ms; showing the note's source`);
    open.delete(id);
    endWorker(running);
    callbacks.onFailure("budget");
  }, budget);
  const settle = <A extends unknown[]>(call: (...args: A) => void) => (...args: A) => {
    if (!open.has(id)) clearTimeout(timer);
    call(...args);
  };
  open.set(id, {
    onSlice: settle(callbacks.onSlice),
    onFailure: settle(callbacks.onFailure),
  });
  running.postMessage({ id, text } satisfies WorkerRequest);
  return () => {
    clearTimeout(timer);
    if (!open.delete(id)) return;
    // The worker may be deep in this note: a fresh one serves the next.
    endWorker(running);
    for (const [other, waiting] of open) {
      open.delete(other);
      waiting.onFailure("error");
    }
  };
}
