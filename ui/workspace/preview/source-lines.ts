import type { Root, RootContent } from "hast";
import { sourceLineOf } from "./note-tree";
import type { PreviewBlock } from "./preview-link";

export const sourceLineAttribute = "data-source-line";

// The slice with each top-level element marking the line it starts on in
// the page, where the blocks of a preview drawn whole are found.
const marked = new WeakMap<Root, Root>();
export function withSourceLines(slice: Root): Root {
  let copy = marked.get(slice);
  if (!copy) {
    copy = {
      ...slice,
      children: slice.children.map((node): RootContent => {
        const line = sourceLineOf(node);
        return line === undefined || node.type !== "element" ? node : { ...node, properties: { ...node.properties, dataSourceLine: line } };
      }),
    };
    marked.set(slice, copy);
  }
  return copy;
}

// The marked blocks drawn in the scroller, with the lines shifted by
// `lineOffset` (the front matter left out of the parsed text).
export function markedBlocks(scroller: HTMLElement, lineOffset: number): PreviewBlock[] {
  const blocks: PreviewBlock[] = [];
  for (const element of scroller.querySelectorAll<HTMLElement>(`:scope > [${sourceLineAttribute}]`)) {
    blocks.push({ line: Number(element.getAttribute(sourceLineAttribute)) + lineOffset, top: element.offsetTop });
  }
  return blocks;
}
