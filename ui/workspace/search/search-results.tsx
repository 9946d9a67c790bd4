import { memo, startTransition, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { excerptParts, searchTerms, type SearchAnswer, type SearchHit, type SearchRefusal } from "../../data/note-search";
import { FolderPath } from "./folder-path";

// Results of a new answer drawn before the first paint; the rest follow at
// once, at a lower priority.
const firstScreen = 15;

// What the search found, in the folder column's place of the folder list.
// Excerpts are the note's own text, drawn as text: a note never becomes
// markup here. The previous query's results, shown for a moment while the
// next ones are on their way, are dimmed.
export function SearchResults({
  answer,
  stale = false,
  failed,
  refusal = null,
  listId,
  optionId,
  active,
  onChoose,
  onHover,
}: {
  answer: SearchAnswer | null;
  stale?: boolean;
  failed: boolean;
  refusal?: SearchRefusal | null;
  listId: string;
  optionId: (index: number) => string;
  active: number;
  onChoose: (hit: SearchHit) => void;
  onHover: (index: number) => void;
}) {
  const { t, i18n } = useTranslation();
  // Follows the highlighted result when the keys move it; a new answer
  // starts at the first, in sight already.
  const list = useRef<HTMLUListElement>(null);
  useEffect(() => {
    if (active > 0) list.current?.children[active]?.scrollIntoView({ block: "nearest" });
  }, [active]);

  // A screenful of a new answer is drawn at once, the rest just after.
  const [drawn, setDrawn] = useState({ answer, count: firstScreen });
  if (drawn.answer !== answer) setDrawn({ answer, count: firstScreen });
  const hits = answer?.hits ?? [];
  useEffect(() => {
    if (drawn.count < hits.length) startTransition(() => setDrawn({ answer, count: hits.length }));
  }, [drawn, answer, hits.length]);

  const terms = useMemo(() => searchTerms(answer?.query ?? ""), [answer]);
  // Of an answer not yet counted, at least so many: the rest are counted
  // once the typing stops.
  const more = (answer?.total ?? 0) - hits.length;
  const message = refusal ?? (failed ? "search.failed" : answer && hits.length === 0 && !stale ? "search.noResults" : null);
  return (
    <div data-search-results="" data-query={stale ? undefined : answer?.query} aria-busy={stale} className="px-2 pb-4">
      {message && (
        <p role="status" data-search-message={message} className="px-2 py-3 text-sm text-(--on-surface-variant)">
          {t(message)}
        </p>
      )}
      <ul
        ref={list}
        id={listId}
        role="listbox"
        aria-label={t("search.results")}
        className={`flex flex-col gap-1 transition-opacity ${stale ? "opacity-50" : ""}`}
      >
        {hits.slice(0, Math.max(drawn.count, active + 1)).map((hit, index) => (
          <ResultItem
            key={hit.id}
            hit={hit}
            terms={terms}
            id={optionId(index)}
            index={index}
            isActive={index === active}
            onChoose={onChoose}
            onHover={onHover}
          />
        ))}
      </ul>
      {more > 0 && (
        <p className="px-2 pt-2 text-xs text-(--on-surface-variant)">
          {t(answer?.counted === false ? "search.moreMatchesOver" : "search.moreMatches")} {new Intl.NumberFormat(i18n.language).format(more)}
        </p>
      )}
    </div>
  );
}

const ResultItem = memo(function ResultItem({
  hit,
  terms,
  id,
  index,
  isActive,
  onChoose,
  onHover,
}: {
  hit: SearchHit;
  terms: string[];
  id: string;
  index: number;
  isActive: boolean;
  onChoose: (hit: SearchHit) => void;
  onHover: (index: number) => void;
}) {
  const { t } = useTranslation();
  return (
    <li
      id={id}
      role="option"
      aria-selected={isActive}
      onClick={() => onChoose(hit)}
      onMouseMove={() => !isActive && onHover(index)}
      className={`cursor-pointer rounded p-2 text-sm ${isActive ? "bg-(--surface-container-high)" : ""}`}
    >
      <div className="flex items-baseline justify-between gap-2">
        <span className="truncate font-medium text-(--on-surface)">{hit.title || t("panel.untitledNote")}</span>
        <FolderPath path={hit.folder_name} className="max-w-[55%]" />
      </div>
      <p className="truncate text-xs text-(--on-surface-variant)">
        {excerptParts(hit, terms).map((part, at) =>
          part.marked ? (
            <mark key={at} className="rounded-sm bg-(--primary-container) text-(--on-primary-container)">
              {part.text}
            </mark>
          ) : (
            part.text
          ),
        )}
      </p>
    </li>
  );
});
