import { tests } from "commonmark-spec";
import type { Element, Root, RootContent } from "hast";
import { fromParse5 } from "hast-util-from-parse5";
import { parseFragment } from "parse5";
import { describe, expect, it } from "vitest";
import { noteTree } from "./note-tree";

// CommonMark's own examples, through the preview's own pipeline.
// The expected HTML is parsed by the same HTML rules, and both trees are
// written out in one canonical form (attributes sorted, white space between
// blocks dropped), so only real differences remain. The sanitiser's
// intended differences are listed below; any other difference fails.

const blocks = new Set([
  "address", "article", "aside", "blockquote", "body", "caption", "col", "colgroup", "dd", "details", "div", "dl", "dt",
  "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "html",
  "legend", "li", "main", "menu", "nav", "ol", "p", "pre", "section", "summary", "table", "tbody", "td", "tfoot",
  "th", "thead", "tr", "ul",
]);
const voids = new Set(["br", "hr", "img", "input", "col", "wbr", "area", "source"]);

function isBlock(node: RootContent | undefined): boolean {
  return node?.type === "element" && blocks.has(node.tagName);
}

function attributes(element: Element): string {
  return Object.entries(element.properties)
    .filter(([, value]) => value !== undefined && value !== null && value !== false)
    .sort(([a], [b]) => a.localeCompare(b))
    .map(([key, value]) => ` ${key}=${JSON.stringify(Array.isArray(value) ? value.join(" ") : String(value))}`)
    .join("");
}

function write(all: RootContent[], parent: Root | Element, inPre: boolean): string {
  // Comments are never shown.
  const nodes = all.filter((node) => node.type !== "comment");
  let out = "";
  nodes.forEach((node, index) => {
    if (node.type === "text") {
      if (inPre) {
        out += node.value;
        return;
      }
      let value = node.value.replace(/\s+/g, " ");
      const atStart = index === 0 ? parent.type === "root" || isBlock(parent as Element) : isBlock(nodes[index - 1]);
      const atEnd = index === nodes.length - 1 ? parent.type === "root" || isBlock(parent as Element) : isBlock(nodes[index + 1]);
      if (atStart) value = value.trimStart();
      if (atEnd) value = value.trimEnd();
      out += value;
    } else if (node.type === "element") {
      const tag = node.tagName;
      out += `<${tag}${attributes(node)}>`;
      if (!voids.has(tag)) out += `${write(node.children, node, inPre || tag === "pre")}</${tag}>`;
    }
  });
  return out;
}

export function canonical(tree: Root): string {
  return write(tree.children, tree, false);
}

// Example number: why the preview differs, on purpose.
const unknownElement = "an element the sanitiser does not know is unwrapped, its text kept";
const removedElement = "script, style and form fields are removed with their content";
const ownNames = "a note's own classes and ids are prefixed, so they cannot borrow the window's";
const scheme = "only http, https, irc, ircs, mailto and xmpp addresses are kept";
const literalLink = "bare web and mail addresses become links (autolink literals)";
const intended: Record<number, string> = {
  144: "a class that names no language is dropped",
  150: unknownElement,
  152: ownNames,
  153: ownNames,
  154: ownNames,
  163: unknownElement,
  164: ownNames,
  169: "attributes the sanitiser does not know are dropped",
  170: removedElement,
  171: removedElement,
  172: removedElement,
  173: removedElement,
  176: removedElement,
  178: removedElement,
  201: unknownElement,
  491: unknownElement,
  524: unknownElement,
  536: unknownElement,
  598: scheme,
  599: scheme,
  601: scheme,
  602: literalLink,
  608: literalLink,
  611: literalLink,
  612: literalLink,
  613: unknownElement,
  614: unknownElement,
  615: unknownElement,
  616: unknownElement,
  617: unknownElement,
  642: "an address over more than one line is dropped",
  643: "an address over more than one line is dropped",
};

describe("the CommonMark examples", () => {
  // The spec writes tabs as "→". The expected HTML's last line break goes:
  // after an unclosed raw element, the HTML rules would open it again there.
  const tab = (text: string) => text.replaceAll("\u2192", "\t");
  const cases = tests.map(
    (example) => [example.number, example.section, { markdown: tab(example.markdown), html: tab(example.html).trimEnd() }] as const,
  );
  it.each(cases)("example %i (%s) renders as CommonMark says", (number, _section, example) => {
    const ours = canonical(noteTree(example.markdown));
    const theirs = canonical(fromParse5(parseFragment(example.html)) as Root);
    if (intended[number]) expect(ours, intended[number]).not.toBe(theirs);
    else expect(ours).toBe(theirs);
  });
});
