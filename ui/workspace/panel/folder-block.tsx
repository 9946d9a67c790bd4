import type { ReactNode } from "react";
import type { Folder } from "../../data/records";
import { ChevronIcon, ThreeDotsIcon } from "./panel-icons";

// One folder: its row (toggle area and options button) and, while
// expanded, the rows of its notes handed in as children. The options label
// comes translated: a thousand blocks need not each watch the language.
export function FolderBlock({
  folder,
  position,
  optionsLabel,
  isExpanded,
  isMenuOpen,
  onToggle,
  onToggleMenu,
  children,
}: {
  folder: Folder;
  position: number;
  optionsLabel: string;
  isExpanded: boolean;
  isMenuOpen: boolean;
  onToggle: () => void;
  onToggleMenu: () => void;
  children?: ReactNode;
}) {
  return (
    <li data-folder-block="" className="flex flex-col gap-1 border-b border-(--primary) pb-1 last:border-b-0">
      <div
        title={folder.name}
        className="group flex items-center justify-between overflow-hidden rounded-lg bg-(--surface-dim) p-2 font-medium text-ellipsis whitespace-nowrap"
      >
        <button type="button" aria-expanded={isExpanded} onClick={onToggle} className="flex min-w-0 flex-1 cursor-pointer items-center text-left">
          <span className="mr-2 text-(--on-surface-variant)">
            <ChevronIcon expanded={isExpanded} />
          </span>
          <span className="truncate text-(--on-surface)">{folder.name}</span>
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
    </li>
  );
}
