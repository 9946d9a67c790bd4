import { defaultKeymap, history, historyKeymap, indentWithTab } from "@codemirror/commands";
import { markdownKeymap, markdownLanguage } from "@codemirror/lang-markdown";
import { parsesQuickly } from "../../markdown-cost";
import { HighlightStyle, indentUnit, LanguageDescription, LanguageSupport, syntaxHighlighting } from "@codemirror/language";
import { languages } from "@codemirror/language-data";
import { highlightSelectionMatches, search, searchKeymap } from "@codemirror/search";
import { Annotation, EditorSelection, EditorState, Prec, StateField, Transaction, type Text } from "@codemirror/state";
import { Decoration, EditorView, keymap, placeholder, type DecorationSet } from "@codemirror/view";
import { tags } from "@lezer/highlight";
import { fencedCodeColours } from "./fenced-code-colours";
import { findPanel } from "./find-panel";
import { changeBetween } from "./followed-change";
import { awaitTypedKey } from "./typed-key";
import { viewInternals } from "./view-internals";

// The source editor proper, in a chunk of its own that the page fetches
// once the home screen is up. Only the lines on screen are in the document,
// so a key stroke costs the same in a megabyte as in a line.

export interface EditorOptions {
  text: string;
  placeholder: string;
  label: string;
  // The editor's own texts (search panel and the like), in the page's language.
  phrases: Record<string, string>;
  onChange: (doc: Text) => void;
  // A search's match in `text` (UTF-16 offsets): selected, marked until the
  // first change, and scrolled to the middle.
  found?: { from: number; to: number };
}

// Changes the program makes itself (loading, discarding) are not typing.
const fromProgram = Annotation.define<boolean>();

// Colours come from the design tokens, so both appearances follow the root.
const markdownColours = HighlightStyle.define([
  { tag: tags.heading, color: "var(--primary)", fontWeight: "600" },
  { tag: [tags.emphasis], fontStyle: "italic" },
  { tag: [tags.strong], fontWeight: "600" },
  { tag: tags.strikethrough, textDecoration: "line-through" },
  { tag: [tags.link, tags.url], color: "var(--tertiary)", textDecoration: "underline" },
  { tag: [tags.processingInstruction, tags.meta, tags.contentSeparator], color: "var(--on-surface-variant)" },
  { tag: tags.quote, color: "var(--on-surface-variant)", fontStyle: "italic" },
  // Code takes no colour of its own: a fenced block's marks sit inside or
  // outside this one, and a colour here would hide its keywords and strings.
  { tag: [tags.keyword, tags.operatorKeyword, tags.modifier, tags.controlKeyword], color: "var(--primary)" },
  { tag: [tags.string, tags.special(tags.string), tags.regexp], color: "var(--tertiary)" },
  { tag: [tags.comment, tags.lineComment, tags.blockComment], color: "var(--on-surface-variant)", fontStyle: "italic" },
  { tag: [tags.number, tags.bool, tags.null, tags.atom], color: "var(--error)" },
  { tag: [tags.typeName, tags.className, tags.namespace], color: "var(--secondary)" },
  { tag: [tags.function(tags.variableName), tags.function(tags.propertyName), tags.macroName], color: "var(--on-primary-container)" },
  { tag: [tags.tagName, tags.angleBracket], color: "var(--primary)" },
  { tag: [tags.attributeName, tags.propertyName], color: "var(--secondary)" },
  { tag: tags.invalid, color: "var(--error)" },
]);

