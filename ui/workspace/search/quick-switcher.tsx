import { useId, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import type { NoteSummary } from "../../data/records";
import { ListFilterField } from "../list-filter-field";
import { matchTitles, titleIndex } from "./match-titles";
import { FolderPath } from "./folder-path";
import { useOptionKeys } from "../use-option-keys";

const shownAtMost = 50;

// Finds a note by its title and folder path across every folder. Enter opens the highlighted
// one; Escape, or a press beside the box, closes.
export function QuickSwitcher({
  notes,
  complete = true,
  folderNames,
  onOpen,
  onClose,
}: {
  notes: NoteSummary[];
  // False while some notes are still on their way: no match yet is not
  // "nothing found", and the list grows when they are in.
  complete?: boolean;
  folderNames: Map<number, string>;
  onOpen: (note: NoteSummary) => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const id = useId();
  const [query, setQuery] = useState("");
  const index = useMemo(() => titleIndex(notes, folderNames), [notes, folderNames]);
  const matches = useMemo(() => matchTitles(index, query, shownAtMost), [index, query]);
  const choose = (note: NoteSummary) => {
    onOpen(note);
    onClose();
  };
  const { active, setActive, onKeyDown } = useOptionKeys(matches, choose, onClose);
  const optionId = (at: number) => `${id}-option-${at}`;

  return (
    <div
      className="fixed inset-0 z-50 flex items-start justify-center bg-black/50 pt-[15vh]"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label={t("switcher.title")}
        className="w-[32rem] max-w-[90vw] rounded-lg border border-(--outline-variant) bg-(--surface) p-3 shadow-lg"
      >
        <ListFilterField
          value={query}
          label={t("switcher.title")}
          placeholder={t("switcher.placeholder")}
          listId={`${id}-list`}
          activeOptionId={matches.length ? optionId(active) : undefined}
          onChange={setQuery}
          onKeyDown={onKeyDown}
          className="w-full rounded border border-(--outline-variant) bg-(--surface-container) p-2 text-(--on-surface) focus:ring-2 focus:ring-(--primary) focus:outline-none"
        />
        {matches.length === 0 && complete && <p className="px-2 pt-3 text-sm text-(--on-surface-variant)">{t("switcher.noResults")}</p>}
        <ul
          id={`${id}-list`}
          role="listbox"
          aria-label={t("switcher.title")}
          aria-busy={!complete}
          className="mt-2 max-h-[50vh] overflow-y-auto"
        >
          {matches.map((note, at) => (
            <li
              key={note.id}
              id={optionId(at)}
              role="option"
              aria-selected={at === active}
              ref={(element) => {
                if (at === active) element?.scrollIntoView({ block: "nearest" });
              }}
              onClick={() => choose(note)}
              onMouseMove={() => at !== active && setActive(at)}
              className={`flex cursor-pointer items-baseline justify-between gap-2 rounded px-2 py-1.5 text-sm ${
                at === active ? "bg-(--surface-container-high)" : ""
              }`}
            >
              <span className="truncate text-(--on-surface)">{note.title || t("panel.untitledNote")}</span>
              <FolderPath path={folderNames.get(note.folder_id) ?? ""} className="max-w-[45%]" />
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}
