import type { Element, ElementContent, Properties, Root, RootContent } from "hast";
import MarkdownIt, { type StateInline, type Token } from "markdown-it";
import footnotes from "markdown-it-footnote";
import { literalLinksPlugin } from "./literal-links";

// CommonMark with the GitHub extensions (tables, strikethrough, task lists,
// footnotes, bare web and mail addresses as links), read by markdown-it,
// whose token stream is turned into the same HTML tree the rest of the
// preview takes in: raw HTML stays as "raw" nodes for the HTML step, and
// every address is kept as written for the URL filter, the one place that
// decides which addresses a note may use. markdown-it reads a long note
// several times faster than a syntax-tree parser in every engine, which is
// what keeps a long note's preview quick in the slower ones.

const markdown = new MarkdownIt("default", { html: true, linkify: false, typographer: false, maxNesting: 1_000 });
markdown.use(footnotes);
// GitHub's footnotes are only the [^label] kind.
markdown.disable("footnote_inline");
markdown.use(literalLinksPlugin);
markdown.inline.ruler.at("strikethrough", tildes);
markdown.inline.ruler2.at("strikethrough", strikeThrough);
// Addresses are judged by the URL filter after the tree is made (percent-
// encoded as CommonMark writes them).
markdown.validateLink = () => true;

// Strikethrough as GitHub writes it: a run of one or two tildes opens it,
// and a run of the same length closes it; longer runs are text.
const twoTildes = 0x7e;
const oneTilde = -0x7e;

function tildes(state: StateInline, silent: boolean): boolean {
  if (silent || state.src.charCodeAt(state.pos) !== 0x7e) return false;
  const scanned = state.scanDelims(state.pos, true);
  const token = state.push("text", "", 0);
  token.content = state.src.slice(state.pos, state.pos + scanned.length);
  if (scanned.length <= 2) {
    state.delimiters.push({
      marker: scanned.length === 1 ? oneTilde : twoTildes,
      length: 0,
      token: state.tokens.length - 1,
      end: -1,
      open: scanned.can_open,
      close: scanned.can_close,
    });
  }
  state.pos += scanned.length;
  return true;
}

function strikeThrough(state: StateInline): boolean {
  const lists = [state.delimiters, ...state.tokens_meta.map((meta) => meta?.delimiters ?? [])];
  for (const delimiters of lists) {
    for (const opener of delimiters) {
      if ((opener.marker !== oneTilde && opener.marker !== twoTildes) || opener.end === -1) continue;
      for (const [index, nesting] of [[opener.token, 1], [delimiters[opener.end].token, -1]] as const) {
        const token = state.tokens[index];
        token.type = nesting === 1 ? "s_open" : "s_close";
        token.tag = "s";
        token.nesting = nesting;
        token.content = "";
      }
    }
  }
  return false;
}

const tags: Record<string, string> = { s: "del" };

// Where a top-level block starts and ends in the note, by line (1 is the
// first): what lays the preview beside the source.
function placed<T extends ElementContent>(node: T, token: Token, parent: Element, root: Element, lineStarts: number[]): T {
  if (parent === root && token.map) {
    const [first, after] = token.map;
    node.position = {
      start: { line: first + 1, column: 1, offset: lineStarts[first] },
      end: { line: after + 1, column: 1, offset: lineStarts[after] ?? lineStarts[lineStarts.length - 1] },
    };
  }
  return node;
}

// Where each line of `source` starts, and its end.
function lineStartsOf(source: string): number[] {
  const starts = [0];
  for (let at = source.indexOf("\n"); at >= 0; at = source.indexOf("\n", at + 1)) starts.push(at + 1);
  starts.push(source.length);
  return starts;
}

function element(tagName: string, properties: Properties = {}, children: ElementContent[] = []): Element {
  return { type: "element", tagName: tags[tagName] ?? tagName, properties, children };
}

function text(value: string): ElementContent {
  return { type: "text", value };
}

function attribute(token: Token, name: string): string | undefined {
  const value = token.attrGet(name);
  return value === null || value === undefined ? undefined : String(value);
}

// What a footnote is called in identifiers: its label as written.
function footnoteName(label: string): string {
  return label.toLowerCase().replace(/\s+/g, "-");
}

interface Footnote {
  label: string;
  count: number;
}

interface Conversion {
  prefix: string;
  footnotes: Footnote[];
  // Whether the note holds raw HTML.
  raw: boolean;
}

