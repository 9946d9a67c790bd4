import { redo, undo } from "@codemirror/commands";
import { findNext, openSearchPanel, SearchQuery, setSearchQuery } from "@codemirror/search";
import { EditorView } from "@codemirror/view";
import { afterEach, describe, expect, it, vi } from "vitest";
import pinned from "../../../../package.json";
import { createEditor } from "./create-editor";
import { readTypedKey } from "./typed-key";
import { missingInternal, viewInternals } from "./view-internals";

let cleanup: () => void = () => undefined;
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function editorWith(text: string) {
  const parent = document.body.appendChild(document.createElement("div"));
  const changes: string[] = [];
  const editor = createEditor(parent, { text, placeholder: "", label: "", phrases: {}, onChange: (doc) => changes.push(doc.toString()) });
  cleanup = () => {
    editor.destroy();
    parent.remove();
  };
  return { view: editor.view, changes };
}

// A key as the web engine announces it; whether the editor took it itself.
function typeKey(view: EditorView, data: string): boolean {
  const event = new InputEvent("beforeinput", { inputType: "insertText", data, bubbles: true, cancelable: true });
  view.contentDOM.dispatchEvent(event);
  return event.defaultPrevented;
}

// What the web engine does with a key left to it: the character goes into
// the line's text at the caret, and the caret after it.
function engineTypes(view: EditorView, data: string) {
  const text = view.contentDOM.querySelector(".cm-line")!.firstChild as Text;
  text.insertData(text.length, data);
  getSelection()!.collapse(text, text.length);
}

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
const frames = async (count: number) => {
  for (let i = 0; i < count; i++) await new Promise((resolve) => requestAnimationFrame(resolve));
};

// Fails when @codemirror/view changes what the typing fast path reads. Then
// read the policy at the top of view-internals.ts before anything else.
describe("CodeMirror's internals that the typing fast path reads", () => {
  const version = pinned.dependencies["@codemirror/view"];

  it("are all there, with the shapes the fast path expects", () => {
    const { view } = editorWith("hello");
    const missing = missingInternal(view);
    if (missing) throw new Error(`@codemirror/view ${version} has no ${missing}: see view-internals.ts before upgrading`);
    expect(viewInternals(view), `@codemirror/view ${version}: the view was refused`).not.toBeNull();
  });

  it("hold the page's changes while a read is deferred, until the read takes them in once", async () => {
    const { view } = editorWith("hello");
    view.dispatch({ selection: { anchor: 5 } });
    const internals = viewInternals(view)!;
    const read = internals.deferRead(requestAnimationFrame(() => undefined));
    // A measure reads the page too: the fast path drops it with every key.
    internals.cancelScheduledMeasure();
    expect(internals.readDeferred).toBe(true);
    engineTypes(view, "!");
    await nextTask();
    expect(view.state.doc.toString(), `@codemirror/view ${version} read the page while DOMObserver.delayedFlush held it`).toBe("hello");
    read();
    expect(view.state.doc.toString(), `@codemirror/view ${version}: DOMObserver.forceFlush did not read the page`).toBe("hello!");
    expect(view.state.selection.main.head).toBe(6);
    expect(internals.readDeferred).toBe(false);
    read();
    expect(view.state.doc.toString()).toBe("hello!");
  });

  it("let a change of the editor take in the held changes first, after which the read does nothing", async () => {
    const { view } = editorWith("hello");
    view.dispatch({ selection: { anchor: 5 } });
    const internals = viewInternals(view)!;
    const read = internals.deferRead(requestAnimationFrame(() => undefined));
    internals.cancelScheduledMeasure();
    engineTypes(view, "?");
    await nextTask();
    view.dispatch({});
    await nextTask();
    expect(view.state.doc.toString(), `@codemirror/view ${version}: EditorView.update did not read a held change`).toBe("hello?");
    expect(internals.readDeferred).toBe(false);
    read();
    expect(view.state.doc.toString()).toBe("hello?");
  });

  // The background parser's dispatch can come between the engine's edit and
  // the page's selection event, and takes in the held key: with the caret
  // the editor last saw, before the key, the next key would land before it.
  it("keep the caret after a held key that a change of the editor takes in before the selection event", async () => {
    const { view } = editorWith("hello");
    view.focus();
    view.dispatch({ selection: { anchor: 5 } });
    expect(typeKey(view, "!")).toBe(false);
    engineTypes(view, "!");
    view.contentDOM.dispatchEvent(new InputEvent("input", { inputType: "insertText", data: "!", bubbles: true }));
    view.dispatch({});
    await nextTask();
    expect([view.state.doc.toString(), view.state.selection.main.head]).toEqual(["hello!", 6]);
  });

  it("measure again on the next request after the scheduled measure is dropped", async () => {
    const { view } = editorWith("hello");
    const internals = viewInternals(view)!;
    await frames(2);
    const measured = vi.fn();
    view.requestMeasure({ read: measured });
    internals.cancelScheduledMeasure();
    await frames(2);
    expect(measured, `@codemirror/view ${version} measured after EditorView.measureScheduled was cancelled`).not.toHaveBeenCalled();
    view.requestMeasure();
    await frames(2);
    expect(measured, `@codemirror/view ${version} scheduled no measure after EditorView.measureScheduled was reset`).toHaveBeenCalledOnce();
  });

  it("let a key typed at the caret go to the engine, and read it before the next event", async () => {
    const { view, changes } = editorWith("hello");
    view.dispatch({ selection: { anchor: 5 } });
    expect(typeKey(view, "!")).toBe(false);
    engineTypes(view, "!");
    await nextTask();
    expect(view.state.doc.toString()).toBe("hello");
    readTypedKey();
    expect(view.state.doc.toString()).toBe("hello!");
    expect(changes).toEqual(["hello!"]);
  });
});

