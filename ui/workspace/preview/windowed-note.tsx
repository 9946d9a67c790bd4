import type { Element as HastElement, Root, RootContent } from "hast";
import { Fragment, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode, type RefObject } from "react";
import type { Components } from "react-markdown";
import { rangeAround, sumOf } from "../windowing";
import { eachElement } from "./each-element";
import { drawTree } from "./element-looks";
import { sourceLineOf, textOf } from "./note-tree";
import { elementWithId } from "./element-with-id";
import type { PreviewBlock } from "./preview-link";

// One top-level element of the note with the text that follows it, drawn
// or left out as a whole.
export interface NoteItem {
  nodes: RootContent[];
  ids: string[];
  estimate: number;
  // The source line its element starts on.
  line?: number;
}

// A first guess at an item's height in pixels, until it has been drawn once.
function estimateHeight(element: HastElement | undefined, text: string): number {
  if (!element) return 0;
  if (element.tagName === "pre") return 40 + 20 * (text.split("\n").length + 1);
  if (/^h[1-6]$/.test(element.tagName)) return 56;
  return 32 + 24 * Math.ceil(text.length / 60);
}

export function noteItems(tree: Root): NoteItem[] {
  const items: NoteItem[] = [];
  let leading: RootContent[] = [];
  for (const node of tree.children) {
    if (node.type === "element") {
      items.push({ nodes: [...leading, node], ids: [], estimate: 0 });
      leading = [];
    } else if (items.length > 0) {
      items.at(-1)!.nodes.push(node);
    } else {
      leading.push(node);
    }
  }
  if (leading.length > 0) items.push({ nodes: leading, ids: [], estimate: 0 });
  for (const item of items) {
    const element = item.nodes.find((node): node is HastElement => node.type === "element");
    item.estimate = estimateHeight(element, item.nodes.map(textOf).join(""));
    item.line = element && sourceLineOf(element);
    for (const node of item.nodes) {
      eachElement(node, (child: HastElement) => {
        if (typeof child.properties.id === "string") item.ids.push(child.properties.id);
      });
    }
  }
  return items;
}

// Pixels a character of Markdown takes once drawn, about, until some are.
export const heightPerCharacter = 0.45;

// A slice of the note starts with an element, so its items are the note's.
const slicedItems = new WeakMap<Root, NoteItem[]>();
export function prepareItems(slice: Root) {
  itemsOf(slice);
}

function itemsOf(slice: Root): NoteItem[] {
  let items = slicedItems.get(slice);
  if (!items) {
    items = noteItems(slice);
    slicedItems.set(slice, items);
  }
  return items;
}

// Screens of the note drawn above and below the visible part, and how close
// the visible part may come to the edge of what is drawn before it moves.
const drawnScreens = 1.5;
const slackScreens = 0.5;

