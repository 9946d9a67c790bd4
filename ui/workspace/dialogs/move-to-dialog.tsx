import { useId, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { folderPathParts, foldersById } from "../../data/folder-paths";
import type { Folder } from "../../data/records";
import { ListFilterField } from "../list-filter-field";
import { useOptionKeys } from "../use-option-keys";
import { DialogFrame } from "./dialog-frame";

const shownAtMost = 100;

interface Target {
  id: number | null;
  path: string;
  refused: boolean;
}

// Picks the folder a note or a folder goes to: the field narrows the list by
// path as it is typed, the arrow keys move through it and Enter (or Move)
// takes the highlighted one. A folder may also go to the top level; the
// folders it cannot go into are listed dimmed and say why when chosen.
export function MoveToDialog({
  folders,
  refusedIds,
  offerTopLevel,
  errorMessage,
  onChoose,
  onCancel,
}: {
  folders: Folder[];
  refusedIds: ReadonlySet<number>;
  offerTopLevel: boolean;
  errorMessage: string;
  onChoose: (folderId: number | null) => void;
  onCancel: () => void;
}) {
  const { t } = useTranslation();
  const id = useId();
  const [query, setQuery] = useState("");
  const targets = useMemo<Target[]>(() => {
    const byId = foldersById(folders);
    const listed = folders.map((folder) => ({ id: folder.id, path: folderPathParts(folder, byId).join(" / "), refused: refusedIds.has(folder.id) }));
    return offerTopLevel ? [{ id: null, path: t("panel.topLevel"), refused: false }, ...listed] : listed;
  }, [folders, refusedIds, offerTopLevel, t]);
  const { matches, more } = useMemo(() => {
    const terms = query.toLowerCase().split(/\s+/).filter(Boolean);
    const all = terms.length ? targets.filter((target) => terms.every((term) => target.path.toLowerCase().includes(term))) : targets;
    return { matches: all.slice(0, shownAtMost), more: Math.max(0, all.length - shownAtMost) };
  }, [targets, query]);
  const choose = (target: Target) => onChoose(target.id);
  const { active, setActive, onKeyDown } = useOptionKeys(matches, choose, onCancel);
  const optionId = (at: number) => `${id}-option-${at}`;

  return (
    <DialogFrame
      title={t("panel.moveToTitle")}
      actionLabel={t("panel.move")}
      actionStyle="primary"
      onAction={() => matches.length && choose(matches[active])}
      onCancel={onCancel}
      error={errorMessage}
    >
      <ListFilterField
        value={query}
        label={t("panel.filterFolders")}
        placeholder={t("panel.filterFolders")}
        listId={`${id}-list`}
        activeOptionId={matches.length ? optionId(active) : undefined}
        onChange={setQuery}
        onKeyDown={onKeyDown}
        className="mb-2 w-full rounded border border-(--outline-variant) p-2"
      />
      <ul id={`${id}-list`} role="listbox" aria-label={t("panel.moveToTitle")} className="mb-2 max-h-64 overflow-y-auto">
        {matches.map((target, at) => (
          <li
            key={target.id ?? "top"}
            id={optionId(at)}
            role="option"
            aria-selected={at === active}
            aria-disabled={target.refused || undefined}
            title={target.path}
            ref={(element) => {
              if (at === active) element?.scrollIntoView?.({ block: "nearest" });
            }}
            onClick={() => choose(target)}
            onMouseMove={() => at !== active && setActive(at)}
            className={`cursor-pointer truncate rounded px-2 py-1.5 text-left text-sm [direction:rtl] ${at === active ? "bg-(--surface-container-high)" : ""} ${
              target.refused ? "text-(--on-surface-variant) line-through" : target.id === null ? "text-(--primary)" : "text-(--on-surface)"
            }`}
          >
            {/* Cut at the start, so that the end of a long path stays in sight. */}
            <bdi className="[direction:ltr]">{target.path}</bdi>
          </li>
        ))}
      </ul>
      {matches.length === 0 && <p className="mb-2 px-2 text-sm text-(--on-surface-variant)">{t("panel.noFoldersFound")}</p>}
      {more > 0 && <p className="mb-2 px-2 text-xs text-(--on-surface-variant)">{t("panel.moreFolders", { count: more })}</p>}
    </DialogFrame>
  );
}
