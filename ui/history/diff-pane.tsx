import { useEffect, useRef, useState } from "react";
import type { DiffLayout, DiffTexts } from "./version-diff";

// The diff's code is fetched once, when a version is first opened.
let diffModule: Promise<typeof import("./version-diff")> | undefined;
export function loadVersionDiff() {
  diffModule ??= import("./version-diff");
  return diffModule;
}

// The diff of one version, drawn by the lazily fetched module; marked
// ready once it is in the page.
export function DiffPane({ texts, layout }: { texts: DiffTexts; layout: DiffLayout }) {
  const host = useRef<HTMLDivElement>(null);
  const [drawn, setDrawn] = useState<[DiffTexts, DiffLayout] | null>(null);
  useEffect(() => {
    let shown: { destroy: () => void } | null = null;
    let live = true;
    void loadVersionDiff().then(({ showDiff }) => {
      if (!live || !host.current) return;
      shown = showDiff(host.current, texts, layout);
      setDrawn([texts, layout]);
    });
    return () => {
      live = false;
      shown?.destroy();
    };
  }, [texts, layout]);
  return <div ref={host} data-diff={layout} data-ready={(drawn?.[0] === texts && drawn[1] === layout) || undefined} className="min-h-0 flex-1 overflow-auto" />;
}
