// Finding and marking a search's match in the rendered note. The mark is a
// highlight of the engine's (no element is added to what React draws);
// where the engine has none, the match is selected instead.

// Text that is not the note's own: a code block's label and buttons, the
// preview's bars and messages.
const notNoteText = "button, .select-none, [role=alert], [role=status], [data-remote-images-bar]";

// The first match of `pattern` in the text shown inside `root`; it may run
// across elements, as a word half in bold or a coloured token does.
export function firstMatchRange(root: Node, pattern: RegExp): Range | null {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT, {
    acceptNode: (node) => (node.parentElement?.closest(notNoteText) ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT),
  });
  const nodes: Text[] = [];
  const starts: number[] = [];
  let text = "";
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    nodes.push(node as Text);
    starts.push(text.length);
    text += (node as Text).data;
  }
  const found = new RegExp(pattern.source, pattern.flags.replace("g", "")).exec(text);
  if (!found || found[0].length === 0) return null;
  // The node holding the character at `offset`; an end stays in the node
  // of the match's last character.
  const place = (offset: number, isEnd: boolean) => {
    let low = 0;
    let high = nodes.length - 1;
    const at = isEnd ? offset - 1 : offset;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (starts[middle] <= at) low = middle;
      else high = middle - 1;
    }
    return { node: nodes[low], offset: offset - starts[low] };
  };
  const start = place(found.index, false);
  const end = place(found.index + found[0].length, true);
  const range = document.createRange();
  range.setStart(start.node, start.offset);
  range.setEnd(end.node, end.offset);
  return range;
}

const highlightName = "lumra-found";

interface HighlightRegistry {
  set(name: string, highlight: unknown): void;
  delete(name: string): void;
}

// Marks `range` until the returned function is called.
export function markRange(range: Range): () => void {
  const registry = (globalThis.CSS as unknown as { highlights?: HighlightRegistry } | undefined)?.highlights;
  const Highlight = (globalThis as { Highlight?: new (...ranges: Range[]) => unknown }).Highlight;
  if (registry && Highlight) {
    registry.set(highlightName, new Highlight(range));
    return () => registry.delete(highlightName);
  }
  const selection = document.getSelection();
  selection?.removeAllRanges();
  selection?.addRange(range);
  return () => undefined;
}

// Scrolls `scroller` so that the range stands a third of the way down.
export function scrollToRange(scroller: HTMLElement, range: Range) {
  const target = range.getBoundingClientRect();
  const frame = scroller.getBoundingClientRect();
  scroller.scrollTop += target.top - frame.top - scroller.clientHeight / 3;
}