const look = EditorView.theme({
  "&": {
    height: "100%",
    backgroundColor: "var(--surface-container-high)",
    color: "var(--on-surface)",
    fontSize: "0.875rem",
  },
  "&.cm-focused": { outline: "none" },
  ".cm-scroller": {
    // Sized by the pane, never by its lines: a key stroke then lays out
    // the lines alone, not the window around them.
    contain: "strict",
    fontFamily: 'ui-monospace, SFMono-Regular, Menlo, Monaco, Consolas, "Liberation Mono", "Courier New", monospace',
    lineHeight: "1.25rem",
  },
  ".cm-content": { padding: "1.5rem", caretColor: "var(--on-surface)" },
  ".cm-line": { padding: "0" },
  // The engine's own caret and selection: a drawn caret costs a layer to
  // move and blink at every key stroke.
  ".cm-content ::selection": { backgroundColor: "color-mix(in srgb, var(--primary) 28%, transparent)" },
  ".cm-placeholder": { color: "var(--on-surface-variant)" },
  ".cm-searchMatch": { backgroundColor: "color-mix(in srgb, var(--tertiary) 25%, transparent)" },
  ".cm-searchMatch-selected": { backgroundColor: "color-mix(in srgb, var(--tertiary) 50%, transparent)" },
  ".lumra-found": { backgroundColor: "var(--tertiary-container)", color: "var(--on-tertiary-container)" },
  ".cm-selectionMatch": { backgroundColor: "color-mix(in srgb, var(--secondary) 18%, transparent)" },
  ".cm-panels": {
    backgroundColor: "var(--surface-container)",
    color: "var(--on-surface)",
    fontFamily: "inherit",
  },
  ".cm-panels.cm-panels-top": { borderBottom: "1px solid var(--outline-variant)" },
  ".cm-panel.cm-search": { padding: "0.5rem 2rem 0.5rem 0.75rem", fontSize: "0.8125rem" },
  ".cm-panel.cm-search input, .cm-panel.cm-search button, .cm-panel.cm-search label": { fontSize: "0.8125rem" },
  ".cm-textfield": {
    backgroundColor: "var(--surface)",
    color: "var(--on-surface)",
    border: "1px solid var(--outline-variant)",
    borderRadius: "0.25rem",
  },
  ".cm-button": {
    backgroundImage: "none",
    backgroundColor: "var(--surface-container-high)",
    color: "var(--on-surface)",
    border: "1px solid var(--outline-variant)",
    borderRadius: "0.25rem",
  },
  ".cm-panel.cm-search [name=close]": { color: "var(--on-surface-variant)", cursor: "pointer" },
  // Finding on one line and replacing on the next, in a narrow pane too.
  ".cm-panel.lumra-find": { padding: "0.375rem 0.75rem", display: "flex", flexDirection: "column", gap: "0.25rem" },
  ".lumra-find-row": { display: "flex", flexWrap: "wrap", alignItems: "center", gap: "0.25rem" },
  ".cm-panel.cm-search.lumra-find input, .cm-panel.cm-search.lumra-find button": { margin: "0" },
  ".lumra-find-row .cm-textfield": { flex: "1 1 7rem", minWidth: "5rem", maxWidth: "16rem" },
  ".lumra-find-row .cm-button": { padding: "0.125rem 0.5rem", cursor: "pointer" },
  ".lumra-find-count": { minWidth: "4rem", color: "var(--on-surface-variant)", whiteSpace: "nowrap", textAlign: "center" },
  ".cm-panel.lumra-find [name=close]": { position: "static", padding: "0.125rem 0.5rem" },
  ".lumra-find-row .lumra-find-toggle": { fontFamily: "ui-monospace, monospace", padding: "0.125rem 0.375rem" },
  ".lumra-find-toggle[aria-pressed=true]": { backgroundColor: "var(--primary-container)", color: "var(--on-primary-container)" },
});

// The language of a fenced block by its info string, looked up once per
// string: it is asked again for every block on screen at every change.
const languageOfBlock = new Map<string, LanguageDescription | null>();
function codeLanguage(info: string): LanguageDescription | null {
  let found = languageOfBlock.get(info);
  if (found === undefined) {
    // By name or alias ("python", "c++"), else by file extension ("py", "rs").
    const word = info.trim().split(/\s/)[0];
    found =
      LanguageDescription.matchLanguageName(languages, word, false) ??
      (/^[\w+-]+$/.test(word) ? LanguageDescription.matchFilename(languages, `block.${word}`) : null);
    languageOfBlock.set(info, found);
  }
  return found;
}

