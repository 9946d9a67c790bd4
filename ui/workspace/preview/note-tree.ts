import type { Element, ElementData, Root, RootContent } from "hast";
import type { Root as MdastRoot } from "mdast";
import rehypeRaw from "rehype-raw";
import rehypeSanitize from "rehype-sanitize";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import remarkRehype from "remark-rehype";
import { unified } from "unified";
import { visit } from "unist-util-visit";
import { rehypeMarkLeadingNewline, rehypeRestoreLeadingNewline } from "./keep-leading-newline";
import { limitNesting } from "./limit-nesting";
import { footnotePrefix, rehypeFilterUrls, rehypeNeutraliseNames, sanitizeSchema } from "./safe-html";

// CommonMark with the GitHub extensions, raw HTML parsed into the tree, then
// the URL filter and the sanitiser: nothing reaches the document any other
// way. Needs no document, so it also runs off the main thread.
const processor = unified()
  .use(remarkParse)
  .use(remarkGfm)
  .use(remarkRehype, { allowDangerousHtml: true, clobberPrefix: footnotePrefix })
  .use(rehypeMarkLeadingNewline)
  .use(rehypeRaw)
  .use(rehypeRestoreLeadingNewline)
  .use(rehypeFilterUrls)
  .use(rehypeNeutraliseNames)
  .use(rehypeSanitize, sanitizeSchema)
  .freeze();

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
  const markdown = unified().use(remarkParse).use(remarkGfm);
  const mdast = markdown.runSync(markdown.parse(limited)) as MdastRoot;
  lap("micromark + mdast (remark-parse, remark-gfm)");
  let tree = unified().use(remarkRehype, { allowDangerousHtml: true, clobberPrefix: footnotePrefix }).runSync(mdast) as Root;
  lap("mdast to hast (remark-rehype)");
  tree = unified().use(rehypeRaw).runSync(tree) as Root;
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
    const tree = processor.runSync(processor.parse(limitNesting(text))) as Root;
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

// Every language that a highlighted block of the tree names.
export function treeLanguages(tree: Root): Set<string> {
  const languages = new Set<string>();
  visit(tree, "element", (node: Element) => {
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
    const marker = /^ {0,3}(`{3,}|~{3,})/.exec(line)?.[1];
    if (fence) {
      if (marker && marker[0] === fence[0] && marker.length >= fence.length && line.trim() === marker) fence = undefined;
    } else if (marker) {
      fence = marker;
    } else if (position >= length && line.trim() === "") {
      return text.slice(0, position);
    }
    position = lineEnd + 1;
  }
  return text;
}
