import type { Element, Root } from "hast";
import { visit } from "unist-util-visit";

// The HTML rules drop a line break that directly follows a <pre> start tag,
// and the raw-HTML step, which parses the whole tree by those rules, drops
// the first line of a code block when that line is empty. The block must
// show every line the note holds (and its copy button copy them), so code
// elements that start with a line break are marked before that step and
// given it back after.

const marker = "dataLeadingNewline";

function firstText(node: Element) {
  const first = node.children[0];
  return first?.type === "text" ? first : undefined;
}

function isBlockCode(node: Element, parent: unknown): boolean {
  return node.tagName === "code" && (parent as Element | undefined)?.tagName === "pre";
}

export function rehypeMarkLeadingNewline() {
  return (tree: Root) => {
    visit(tree, "element", (node: Element, _index, parent) => {
      if (isBlockCode(node, parent) && firstText(node)?.value.startsWith("\n")) node.properties[marker] = "";
    });
  };
}

export function rehypeRestoreLeadingNewline() {
  return (tree: Root) => {
    visit(tree, "element", (node: Element) => {
      if (!(marker in node.properties)) return;
      delete node.properties[marker];
      const text = firstText(node);
      if (!text) node.children.unshift({ type: "text", value: "\n" });
      else if (!text.value.startsWith("\n")) text.value = `\n${text.value}`;
    });
  };
}