// A note written with CRLF line ends keeps them; any other note is edited
// with line feeds, as the editor draws every line break alike.
function lineSeparatorFor(text: string) {
  const crlf = text.split("\r\n").length - 1;
  if (crlf === 0) return [];
  const lf = text.split("\n").length - 1;
  const cr = text.split("\r").length - 1;
  return crlf === lf && crlf === cr ? [EditorState.lineSeparator.of("\r\n")] : [];
}

// A plain character at the caret is left to the web engine, and read from
// the page just after the frame that shows it is painted, as the editor
// itself does for keys it has to wait on. So the frame after a key stroke
// only draws its character; the editor's own work for it (parse, colours,
// measuring) comes after. Anything that follows first reads the key (see
// typed-key.ts), and so does any change the editor makes meanwhile. Without
// the editor's internals (view-internals.ts) every key takes the plain path.
function readAfterPaint(view: EditorView): boolean {
  const internals = viewInternals(view);
  if (!internals) return false;
  const { state } = view;
  // Next to the placeholder, or over a selection, the engine's own editing
  // is not what the editor would do.
  if (state.doc.length === 0 || state.selection.ranges.length > 1 || !state.selection.main.empty) return false;
  if (state.facet(EditorView.inputHandler).length) return false;
  if (!internals.readDeferred) {
    const frame = requestAnimationFrame(() => setTimeout(read, 0));
    const read = internals.deferRead(frame);
    awaitTypedKey(read);
  }
  // Measuring comes once the key is read, after the paint, not before it.
  internals.cancelScheduledMeasure();
  return true;
}

// Text typed over a selection or into an empty note goes into the document
// as a change of its own, rather than through the web engine's editing of
// the page and a read of what it changed before the paint, which costs
// WebKitGTK a few milliseconds a key. Compositions (input methods, dead
// keys) and every other kind of input stay with the engine.
const typedText = EditorView.domEventHandlers({
  beforeinput(event, view) {
    const text = event.data;
    if (event.inputType !== "insertText" || !text || event.isComposing || view.composing) return false;
    if (readAfterPaint(view)) return false;
    const { from, to } = view.state.selection.main;
    const insert = () => view.state.update(view.state.replaceSelection(text), { userEvent: "input.type", scrollIntoView: true });
    if (!view.state.facet(EditorView.inputHandler).some((handler) => handler(view, from, to, text, insert))) view.dispatch(insert());
    return true;
  },
});

// The document counts a line break as one position, "\r\n" too.
function documentOffset(text: string, offset: number) {
  return offset - (text.slice(0, offset).split("\r\n").length - 1);
}

// The search's match, marked until the text changes.
function foundMark(from: number, to: number) {
  return StateField.define<DecorationSet>({
    create: () => Decoration.set([Decoration.mark({ class: "lumra-found" }).range(from, to)]),
    update: (marks, transaction) => (transaction.docChanged ? Decoration.none : marks),
    provide: (field) => EditorView.decorations.from(field),
  });
}

