import type { Element, ElementData, Root, RootContent } from "hast";
import rehypeRaw from "rehype-raw";
import rehypeSanitize from "rehype-sanitize";
import { unified } from "unified";
import { eachElement } from "./each-element";
import { closesFence, fenceOpening } from "./fences";
import { rehypeMarkLeadingNewline, rehypeRestoreLeadingNewline } from "./keep-leading-newline";
import { limitNesting, tag, voidElements } from "./limit-nesting";
import { fenceLanguage, markdownTree } from "./markdown-tokens";
import { footnotePrefix, rehypeFilterUrls, rehypeNeutraliseNames, sanitizeSchema } from "./safe-html";

// CommonMark with the GitHub extensions, raw HTML parsed into the tree, then
// the URL filter and the sanitiser: nothing reaches the document any other
// way. Needs no document, so it also runs off the main thread.
const withRaw = unified().use(rehypeMarkLeadingNewline).use(rehypeRaw).use(rehypeRestoreLeadingNewline).freeze();
const sanitise = unified().use(rehypeFilterUrls).use(rehypeNeutraliseNames).use(rehypeSanitize, sanitizeSchema).freeze();

function parsedTree(text: string): Root {
  const { tree, raw } = markdownTree(limitNesting(text), footnotePrefix);
  return sanitise.runSync(raw ? withRawHtml(tree) : tree) as Root;
}


// Elements that raw HTML in `node` leaves open, counted from its tags.
function openedBy(node: Root | RootContent, open: number): number {
  if (node.type === ("raw" as string)) {
    for (const [, closing, name, selfClosing] of (node as unknown as { value: string }).value.matchAll(tag)) {
      if (voidElements.has(name.toLowerCase()) || selfClosing) continue;
      open = closing ? Math.max(0, open - 1) : open + 1;
    }
    return open;
  }
  if ("children" in node) for (const child of node.children) open = openedBy(child as RootContent, open);
  return open;
}

function holdsRaw(node: RootContent): boolean {
  if (node.type === ("raw" as string)) return true;
  return "children" in node && node.children.some((child) => holdsRaw(child as RootContent));
}

// The HTML step re-reads a tree by the HTML rules, which costs more than
// the Markdown itself. A note's raw HTML is mostly small and closed where it
// opens (an anchor before a heading), so the tree goes through it in runs of
// top-level blocks that leave no element open, and only the runs that hold
// raw HTML. An element left open takes every block after it into its run,
// as the HTML rules would.
function withRawHtml(tree: Root): Root {
  const children: RootContent[] = [];
  let run: RootContent[] = [];
  let open = 0;
  let raw = false;
  const flush = () => {
    if (raw) children.push(...(withRaw.runSync({ type: "root", children: run }) as Root).children);
    else children.push(...run);
    run = [];
    raw = false;
  };
  for (const node of tree.children) {
    run.push(node);
    raw ||= holdsRaw(node);
    open = raw ? openedBy(node, open) : 0;
    if (open === 0) flush();
  }
  flush();
  return { type: "root", children };
}

// The same pipeline a stage at a time, with each stage's time in ms: what
// the benchmarks compare between engines.
export function timedNoteTree(text: string): { tree: Root; stages: Record<string, number> } {
  const stages: Record<string, number> = {};
  let start = performance.now();
  const lap = (stage: string) => {
    const now = performance.now();
    stages[stage] = now - start;
    start = now;
  };
  const limited = limitNesting(text);
  lap("limit nesting");
  const parsed = markdownTree(limited, footnotePrefix);
  lap("markdown to tree (markdown-it)");
  let tree = parsed.raw ? withRawHtml(parsed.tree) : parsed.tree;
  lap("raw HTML (rehype-raw, parse5)");
  tree = unified().use(rehypeFilterUrls).use(rehypeNeutraliseNames).runSync(tree) as Root;
  lap("URL filter and names");
  tree = unified().use(rehypeSanitize, sanitizeSchema).runSync(tree) as Root;
  lap("sanitiser (rehype-sanitize)");
  settleTree(tree);
  lap("settle");
  return { tree, stages };
}

// The note as its source: preformatted text, nothing parsed.
export function sourceTree(text: string): Root {
  return {
    type: "root",
    children: [{ type: "element", tagName: "pre", properties: { dataNoteSource: "" }, children: [{ type: "text", value: text }] }],
  };
}

