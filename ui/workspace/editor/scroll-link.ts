import type { PreviewBlock, PreviewLink } from "../preview";
import { lineAtTop, topOfLine } from "./scroll-map";
import type { SourceScrolling } from "./source/source-editor";

type Side = "source" | "preview";

// Events by which the user takes hold of one side: from then on, that side
// leads and the other follows. The follower's own scrolling (the one set
// here) never leads back, so the two cannot drive each other in a loop.
const takingHold = ["wheel", "pointerdown", "touchstart", "keydown", "focusin"] as const;

// Corrections after a step: lines and blocks off screen have guessed
// heights until drawn, which the step itself brings about.
const correctionsAfterStep = 3;

// Keeps the source editor and the preview beside it scrolled to matching
// places. Each side is attached when it is there and detached when it goes.
export class ScrollLink implements PreviewLink {
  private source: SourceScrolling | null = null;
  private preview: { scroller: HTMLElement; blocks: () => PreviewBlock[] } | null = null;
  private leader: Side = "source";
  private frame = 0;
  private corrections = 0;
  private readonly detach: Partial<Record<Side, () => void>> = {};
  private complete = true;
  // Told when the preview has drawn its whole text (after being busy).
  onComplete: (() => void) | null = null;

  get busy() {
    return !this.complete;
  }

  setSource(source: SourceScrolling | null) {
    if (source === this.source) return;
    this.source = source;
    this.listen("source", source?.root ?? null, source?.scroller ?? null);
    this.step();
  }

  attach(scroller: HTMLElement | null, blocks: () => PreviewBlock[]) {
    this.preview = scroller && { scroller, blocks };
    this.listen("preview", scroller, scroller);
    this.step();
  }

  drawn(complete: boolean) {
    const wasBusy = !this.complete;
    this.complete = complete;
    this.corrections = 0;
    this.sync();
    this.step();
    if (complete && wasBusy) this.onComplete?.();
  }

  dispose() {
    this.listen("source", null, null);
    this.listen("preview", null, null);
    cancelAnimationFrame(this.frame);
    this.frame = 0;
  }

  private listen(side: Side, root: HTMLElement | null, scroller: HTMLElement | null) {
    this.detach[side]?.();
    this.detach[side] = undefined;
    if (!root || !scroller) return;
    const hold = () => {
      this.leader = side;
    };
    const onScroll = () => {
      if (this.leader !== side) return;
      this.corrections = 0;
      this.step();
    };
    for (const type of takingHold) root.addEventListener(type, hold, { passive: true, capture: true });
    scroller.addEventListener("scroll", onScroll, { passive: true });
    // A new width wraps the lines again on both sides.
    const resized = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(() => this.step());
    resized?.observe(scroller);
    this.detach[side] = () => {
      for (const type of takingHold) root.removeEventListener(type, hold, { capture: true });
      scroller.removeEventListener("scroll", onScroll);
      resized?.disconnect();
    };
  }

  // Brings the follower in step at the next frame (and again while the
  // step still moves it, up to a few times).
  private step() {
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      if (this.sync() && this.corrections++ < correctionsAfterStep) this.step();
    });
  }

  // Moves the follower to the leader's place; tells whether it moved.
  private sync(): boolean {
    const { source, preview } = this;
    if (!source || !preview) return false;
    const editor = source.scroller;
    const box = preview.scroller;
    const lastLine = source.lineCount();
    const leading = this.leader === "source" ? editor : box;
    const atTop = leading.scrollTop <= 0;
    const atBottom = leading.scrollTop > 0 && leading.scrollTop + leading.clientHeight >= leading.scrollHeight - 1;
    if (this.leader === "source") {
      const target = atTop
        ? 0
        : atBottom
          ? box.scrollHeight - box.clientHeight
          : topOfLine(preview.blocks(), source.topLine(), lastLine, box.scrollHeight);
      return moveTo(box, target);
    }
    if (atTop || atBottom) return moveTo(editor, atTop ? 0 : editor.scrollHeight - editor.clientHeight);
    const before = editor.scrollTop;
    source.scrollToLine(lineAtTop(preview.blocks(), box.scrollTop, lastLine, box.scrollHeight));
    return Math.abs(editor.scrollTop - before) > 1;
  }
}

function moveTo(scroller: HTMLElement, target: number): boolean {
  const clamped = Math.max(0, Math.min(target, scroller.scrollHeight - scroller.clientHeight));
  if (Math.abs(scroller.scrollTop - clamped) <= 1) return false;
  scroller.scrollTop = clamped;
  return true;
}
