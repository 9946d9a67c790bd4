import { createContext } from "react";

// A top-level block of the drawn note: the source line it starts on and its
// top in the preview's scrolled content, in pixels.
export interface PreviewBlock {
  line: number;
  top: number;
}

// What a preview shown beside the source editor tells the one who keeps the
// two in step.
export interface PreviewLink {
  // The preview's scroller and how to find its blocks, in order; null when
  // the preview goes.
  attach(scroller: HTMLElement | null, blocks: () => PreviewBlock[]): void;
  // The preview drew its text: the whole of it, or still the previous text's
  // tree while the new one is being made.
  drawn(complete: boolean): void;
}

// Light, as the editor brings it along with the first paint: what finds the
// blocks comes with the preview (source-lines.ts).
export const PreviewLinkContext = createContext<PreviewLink | null>(null);
