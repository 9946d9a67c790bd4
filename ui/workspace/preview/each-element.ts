import type { Element, Root, RootContent } from "hast";

// Every element under `tree`, in no set order, without recursion: these
// walks run over whole long notes, where a general visitor's bookkeeping
// costs more than their own work.
export function eachElement(tree: Root | RootContent, call: (node: Element) => void) {
  const pending: (Root | RootContent)[] = [tree];
  while (pending.length) {
    const node = pending.pop()!;
    if (node.type === "element") call(node);
    if (node.type === "element" || node.type === "root") for (const child of node.children) if (child.type === "element") pending.push(child);
  }
}