function inlineChildren(tokens: Token[], conversion: Conversion): ElementContent[] {
  const root = element("span");
  const open: Element[] = [root];
  for (const token of tokens) {
    const parent = open[open.length - 1];
    switch (token.type) {
      case "text":
      case "text_special":
        appendText(parent, token.content);
        break;
      case "softbreak":
        appendText(parent, "\n");
        break;
      case "hardbreak":
        parent.children.push(element("br"), text("\n"));
        break;
      case "code_inline":
        parent.children.push(element("code", {}, [text(token.content)]));
        break;
      case "html_inline":
        parent.children.push({ type: "raw", value: token.content } as unknown as ElementContent);
        conversion.raw = true;
        break;
      case "image": {
        const properties: Properties = { src: attribute(token, "src") ?? "", alt: plainText(token.children ?? []) };
        const title = attribute(token, "title");
        if (title !== undefined) properties.title = title;
        parent.children.push(element("img", properties));
        break;
      }
      case "link_open": {
        const properties: Properties = { href: attribute(token, "href") ?? "" };
        const title = attribute(token, "title");
        if (title !== undefined) properties.title = title;
        const link = element("a", properties);
        parent.children.push(link);
        open.push(link);
        break;
      }
      case "footnote_ref": {
        const { id, subId, label } = token.meta as { id: number; subId: number; label: string };
        const name = footnoteName(label);
        const note = conversion.footnotes[id] ?? (conversion.footnotes[id] = { label, count: 0 });
        note.count = Math.max(note.count, subId + 1);
        const anchor = element(
          "a",
          {
            href: `#${conversion.prefix}fn-${name}`,
            id: `${conversion.prefix}fnref-${name}${subId > 0 ? `-${subId + 1}` : ""}`,
            dataFootnoteRef: true,
            ariaDescribedBy: ["footnote-label"],
          },
          [text(String(id + 1))],
        );
        parent.children.push(element("sup", {}, [anchor]));
        break;
      }
      default:
        if (token.nesting === 1) {
          const opened = element(token.tag);
          parent.children.push(opened);
          open.push(opened);
        } else if (token.nesting === -1) {
          if (open.length > 1) open.pop();
        } else if (token.content) {
          appendText(parent, token.content);
        }
    }
  }
  return root.children;
}

function appendText(parent: Element, value: string) {
  const last = parent.children[parent.children.length - 1];
  if (last?.type === "text") last.value += value;
  else parent.children.push(text(value));
}

// The text an image's description reads as (its alternative text).
function plainText(tokens: Token[]): string {
  let out = "";
  for (const token of tokens) {
    if (token.type === "text" || token.type === "text_special" || token.type === "code_inline") out += token.content;
    else if (token.type === "softbreak" || token.type === "hardbreak") out += "\n";
    else if (token.type === "image") out += plainText(token.children ?? []);
  }
  return out;
}

const taskMarker = /^\[([ xX])\](?=[ \t])/;

// A list item whose text opens with "[ ]" or "[x]" and a space is a task.
function markTask(item: Element, list: Element) {
  const holder = item.children[0]?.type === "element" && item.children[0].tagName === "p" ? item.children[0] : item;
  const first = holder.children[0];
  if (first?.type !== "text") return;
  const marker = taskMarker.exec(first.value);
  if (!marker) return;
  first.value = first.value.slice(marker[0].length);
  if (!first.value) holder.children.shift();
  holder.children.unshift(element("input", { type: "checkbox", checked: marker[1] !== " ", disabled: true }));
  item.properties.className = ["task-list-item"];
  list.properties.className = ["contains-task-list"];
}

function alignment(token: Token): string | undefined {
  return /text-align:\s*(left|right|center)/.exec(attribute(token, "style") ?? "")?.[1];
}

// The language a fence's info string names, as the note wrote it: its first
// word, unescaped (`c\+\+` names c++).
export function fenceLanguage(info: string): string | undefined {
  const name = markdown.utils.unescapeAll(info).trim().split(/\s+/)[0];
  return name || undefined;
}

// Code whose lines start at the note's line `first`, each ended as the
// note ends it but the last, which closes the block.
function withEndings(code: string, endings: string[], first: number): string {
  let line = first;
  const body = code.endsWith("\n") ? code.slice(0, -1) : code;
  return body.replace(/\n/g, () => endings[line++] || "\n") + code.slice(body.length);
}

function footnoteSection(conversion: Conversion, items: Element[]): Element {
  return element("section", { dataFootnotes: true, className: ["footnotes"] }, [
    element("h2", { className: ["sr-only"], id: "footnote-label" }, [text("Footnotes")]),
    text("\n"),
    element("ol", {}, items.flatMap((item) => [text("\n"), item]).concat(text("\n"))),
  ]);
}