export function createEditor(parent: HTMLElement, options: EditorOptions) {
  const found = options.found && { from: documentOffset(options.text, options.found.from), to: documentOffset(options.text, options.found.to) };
  const state = EditorState.create({
    doc: options.text,
    selection: found ? EditorSelection.single(found.from, found.to) : undefined,
    extensions: [
      found ? foundMark(found.from, found.to) : [],
      lineSeparatorFor(options.text),
      history(),
      EditorView.lineWrapping,
      indentUnit.of("    "),
      EditorState.tabSize.of(4),
      // The Markdown grammar alone: no other language is mixed into its
      // tree (code blocks are coloured on their own, HTML is left as
      // written), so a change never makes the parser walk the whole note.
      // A note that would make the grammar nest thousands deep is edited
      // as plain text.
      parsesQuickly(options.text) ? new LanguageSupport(markdownLanguage, Prec.high(keymap.of(markdownKeymap))) : [],
      syntaxHighlighting(markdownColours),
      fencedCodeColours(codeLanguage, markdownColours),
      search({ top: true, createPanel: findPanel }),
      highlightSelectionMatches(),
      keymap.of([...searchKeymap, ...historyKeymap, indentWithTab, ...defaultKeymap]),
      typedText,
      placeholder(options.placeholder),
      EditorState.phrases.of(options.phrases),
      EditorView.contentAttributes.of({
        "aria-label": options.label,
        "aria-placeholder": options.placeholder,
        spellcheck: "false",
        autocorrect: "off",
        autocapitalize: "off",
      }),
      look,
      EditorView.updateListener.of((update) => {
        if (update.docChanged && !update.transactions.some((tr) => tr.annotation(fromProgram))) options.onChange(update.state.doc);
      }),
    ],
  });
  const view = new EditorView({ state, parent });
  // An editor made while hidden (the preview showing) scrolls once it is shown.
  let shown: ResizeObserver | undefined;
  if (found) {
    const scrollToFound = () => view.dispatch({ effects: EditorView.scrollIntoView(found.from, { y: "center" }) });
    if (view.dom.clientHeight > 0) scrollToFound();
    else {
      shown = new ResizeObserver(() => {
        if (view.dom.clientHeight === 0) return;
        shown?.disconnect();
        scrollToFound();
      });
      shown.observe(view.dom);
    }
  }
  return {
    view,
    // Replaces the whole text as one undoable step, not reported as typing.
    replaceText(text: string) {
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text }, annotations: fromProgram.of(true) });
    },
    // Takes a text changed elsewhere as the one stretch that differs, so
    // the caret, the selection and the scroll stay with the lines around
    // it; not an undo step of the user's.
    followText(text: string) {
      const next = view.state.toText(text);
      const change = changeBetween(view.state.doc.toString(), next.toString());
      if (!change) return;
      view.dispatch({
        changes: { from: change.from, to: change.to, insert: next.sliceString(change.from, change.from + change.insert) },
        annotations: [fromProgram.of(true), Transaction.addToHistory.of(false)],
      });
    },
    focus: () => view.focus(),
    destroy: () => {
      shown?.disconnect();
      view.destroy();
    },
    scrolling: sourceScrolling(view),
  };
}

// The editor's scrolling by source lines, fractional (10.5 is halfway down
// line 10, wrapped lines counted as their share of its height). Lines off
// screen have estimated heights until drawn.
export interface SourceScrolling {
  // The editor with its find bar, and the part of it that scrolls.
  root: HTMLElement;
  scroller: HTMLElement;
  lineCount: () => number;
  topLine: () => number;
  scrollToLine: (line: number) => void;
}

function sourceScrolling(view: EditorView): SourceScrolling {
  const scroller = view.scrollDOM;
  // The document height at the top of the scroller's visible part.
  const heightAtTop = () => scroller.getBoundingClientRect().top - view.documentTop;
  return {
    root: view.dom,
    scroller,
    lineCount: () => view.state.doc.lines,
    topLine() {
      const height = Math.max(0, heightAtTop());
      const block = view.lineBlockAtHeight(height);
      const share = block.height > 0 ? Math.min(1, Math.max(0, (height - block.top) / block.height)) : 0;
      return view.state.doc.lineAt(block.from).number + share;
    },
    scrollToLine(line) {
      const { doc } = view.state;
      const whole = Math.min(doc.lines, Math.max(1, Math.floor(line)));
      const block = view.lineBlockAt(doc.line(whole).from);
      const target = block.top + Math.min(1, Math.max(0, line - whole)) * block.height;
      scroller.scrollTop += target - heightAtTop();
    },
  };
}

export type SourceEditorInstance = ReturnType<typeof createEditor>;
