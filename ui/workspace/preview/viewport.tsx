import { createContext, useContext, useLayoutEffect, useRef, useState, type RefObject } from "react";

// Which parts of the preview are on screen or close to it, so that work a
// reader may never scroll to (colouring code) waits until it is needed.
export class PreviewViewport {
  static readonly scrollerAttribute = "data-preview-scroller";
  private observer: IntersectionObserver | undefined;
  private readonly waiting = new Map<Element, () => void>();

  static get canWatch() {
    return typeof IntersectionObserver !== "undefined";
  }

  private static scroller(element: Element) {
    return element.closest(`[${PreviewViewport.scrollerAttribute}]`);
  }

  // Within a screen's height of the scroller's visible part.
  isNear(element: Element): boolean {
    const scroller = PreviewViewport.scroller(element);
    if (!scroller) return true;
    const visible = scroller.getBoundingClientRect();
    const box = element.getBoundingClientRect();
    return box.bottom >= visible.top - visible.height && box.top <= visible.bottom + visible.height;
  }

  // Calls `onNear` once, when the element comes near the visible part.
  watch(element: Element, onNear: () => void): () => void {
    if (!this.observer) {
      this.observer = new IntersectionObserver(
        (entries) => {
          for (const entry of entries) {
            if (!entry.isIntersecting) continue;
            this.observer?.unobserve(entry.target);
            const callback = this.waiting.get(entry.target);
            this.waiting.delete(entry.target);
            callback?.();
          }
        },
        { root: PreviewViewport.scroller(element), rootMargin: "100% 0px" },
      );
    }
    this.waiting.set(element, onNear);
    this.observer.observe(element);
    return () => {
      this.waiting.delete(element);
      this.observer?.unobserve(element);
    };
  }

  disconnect() {
    this.observer?.disconnect();
    this.observer = undefined;
    this.waiting.clear();
  }
}

export const ViewportContext = createContext<PreviewViewport | null>(null);

// True once the element has been near the visible part of the preview (and
// from the start where nothing can watch, or outside a preview). Checked
// before the first paint, so what is on screen is drawn finished.
export function useNearViewport<T extends Element>(): [boolean, RefObject<T | null>] {
  const viewport = useContext(ViewportContext);
  const ref = useRef<T>(null);
  const [near, setNear] = useState(() => !viewport || !PreviewViewport.canWatch);
  useLayoutEffect(() => {
    const element = ref.current;
    if (near || !viewport || !element) return;
    if (viewport.isNear(element)) {
      setNear(true);
      return;
    }
    return viewport.watch(element, () => setNear(true));
  }, [near, viewport]);
  return [near, ref];
}
