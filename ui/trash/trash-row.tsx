import { useTranslation } from "react-i18next";
import type { TrashEntry } from "../data/trash";

export const trashRowHeight = 64;

// One deleted note: its title, where it was and when it was deleted, and
// what can be done with it. Placed at `top` in the windowed list.
export function TrashRow({
  entry,
  top,
  position,
  count,
  deletedAt,
  onRestore,
  onDeleteForever,
}: {
  entry: TrashEntry;
  top: number;
  position: number;
  count: number;
  deletedAt: string;
  onRestore: () => void;
  onDeleteForever: () => void;
}) {
  const { t } = useTranslation();
  const title = entry.title || t("panel.untitledNote");
  return (
    <div
      role="listitem"
      aria-setsize={count}
      aria-posinset={position}
      data-trash-note={entry.note_id}
      style={{ top, height: trashRowHeight }}
      className="absolute inset-x-0 flex items-center gap-4 border-b border-(--outline-variant) px-6"
    >
      <div className="min-w-0 flex-1">
        <p className="truncate font-medium" title={title}>
          {title}
        </p>
        <p className="truncate text-sm text-(--on-surface-variant)">
          <span title={entry.folder_name}>{entry.folder_name}</span>
          {" · "}
          <span>{`${t("trash.deletedOn")} ${deletedAt}`}</span>
        </p>
      </div>
      <button
        type="button"
        aria-label={`${t("trash.restore")}: ${title}`}
        onClick={onRestore}
        className="shrink-0 cursor-pointer rounded-md border border-(--primary) px-3 py-1 text-sm font-medium text-(--primary) hover:bg-(--surface-container-high)"
      >
        {t("trash.restore")}
      </button>
      <button
        type="button"
        aria-label={`${t("trash.deleteForever")}: ${title}`}
        onClick={onDeleteForever}
        className="shrink-0 cursor-pointer rounded-md px-3 py-1 text-sm font-medium text-(--error) hover:bg-(--error-container) hover:text-(--on-error-container)"
      >
        {t("trash.deleteForever")}
      </button>
    </div>
  );
}
