import type { DragEvent, ReactNode } from "react";
import type { Folder } from "../../data/records";
import { ChevronIcon, ThreeDotsIcon } from "./panel-icons";

// Whether a dragged row may land in this folder: not a folder into itself
// or into one below it. The whole block takes the drop; the row shows it.
export type DropState = "allowed" | "refused" | null;

export interface FolderDrag {
  onDragStart: (event: DragEvent) => void;
  onDragOver: (event: DragEvent) => void;
  onDragLeave: () => void;
  onDrop: (event: DragEvent) => void;
  onDragEnd: () => void;
}

// One folder: its row (toggle area and options button) indented by its depth
// and, while expanded, the rows of its notes handed in as children. The row
// shows the last part of the name, its end kept in sight when it is too
// long, and the whole path as its tooltip. Labels come translated: a
// thousand blocks need not each watch the language.
export function FolderBlock({
  folder,
  leaf,
  level,
  position,
  optionsLabel,
  isExpanded,
  isMenuOpen,
  dropState,
  drag,
  onToggle,
  onToggleMenu,
  empty,
  children,
}: {
  folder: Folder;
  leaf: string;
  level: number;
  position: number;
  optionsLabel: string;
  isExpanded: boolean;
  isMenuOpen: boolean;
  dropState: DropState;
  drag: FolderDrag;
  onToggle: () => void;
  onToggleMenu: () => void;
  empty?: ReactNode;
  children?: ReactNode;
}) {
  const dropLook =
    dropState === "allowed"
      ? "outline-2 outline-(--primary)"
      : dropState === "refused"
        ? "cursor-not-allowed outline-2 outline-dashed outline-(--error)"
        : "";
  return (
    <li
      data-folder-block=""
      aria-level={level + 1}
      style={level ? { marginLeft: `${level * 0.75}rem` } : undefined}
      onDragOver={drag.onDragOver}
      onDragLeave={drag.onDragLeave}
      onDrop={drag.onDrop}
      className="flex flex-col gap-1 border-b border-(--primary) pb-1 last:border-b-0"
    >
      <div
        title={folder.name}
        draggable
        data-drop={dropState ?? undefined}
        onDragStart={drag.onDragStart}
        onDragEnd={drag.onDragEnd}
        className={`group flex items-center justify-between overflow-hidden rounded-lg bg-(--surface-dim) p-2 font-medium text-ellipsis whitespace-nowrap ${dropLook}`}
      >
        <button type="button" aria-expanded={isExpanded} onClick={onToggle} className="flex min-w-0 flex-1 cursor-pointer items-center text-left">
          <span className="mr-2 text-(--on-surface-variant)">
            <ChevronIcon expanded={isExpanded} />
          </span>
          {/* Cut at the start, so that the end of a long name stays in sight. */}
          <span className="truncate text-(--on-surface) [direction:rtl]">
            <bdi className="[direction:ltr]">{leaf}</bdi>
          </span>
        </button>
        <button
          type="button"
          data-index={position}
          aria-label={optionsLabel}
          aria-expanded={isMenuOpen}
          onClick={onToggleMenu}
          className="three-dots-button cursor-pointer opacity-0 transition-opacity group-hover:opacity-100 focus-visible:opacity-100"
        >
          <ThreeDotsIcon className="fill-(--on-background)" />
        </button>
      </div>
      {children && <ul className="ml-6 flex flex-col gap-1 border-l-2 border-(--outline-variant) pl-2">{children}</ul>}
      {empty}
    </li>
  );
}