type Alteration = (view: Record<string, any>) => () => void;

// Replaces a field of `owner` until the returned function puts it back.
function replaced(owner: Record<string, any>, key: string, value?: unknown): () => void {
  const own = Object.getOwnPropertyDescriptor(owner, key);
  if (value === undefined) delete owner[key];
  else Object.defineProperty(owner, key, { value, writable: true, configurable: true });
  return () => {
    if (own) Object.defineProperty(owner, key, own);
    else delete owner[key];
  };
}

// A later CodeMirror, as seen by the check: each is put back once the view is
// checked, since the editor itself still needs the field.
const laterVersions: [string, Alteration, string | null][] = [
  ["no observer", (view) => replaced(view, "observer", null), "EditorView.observer"],
  ["the delayed read renamed", (view) => replaced(view.observer, "delayedFlush"), "DOMObserver.delayedFlush"],
  ["the delayed read no longer a frame number", (view) => replaced(view.observer, "delayedFlush", false), "DOMObserver.delayedFlush"],
  ["no forceFlush", (view) => replaced(view.observer, "forceFlush", null), "DOMObserver.forceFlush"],
  ["no readSelectionRange", (view) => replaced(view.observer, "readSelectionRange", null), "DOMObserver.readSelectionRange"],
  ["no editContext field", (view) => replaced(view.observer, "editContext"), "DOMObserver.editContext"],
  ["the scheduled measure not a number", (view) => replaced(view, "measureScheduled", null), "EditorView.measureScheduled"],
  ["EditContext in use", (view) => replaced(view.observer, "editContext", {}), null],
];

describe("the editor without the internals it expects", () => {
  it.each(laterVersions)("with %s, types, selects, undoes and finds on the plain path", (_, alter, named) => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const { view, changes } = editorWith("hello");
    const putBack = alter(view as unknown as Record<string, any>);
    if (named) expect(missingInternal(view)).toContain(named);
    else expect(missingInternal(view)).toBeNull();
    expect(viewInternals(view)).toBeNull();
    putBack();

    view.dispatch({ selection: { anchor: 5 } });
    expect([..." world"].map((key) => typeKey(view, key))).toEqual(Array(6).fill(true));
    expect([view.state.doc.toString(), view.state.selection.main.head]).toEqual(["hello world", 11]);

    view.dispatch({ selection: { anchor: 6, head: 11 } });
    for (const key of "there") typeKey(view, key);
    expect([view.state.doc.toString(), view.state.selection.main.head]).toEqual(["hello there", 11]);
    expect(changes.at(-1)).toBe("hello there");

    while (undo(view));
    expect(view.state.doc.toString()).toBe("hello");
    while (redo(view));
    expect(view.state.doc.toString()).toBe("hello there");

    openSearchPanel(view);
    view.dispatch({ effects: setSearchQuery.of(new SearchQuery({ search: "there" })) });
    view.dispatch({ selection: { anchor: 0 } });
    findNext(view);
    expect(view.state.selection.main).toMatchObject({ from: 6, to: 11 });
  });
});