// Deepest element drawn as an element. The parsers can still nest deeper
// than the source's limits allow (emphasis inside emphasis, thousands deep);
// below this depth an element keeps only its text.
export const deepestDrawn = 200;

declare module "hast" {
  interface ElementData {
    // The source line a top-level element starts on (1 is the first).
    sourceLine?: number;
  }
}

// The source line a top-level element of a note's tree starts on.
export function sourceLineOf(node: RootContent): number | undefined {
  return node.type === "element" ? node.data?.sourceLine : undefined;
}

// One walk over the parsed tree, without recursion: source positions go
// (they are only weight when the tree is copied between threads), but for
// the line each top-level element starts on, which places the preview
// beside the source; an element at the deepest drawn depth keeps only its
// text.
function settleTree(tree: Root) {
  const pending: [Root | RootContent, number][] = [[tree, 0]];
  while (pending.length) {
    const [node, depth] = pending.pop()!;
    if (depth === 1 && node.type === "element" && node.position) node.data = { ...node.data, sourceLine: node.position.start.line } as ElementData;
    delete node.position;
    if (node.type !== "root" && node.type !== "element") continue;
    if (depth >= deepestDrawn && node.type === "element") {
      node.children = [{ type: "text", value: textOf(node) }];
      continue;
    }
    for (const child of node.children) pending.push([child, depth + 1]);
  }
}

// The note's sanitised tree, or its source when the parsers give up on it.
export function noteTree(text: string): Root {
  try {
    const tree = parsedTree(text);
    settleTree(tree);
    return tree;
  } catch (error) {
    console.warn("The note could not be parsed; showing its source:", error);
    return sourceTree(text);
  }
}

// The language named by a code element's class: the word characters after
// "language-" ("css-extras" names css, "objective-c" names objective).
export function codeLanguage(className: string | undefined): string | undefined {
  return className?.match(/(?:^|\s)language-(\w+)/)?.[1];
}

// The name after "language-" as the note wrote it ("objective-c", "c++"),
// for showing; plain text from the note.
export function writtenLanguage(className: string | undefined): string | undefined {
  return className?.match(/(?:^|\s)language-(\S+)/)?.[1];
}

// The text in a node, however deep it nests (no recursion).
export function textOf(node: RootContent): string {
  let text = "";
  const pending: RootContent[] = [node];
  while (pending.length) {
    const next = pending.pop()!;
    if (next.type === "text") text += next.value;
    else if (next.type === "element") for (let i = next.children.length - 1; i >= 0; i--) pending.push(next.children[i] as RootContent);
  }
  return text;
}

// Every language that a fenced block of the note's text names, as its
// code element's class will: found ahead of the parse.
export function fencedLanguages(text: string): Set<string> {
  const languages = new Set<string>();
  for (const [, info] of text.matchAll(/^ {0,3}(?:`{3,}|~{3,})(.*)$/gm)) {
    const written = fenceLanguage(info);
    const language = written && codeLanguage(`language-${written}`);
    if (language) languages.add(language);
  }
  return languages;
}

// Every language that a highlighted block of the tree names.
export function treeLanguages(tree: Root): Set<string> {
  const languages = new Set<string>();
  eachElement(tree, (node: Element) => {
    if (node.tagName !== "code") return;
    const classes = node.properties.className;
    const language = codeLanguage(Array.isArray(classes) ? classes.join(" ") : undefined);
    if (language) languages.add(language);
  });
  return languages;
}

// The opening part of a long note, cut at a blank line outside fenced code
// once `length` characters are reached (anywhere past four times that): what
// a first screen needs.
export function openingPart(text: string, length: number): string {
  let fence: string | undefined;
  let position = 0;
  while (position < text.length) {
    const end = text.indexOf("\n", position);
    const lineEnd = end < 0 ? text.length : end;
    const line = text.slice(position, lineEnd);
    if (position >= length * 4) return text.slice(0, position);
    if (fence) {
      if (closesFence(fence, line)) fence = undefined;
    } else {
      fence = fenceOpening(line);
      if (!fence && position >= length && line.trim() === "") return text.slice(0, position);
    }
    position = lineEnd + 1;
  }
  return text;
}