// The links back from a footnote to each place that cites it.
function backReferences(conversion: Conversion, id: number): ElementContent[] {
  const note = conversion.footnotes[id];
  if (!note) return [];
  const name = footnoteName(note.label);
  const links: ElementContent[] = [];
  for (let index = 0; index < note.count; index++) {
    const suffix = index > 0 ? `-${index + 1}` : "";
    const children: ElementContent[] = [text("↩")];
    if (index > 0) children.push(element("sup", {}, [text(String(index + 1))]));
    links.push(
      text(" "),
      element(
        "a",
        {
          href: `#${conversion.prefix}fnref-${name}${suffix}`,
          dataFootnoteBackref: "",
          ariaLabel: `Back to reference ${id + 1}${suffix}`,
          className: ["data-footnote-backref"],
        },
        children,
      ),
    );
  }
  return links;
}

// The note's HTML tree, raw HTML still raw (`raw` says whether it holds
// any); footnote identifiers start with `prefix`.
export function markdownTree(source: string, prefix: string): { tree: Root; raw: boolean } {
  const tokens = markdown.parse(source, {});
  const lineStarts = lineStartsOf(source);
  // The parser reads every line ending as "\n"; code shows the note's own.
  const endings = source.includes("\r") ? source.match(/\r\n|\r|\n|$/g)! : undefined;
  const conversion: Conversion = { prefix, footnotes: [], raw: false };
  const root = element("div");
  const open: Element[] = [root];
  const footnoteItems: Element[] = [];
  let footnoteId = -1;

  for (const token of tokens) {
    const parent = open[open.length - 1];
    switch (token.type) {
      case "inline":
        for (const child of inlineChildren(token.children ?? [], conversion)) {
          if (child.type === "text") appendText(parent, child.value);
          else parent.children.push(child);
        }
        continue;
      case "paragraph_open":
        if (token.hidden) continue;
        break;
      case "paragraph_close":
        if (token.hidden) continue;
        break;
      case "fence":
      case "code_block": {
        const language = token.type === "fence" ? fenceLanguage(token.info) : undefined;
        const content = endings && token.map ? withEndings(token.content, endings, token.map[0] + (token.type === "fence" ? 1 : 0)) : token.content;
        const code = element("code", language ? { className: [`language-${language}`] } : {}, [text(content)]);
        if (!token.content) code.children = [];
        parent.children.push(placed(element("pre", {}, [code]), token, parent, root, lineStarts), text("\n"));
        continue;
      }
      case "html_block":
        parent.children.push(placed({ type: "raw", value: token.content.replace(/\n$/, "") } as unknown as ElementContent, token, parent, root, lineStarts), text("\n"));
        conversion.raw = true;
        continue;
      case "hr":
        parent.children.push(placed(element("hr"), token, parent, root, lineStarts), text("\n"));
        continue;
      case "footnote_block_open":
      case "footnote_block_close":
        continue;
      case "footnote_open": {
        footnoteId = (token.meta as { id: number }).id;
        const label = conversion.footnotes[footnoteId]?.label ?? String(footnoteId + 1);
        const item = element("li", { id: `${prefix}fn-${footnoteName(label)}` });
        footnoteItems.push(item);
        open.push(item);
        continue;
      }
      case "footnote_close":
        open.pop();
        continue;
      case "footnote_anchor": {
        // All back links go at the end of the footnote's last paragraph,
        // once, whatever number of anchors the parser wrote.
        if ((token.meta as { subId: number }).subId > 0) continue;
        const item = open[open.length - 1];
        const lastParagraph = [...item.children].reverse().find((child): child is Element => child.type === "element" && child.tagName === "p");
        (lastParagraph ?? item).children.push(...backReferences(conversion, footnoteId));
        continue;
      }
    }
    if (token.nesting === 1) {
      const properties: Properties = {};
      if (token.type === "ordered_list_open") {
        const start = Number(attribute(token, "start") ?? 1);
        if (start !== 1) properties.start = start;
      } else if (token.type === "th_open" || token.type === "td_open") {
        const align = alignment(token);
        if (align) properties.align = align;
      }
      const opened = placed(element(token.tag, properties), token, parent, root, lineStarts);
      parent.children.push(opened);
      open.push(opened);
    } else if (token.nesting === -1) {
      const closed = open.pop()!;
      if (token.type === "list_item_close" && open.length > 0) markTask(closed, open[open.length - 1]);
      const container = open[open.length - 1] ?? root;
      if (token.block) container.children.push(text("\n"));
    }
  }
  if (footnoteItems.length > 0) root.children.push(footnoteSection(conversion, footnoteItems));
  // Line breaks go between blocks, not after the last one, where the HTML
  // step would put one inside an element a note left open.
  const last = root.children[root.children.length - 1];
  if (last?.type === "text" && last.value === "\n") root.children.pop();
  return { tree: { type: "root", children: root.children as RootContent[] }, raw: conversion.raw };
}
