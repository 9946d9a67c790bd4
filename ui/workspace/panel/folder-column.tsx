import { useLayoutEffect, useRef, useState, type DragEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

// The fixed column on the left: heading and search field, add-folder button
// and the folder list, which is also where the folder menu is placed from.
// Search results, while the field holds text, take the list's place (the
// list stays, hidden, so that leaving a search does not draw it anew).
export function FolderColumn({
  isPanelOpen,
  isLoading,
  onAddFolder,
  onNewNote,
  topLevelDrop,
  search,
  results,
  footer,
  children,
}: {
  isPanelOpen: boolean;
  isLoading: boolean;
  onAddFolder: () => void;
  // Missing until the database is open.
  onNewNote?: () => void;
  // While a nested folder is dragged: dropping it beside the rows puts it at
  // the top level, and a strip in the place of "New note" says so.
  topLevelDrop?: () => void;
  search: ReactNode;
  results: ReactNode;
  // Below the scrolling list, always in sight (the way to the Trash).
  footer?: ReactNode;
  children: ReactNode;
}) {
  const { t } = useTranslation();
  // The folder list comes back where it was left when a search ends, and
  // results start at the top. The position is followed as it changes rather
  // than read at the switch, which would make the engine lay the page out
  // before its time.
  const scrollArea = useRef<HTMLDivElement>(null);
  const scrolled = useRef({ now: 0, list: 0 });
  const searching = results !== null;
  const [overTop, setOverTop] = useState(false);
  if (!topLevelDrop && overTop) setOverTop(false);
  const dropHandlers = topLevelDrop && {
    onDragOver: (event: DragEvent) => {
      event.preventDefault();
      event.dataTransfer.dropEffect = "move";
      setOverTop(true);
    },
    onDragLeave: () => setOverTop(false),
    onDrop: (event: DragEvent) => {
      event.preventDefault();
      setOverTop(false);
      topLevelDrop();
    },
  };
  useLayoutEffect(() => {
    const area = scrollArea.current;
    if (!area) return;
    const position = scrolled.current;
    if (searching) position.list = position.now;
    const wanted = searching ? 0 : position.list;
    if (position.now !== wanted) area.scrollTop = wanted;
  }, [searching]);
  return (
    <section
      aria-label={t("panel.folders")}
      aria-busy={isLoading}
      // On a narrow window the closed column is wholly off screen (its own
      // 5rem margin included), and the open one stands beside the sidebar,
      // also when the sidebar is out.
      className={`fixed top-0 z-40 ml-20 flex h-screen w-72 flex-col overflow-hidden border-r border-(--outline-variant) bg-(--surface-container-lowest) transition-all duration-300 ease-in-out md:left-0 ${
        isPanelOpen ? "left-0 in-data-[navigation=expanded]:max-md:ml-64" : "-left-92"
      }`}
    >
      <div className="border-b border-(--outline-variant) p-4">
        <h2 className="text-xl font-semibold">{t("panel.folders")}</h2>
        {search}
      </div>
      <div
        ref={scrollArea}
        onScroll={(event) => (scrolled.current.now = event.currentTarget.scrollTop)}
        className="flex-1 overflow-x-hidden overflow-y-auto"
        {...dropHandlers}
      >
        <button
          type="button"
          onClick={onAddFolder}
          className="m-4 w-60 cursor-pointer rounded-lg bg-(--primary) px-4 py-2 font-medium text-(--on-primary) transition-colors hover:bg-(--primary-container) hover:text-(--on-primary-container)"
        >
          {t("panel.addFolder")}
        </button>
        {topLevelDrop ? (
          <div
            data-drop-top=""
            className={`mx-4 mb-4 -mt-2 w-60 truncate rounded-lg border border-dashed px-4 py-2 text-center text-xs leading-6 text-(--on-surface-variant) ${
              overTop ? "border-(--primary) bg-(--surface-container-high)" : "border-(--outline-variant)"
            }`}
          >
            {/* As tall as the button it stands in for, so no row moves. */}
            {t("panel.dropToTopLevel")}
          </div>
        ) : (
          <button
            type="button"
            onClick={onNewNote}
            disabled={!onNewNote}
            aria-keyshortcuts="Control+Shift+N"
            className="mx-4 mb-4 -mt-2 w-60 cursor-pointer rounded-lg border border-(--primary) px-4 py-2 font-medium text-(--primary) transition-colors hover:bg-(--surface-container-high) disabled:cursor-default disabled:opacity-60"
          >
            {t("panel.newNote")}
          </button>
        )}
        {results}
        {children}
      </div>
      {footer}
    </section>
  );
}
