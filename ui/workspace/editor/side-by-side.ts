import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { useSideBySideSetting } from "../../preferences/side-by-side";
import type { ScrollLink } from "./scroll-link";
import type { DraftText } from "./use-draft";

// Narrowest note area (px) that shows the source and the preview side by
// side: each then keeps about the width of a 50-character line of code.
// With the folder column open, a window of about 1,100 px.
export const sideBySideWidth = 720;

export type PaneLayout = "side-by-side" | "single";

export function paneLayout(settingOn: boolean, areaWidth: number): PaneLayout {
  return settingOn && areaWidth >= sideBySideWidth ? "side-by-side" : "single";
}

// The layout for the note area `area`, following its width as the window,
// the sidebar or the folder column change it.
export function usePaneLayout(area: HTMLElement | null): PaneLayout {
  const [settingOn] = useSideBySideSetting();
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    if (!area || !settingOn) return;
    setWidth(area.getBoundingClientRect().width);
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver((entries) => setWidth(entries[0].contentRect.width));
    observer.observe(area);
    return () => observer.disconnect();
  }, [area, settingOn]);
  return paneLayout(settingOn, width);
}

// Pause in typing after which the preview beside the editor is drawn again:
// short for a short note, longer as the note grows and each drawing costs
// more (a long note's parse is the worker's, but the window still takes in
// and draws its tree).
function followPauseMs(length: number) {
  return Math.min(500, 150 + length / 100);
}

// The text for the preview beside the editor: the typed text after a pause,
// at once for a note just loaded (so no earlier note's tree stands in for
// it). While the preview is still making an earlier text's tree (a long
// note's, in the worker), the next text waits for it rather than starting
// the parse again: the preview then follows every parse's time, however
// long the typing goes on.
export function useFollowedText(on: boolean, draft: DraftText, latest: RefObject<DraftText>, loads: number, link: ScrollLink): string {
  const [shown, setShown] = useState({ text: "", loads: -1 });
  if (on && shown.loads !== loads) setShown({ text: latest.current.toString(), loads });
  if (!on && shown.loads !== -1) setShown({ text: "", loads: -1 });
  const waiting = useRef(false);
  useEffect(() => {
    if (!on) return;
    const showLatest = () => {
      const text = latest.current.toString();
      setShown((current) => (current.text === text || current.loads === -1 ? current : { ...current, text }));
    };
    link.onComplete = () => {
      if (!waiting.current) return;
      waiting.current = false;
      showLatest();
    };
    const timer = setTimeout(() => {
      if (link.busy) waiting.current = true;
      else showLatest();
    }, followPauseMs(draft.length));
    return () => {
      clearTimeout(timer);
      link.onComplete = null;
    };
  }, [on, draft, latest, link]);
  return shown.text;
}
