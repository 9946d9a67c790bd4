import { MergeView, unifiedMergeView } from "@codemirror/merge";
import { Compartment, EditorState, type Extension } from "@codemirror/state";
import { EditorView, lineNumbers } from "@codemirror/view";

// The diff of a version against the note's current text, read-only. Its
// own chunk, fetched when a version is first opened (never on the way to
// the first screen).

export type DiffLayout = "inline" | "side-by-side";

const look = EditorView.theme({
  "&": { backgroundColor: "var(--surface-container-high)", color: "var(--on-surface)", fontSize: "0.875rem" },
  "&.cm-focused": { outline: "2px solid var(--primary)", outlineOffset: "-2px" },
  ".cm-scroller": {
    fontFamily: 'ui-monospace, SFMono-Regular, Menlo, Monaco, Consolas, "Liberation Mono", "Courier New", monospace',
    lineHeight: "1.25rem",
  },
  ".cm-gutters": { backgroundColor: "var(--surface-container)", color: "var(--on-surface-variant)", border: "none" },
  ".cm-content ::selection": { backgroundColor: "color-mix(in srgb, var(--primary) 28%, transparent)" },
  // Lines tinted, changed words in the tokens' container pairs, which keep
  // their text readable in both appearances: removed in the error colour,
  // added in the primary one.
  "&.cm-merge-a .cm-changedLine, .cm-deletedChunk": { backgroundColor: "color-mix(in srgb, var(--error) 10%, transparent)" },
  "&.cm-merge-b .cm-changedLine, .cm-inlineChangedLine": { backgroundColor: "color-mix(in srgb, var(--primary) 10%, transparent)" },
  "&.cm-merge-a .cm-changedText, .cm-deletedChunk .cm-deletedText, &.cm-merge-b .cm-deletedText": {
    background: "var(--error-container)",
    color: "var(--on-error-container)",
  },
  "&.cm-merge-b .cm-changedText": { background: "var(--primary-container)", color: "var(--on-primary-container)" },
  "&.cm-merge-a .cm-changedLineGutter, .cm-deletedLineGutter": { background: "var(--error)" },
  "&.cm-merge-b .cm-changedLineGutter": { background: "var(--primary)" },
  ".cm-collapsedLines": { backgroundColor: "var(--surface-container)", color: "var(--on-surface-variant)" },
});

// Labelled apart when the label is to change.
function readOnly(label: string | null): Extension {
  return [
    EditorState.readOnly.of(true),
    EditorView.editable.of(false),
    // Still focusable, so the text can be scrolled and selected by keyboard.
    EditorView.contentAttributes.of({ tabindex: "0", "aria-readonly": "true", ...(label === null ? {} : { "aria-label": label }) }),
    EditorView.lineWrapping,
    lineNumbers(),
    look,
  ];
}

export interface DiffTexts {
  current: string;
  version: string;
  // Accessible names of the texts.
  currentLabel: string;
  versionLabel: string;
}

// Draws the diff into `parent`: inline, the version with the current
// text's lines it lacks shown as removed, or the two side by side, the
// current text first. Long unchanged stretches are folded.
export function showDiff(parent: HTMLElement, texts: DiffTexts, layout: DiffLayout): { destroy: () => void } {
  const collapseUnchanged = { margin: 3, minSize: 8 };
  if (layout === "inline") {
    const view = new EditorView({
      parent,
      state: EditorState.create({
        doc: texts.version,
        extensions: [
          readOnly(texts.versionLabel),
          unifiedMergeView({ original: texts.current, mergeControls: false, syntaxHighlightDeletions: false, collapseUnchanged }),
        ],
      }),
    });
    return view;
  }
  return new MergeView({
    parent,
    a: { doc: texts.current, extensions: readOnly(texts.currentLabel) },
    b: { doc: texts.version, extensions: readOnly(texts.versionLabel) },
    collapseUnchanged,
    gutter: true,
  });
}

export interface MergeTexts {
  ours: string;
  theirs: string;
  oursLabel: string;
  theirsLabel: string;
}

export interface ShownMerge {
  destroy: () => void;
  // The text on our side as edited so far.
  ours: () => string;
  // Puts another read-only text on the other side (the base, say).
  showOther: (text: string, label: string) => void;
}

// Our text, editable, beside another, read-only, their differences marked;
// each change of theirs has a button that takes it into ours.
export function showMerge(parent: HTMLElement, texts: MergeTexts): ShownMerge {
  const labelled = (label: string) => EditorView.contentAttributes.of({ "aria-label": label });
  const otherLabel = new Compartment();
  const view = new MergeView({
    parent,
    a: { doc: texts.ours, extensions: [EditorView.lineWrapping, lineNumbers(), look, labelled(texts.oursLabel)] },
    b: { doc: texts.theirs, extensions: [readOnly(null), otherLabel.of(labelled(texts.theirsLabel))] },
    revertControls: "b-to-a",
    gutter: true,
  });
  return {
    destroy: () => view.destroy(),
    ours: () => view.a.state.doc.toString(),
    showOther: (text, label) =>
      view.b.dispatch({ changes: { from: 0, to: view.b.state.doc.length, insert: text }, effects: otherLabel.reconfigure(labelled(label)) }),
  };
}
