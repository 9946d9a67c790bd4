import type { EditorView } from "@codemirror/view";

// The one place that reads what CodeMirror's view keeps to itself: its
// observer's delayed read of the page's changes, the page's selection that
// observer keeps, and the view's scheduled measure. The typing fast path
// (create-editor.ts) needs them to leave a key to the web engine and read it
// after the paint. Every shape is checked once per view; when one is not as
// expected the view gets no internals, and typing takes the plain path,
// slower in WebKitGTK but correct.
//
// Why the versions are pinned: these fields are no part of CodeMirror's API,
// and a minor release may rename them or change what they mean without a
// word. So package.json names exact versions of @codemirror/* and @lezer/*,
// and an upgrade is a change of its own. view-internals.test.ts is the
// canary: it builds a real view and fails naming the internal that moved,
// or the behaviour that changed. When it fails, read the new version's
// DOMObserver (delayedFlush, forceFlush, flush, readSelectionRange,
// editContext) and EditorView (measureScheduled, measure, requestMeasure,
// update) in node_modules/@codemirror/view/dist/index.js, adapt this
// module, then run tests/e2e/editor/typing-race.test.ts in the real window
// and bench/editor/typing.measure.ts. If they cannot be adapted, the
// upgrade can still land: the check refuses the view, and typing costs a
// few milliseconds more a key.

export interface ViewInternals {
  // The editor is already waiting to read the page's changes, by its own
  // delayed read or one deferred here: a key typed now is read with them.
  readonly readDeferred: boolean;
  // Holds the editor's reading of the page's changes back, as its own
  // delayed read does, until the returned function reads them or a change
  // of the editor's does first. `frame` is the animation frame (of the
  // view's window) that will call the read: the editor cancels it when it
  // reads sooner.
  deferRead(frame: number): () => void;
  // Drops the measure scheduled for the next frame; the next read or change
  // schedules it again.
  cancelScheduledMeasure(): void;
}

interface Observer {
  delayedFlush: number;
  editContext: unknown;
  forceFlush(): void;
  readSelectionRange(): boolean;
}

interface Internals {
  observer: Observer;
  measureScheduled: number;
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null;

// The first internal that is not as expected, named as CodeMirror names it,
// or null when every shape is right.
export function missingInternal(view: unknown): string | null {
  if (!isObject(view)) return "EditorView";
  const { observer } = view;
  if (!isObject(observer)) return "EditorView.observer (an object)";
  if (typeof observer.delayedFlush !== "number") return "DOMObserver.delayedFlush (a number)";
  if (typeof observer.forceFlush !== "function") return "DOMObserver.forceFlush (a method)";
  if (typeof observer.readSelectionRange !== "function") return "DOMObserver.readSelectionRange (a method)";
  if (!("editContext" in observer)) return "DOMObserver.editContext (null unless EditContext is used)";
  if (typeof view.measureScheduled !== "number") return "EditorView.measureScheduled (a number)";
  return null;
}

function internalsOf(view: Internals & EditorView): ViewInternals {
  const { observer } = view;
  // The editor keeps the page's selection as its selection events tell it,
  // and a change of its own (the background parser's, say) that comes
  // between the engine's edit and that event takes in a held key with the
  // caret before it: the next key would then land before the last. The
  // input event follows the edit in the same task, with the caret already
  // moved, so the editor is told there.
  view.contentDOM.addEventListener("input", () => {
    if (observer.delayedFlush >= 0) observer.readSelectionRange();
  });
  return {
    get readDeferred() {
      return observer.delayedFlush >= 0;
    },
    deferRead(frame) {
      observer.delayedFlush = frame;
      return () => {
        // Only while this hold is still the observer's: it may have been read.
        if (observer.delayedFlush === frame) observer.forceFlush();
      };
    },
    cancelScheduledMeasure() {
      if (view.measureScheduled < 0) return;
      cancelAnimationFrame(view.measureScheduled);
      view.measureScheduled = -1;
    },
  };
}

const checked = new WeakMap<EditorView, ViewInternals | null>();
const reported = new Set<string>();

// The view's internals, or null when they are not as this module expects or
// the view edits through EditContext (Chrome on Android), which changes no
// page content that could be read after the paint.
export function viewInternals(view: EditorView): ViewInternals | null {
  let internals = checked.get(view);
  if (internals === undefined) {
    const missing = missingInternal(view);
    const shaped = missing ? null : (view as Internals & EditorView);
    internals = shaped && !shaped.observer.editContext ? internalsOf(shaped) : null;
    checked.set(view, internals);
    // Said once a page, so that a changed CodeMirror shows in the log.
    if (missing && !reported.has(missing)) {
      reported.add(missing);
      console.warn(`Source editor: CodeMirror has no ${missing}; typed keys take the plain path.`);
    }
  }
  return internals;
}
