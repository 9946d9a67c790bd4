import type { DragEvent } from "react";
import { useTranslation } from "react-i18next";
import type { NoteSummary } from "../../data/records";
import { ConflictIcon } from "../../sync";
import { OptionsMenu } from "./options-menu";
import { ThreeDotsIcon } from "./panel-icons";

export function NoteRow({
  note,
  isActive,
  hasDraft,
  hasConflict = false,
  isMenuOpen,
  onSelect,
  onToggleMenu,
  onRename,
  onDelete,
  onMove,
  onDragStart,
  onDragEnd,
}: {
  note: NoteSummary;
  isActive: boolean;
  hasDraft: boolean;
  hasConflict?: boolean;
  isMenuOpen: boolean;
  onSelect: () => void;
  onToggleMenu: () => void;
  onRename: () => void;
  onDelete: () => void;
  onMove: () => void;
  onDragStart: (event: DragEvent) => void;
  onDragEnd: () => void;
}) {
  const { t } = useTranslation();
  const colours = isActive
    ? "bg-(--primary-container) text-(--on-primary-container)"
    : "text-(--on-surface-variant) hover:bg-(--surface-container-high) hover:text-(--on-surface)";
  return (
    <li onClick={onSelect} draggable onDragStart={onDragStart} onDragEnd={onDragEnd} className={`group relative mb-2 flex cursor-pointer items-center rounded p-2 pl-3 text-sm ${colours}`}>
      {hasConflict && (
        <span role="img" aria-label={t("panel.syncConflict")} title={t("panel.syncConflict")} data-sync-conflict="" className="mr-1.5 text-(--error)">
          <ConflictIcon />
        </span>
      )}
      <button
        type="button"
        aria-current={isActive || undefined}
        className={`min-w-0 flex-1 cursor-pointer truncate text-left ${hasDraft ? "pr-4" : ""}`}
      >
        {note.title || t("panel.untitledNote")}
      </button>
      {hasDraft && (
        // Sits where the options button shows on hover, and gives way to it.
        <span
          role="img"
          aria-label={t("panel.unsavedChanges")}
          title={t("panel.unsavedChanges")}
          data-unsaved-draft=""
          className="absolute right-3 h-2 w-2 rounded-full bg-(--tertiary) transition-opacity group-focus-within:opacity-0 group-hover:opacity-0"
        />
      )}
      <button
        type="button"
        aria-label={t("panel.noteOptions")}
        aria-expanded={isMenuOpen}
        onClick={(event) => {
          event.stopPropagation();
          onToggleMenu();
        }}
        className="absolute right-2 cursor-pointer opacity-0 transition-opacity group-hover:opacity-100 focus-visible:opacity-100"
      >
        <ThreeDotsIcon className="fill-(--on-surface)" />
      </button>
      {isMenuOpen && (
        <OptionsMenu
          label={t("panel.noteOptions")}
          className="top-6 right-0"
          plainHover="hover:text-(--inverse-surface)"
          entries={[
            { label: t("panel.renameNote"), tone: "plain", onChoose: onRename },
            { label: t("panel.moveTo"), tone: "plain", onChoose: onMove },
            { label: t("panel.deleteNote"), tone: "destructive", onChoose: onDelete },
          ]}
        />
      )}
    </li>
  );
}