// A long note drawn a few screens at a time: the items far from the visible
// part are left out, and a spacer of their height holds their place, so the
// window keeps a small document whatever the note's length. Heights are
// guessed until an item has been drawn, and the item at the top of the
// screen stays where it is when guesses are corrected.
export function WindowedNote({
  slices,
  components,
  drawnLength,
  missingLength,
  revealPattern = null,
  onRevealDrawn,
  blocks,
}: {
  slices: Root[];
  components: Components;
  drawnLength: number;
  missingLength: number;
  // A search's match: the first item holding it is drawn, and its element
  // handed to `onRevealDrawn` once laid out (none when no item holds it).
  revealPattern?: RegExp | null;
  onRevealDrawn?: (element: Element | null) => void;
  // Set to what finds the items' places, drawn or not (drawn ones measured,
  // the others guessed).
  blocks?: RefObject<(() => PreviewBlock[]) | null>;
}) {
  const items = useMemo(() => slices.flatMap(itemsOf), [slices]);
  // One screen first, so that the first drawing is quick; the screens around
  // it follow once it is on screen.
  const [range, setRange] = useState<[number, number]>(() => rangeAround(items.map((item) => item.estimate), 0, 1000, 0));
  const topSpacer = useRef<HTMLDivElement>(null);
  const bottomSpacer = useRef<HTMLDivElement>(null);
  const anchor = useRef<{ index: number; offset: number } | null>(null);
  const pendingTarget = useRef<string | null>(null);
  const pendingReveal = useRef<number | null>(null);
  // Counts the reveals asked for, so that one inside the drawn range is
  // handed over too.
  const [reveals, setReveals] = useState(0);
  const revealDrawn = useRef(onRevealDrawn);
  useLayoutEffect(() => {
    revealDrawn.current = onRevealDrawn;
  });
  const drawn = useMemo(() => new WeakMap<NoteItem, ReactNode>(), [components]);

  // Heights of the items, measured once drawn. When the whole note replaces
  // its opening, the opening's items keep theirs, all but the last, which
  // may have been cut short.
  const heights = useRef<number[]>([]);
  const heightsOf = useRef<NoteItem[] | null>(null);
  if (heightsOf.current !== items) {
    const kept = (heightsOf.current?.length ?? 0) - 1;
    heights.current = items.map((item, index) => (index < kept ? heights.current[index] : item.estimate));
    heightsOf.current = items;
  }
  const start = Math.min(range[0], items.length);
  const end = Math.min(range[1], items.length);

  const scroller = () => topSpacer.current?.parentElement ?? null;

  useEffect(() => {
    if (!blocks) return;
    blocks.current = () => {
      const found: PreviewBlock[] = [];
      let top = topSpacer.current?.offsetTop ?? 0;
      items.forEach((item, index) => {
        if (item.line !== undefined) found.push({ line: item.line, top });
        top += heights.current[index];
      });
      return found;
    };
    return () => {
      blocks.current = null;
    };
  }, [blocks, items]);

  // Measures what is drawn, keeps the anchor in place, and goes to a link's
  // target once it is drawn.
  useLayoutEffect(() => {
    const box = scroller();
    const spacer = topSpacer.current;
    if (!box || !spacer) return;
    const elements: HTMLElement[] = [];
    // Up to the bottom spacer: the preview may show more after the note.
    for (let element = spacer.nextElementSibling; element; element = element.nextElementSibling) {
      elements.push(element as HTMLElement);
      if (element === bottomSpacer.current) break;
    }
    // The drawn items, one element each, then the bottom spacer.
    const aligned = elements.length === end - start + 1;
    if (aligned) {
      for (let index = start; index < end; index++) {
        heights.current[index] = elements[index - start + 1].offsetTop - elements[index - start].offsetTop;
      }
    }
    const kept = anchor.current;
    anchor.current = null;
    if (aligned && kept && kept.index >= start && kept.index < end) {
      box.scrollTop = elements[kept.index - start].offsetTop - kept.offset;
    }
    const revealAt = pendingReveal.current;
    if (revealAt !== null && revealAt >= start && revealAt < end && aligned) {
      pendingReveal.current = null;
      revealDrawn.current?.(elements[revealAt - start]);
    }
    const target = pendingTarget.current;
    if (target) {
      pendingTarget.current = null;
      elementWithId(box, target)?.scrollIntoView({ block: "start" });
    }
  }, [start, end, items, reveals]);

  useEffect(() => {
    const box = scroller();
    if (!box) return;
    let frame = 0;
    const follow = () => {
      frame = 0;
      const screen = box.clientHeight || 1000;
      const top = box.scrollTop;
      setRange((current) => {
        const [start, end] = current;
        const drawnTop = sumOf(heights.current, 0, start);
        const drawnBottom = drawnTop + sumOf(heights.current, start, end);
        const covered =
          (start === 0 || drawnTop <= top - slackScreens * screen) &&
          (end === heights.current.length || drawnBottom >= top + screen + slackScreens * screen);
        if (covered) return current;
        const next = rangeAround(heights.current, top, screen, drawnScreens);
        // The first drawn item on screen stays put across the change.
        const spacer = topSpacer.current;
        let element = spacer?.nextElementSibling as HTMLElement | null;
        for (let index = start; index < end && element; index++, element = element.nextElementSibling as HTMLElement | null) {
          if (element.offsetTop + element.offsetHeight > top) {
            anchor.current = { index, offset: element.offsetTop - top };
            break;
          }
        }
        return next;
      });
    };
    const onScroll = () => {
      if (!frame) frame = requestAnimationFrame(follow);
    };
    box.addEventListener("scroll", onScroll, { passive: true });
    follow();
    return () => {
      box.removeEventListener("scroll", onScroll);
      cancelAnimationFrame(frame);
    };
  }, [items]);

  // The item of the search's match is drawn, then handed over above.
  useEffect(() => {
    if (!revealPattern) return;
    const index = items.findIndex((item) => revealPattern.test(item.nodes.map(textOf).join("")));
    if (index < 0) {
      revealDrawn.current?.(null);
      return;
    }
    pendingReveal.current = index;
    setReveals((count) => count + 1);
    setRange([Math.max(0, index - 5), Math.min(items.length, index + 20)]);
  }, [items, revealPattern]);

  // A link to an anchor in the note draws its target first.
  useEffect(() => {
    const box = scroller();
    if (!box) return;
    const onClick = (event: MouseEvent) => {
      const link = (event.target as Element).closest("a");
      const address = link?.getAttribute("href");
      if (!address?.startsWith("#")) return;
      let target: string;
      try {
        target = decodeURIComponent(address.slice(1));
      } catch {
        return;
      }
      const index = items.findIndex((item) => item.ids.includes(target));
      if (index < 0) return;
      event.preventDefault();
      pendingTarget.current = target;
      setRange(() => [Math.max(0, index - 5), Math.min(items.length, index + 20)]);
    };
    box.addEventListener("click", onClick);
    return () => box.removeEventListener("click", onClick);
  }, [items]);

  const draw = (item: NoteItem) => {
    let node = drawn.get(item);
    if (node === undefined) {
      node = drawTree({ type: "root", children: item.nodes }, components);
      drawn.set(item, node);
    }
    return node;
  };
  // Room for the part of the note still being made, at the height per
  // character of what is there, so the scroll bar stands for the whole note.
  const drawnHeight = sumOf(heights.current, 0, items.length);
  const missingHeight = missingLength * (drawnLength > 0 && drawnHeight > 0 ? drawnHeight / drawnLength : heightPerCharacter);
  return (
    <>
      <div ref={topSpacer} aria-hidden="true" style={{ height: sumOf(heights.current, 0, start) }} />
      {items.slice(start, end).map((item, offset) => (
        <Fragment key={start + offset}>{draw(item)}</Fragment>
      ))}
      <div ref={bottomSpacer} aria-hidden="true" style={{ height: sumOf(heights.current, end, items.length) + missingHeight }} />
    </>
  );
}
