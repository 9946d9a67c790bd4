import { useEffect, useRef, useState, type RefObject } from "react";
import { loadVersionDiff, type ShownMerge } from "../history";

export interface MergeTexts {
  ours: string;
  other: string;
  oursLabel: string;
  otherLabel: string;
}

// Our text, editable, beside the other one, drawn by the history's lazily
// fetched diff module. The other side changes in place, so what is typed
// on ours stays; `merge` reaches what is typed.
export function MergePane({ texts, merge }: { texts: MergeTexts; merge: RefObject<ShownMerge | null> }) {
  const host = useRef<HTMLDivElement>(null);
  const [ready, setReady] = useState(false);
  const first = useRef(texts);
  useEffect(() => {
    let live = true;
    void loadVersionDiff().then(({ showMerge }) => {
      if (!live || !host.current) return;
      const { ours, other, oursLabel, otherLabel } = first.current;
      merge.current = showMerge(host.current, { ours, theirs: other, oursLabel, theirsLabel: otherLabel });
      setReady(true);
    });
    return () => {
      live = false;
      merge.current?.destroy();
      merge.current = null;
    };
  }, [merge]);
  useEffect(() => {
    if (ready && texts !== first.current) merge.current?.showOther(texts.other, texts.otherLabel);
  }, [ready, texts, merge]);
  return <div ref={host} data-merge="" data-ready={ready || undefined} className="min-h-0 flex-1 overflow-auto" />;
}
