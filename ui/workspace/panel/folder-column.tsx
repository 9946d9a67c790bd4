import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";

// The fixed column on the left: heading and search field, add-folder button
// and the folder list, which is also where the folder menu is placed from.
// Search results, while there are any to show, take the list's place.
export function FolderColumn({
  isPanelOpen,
  isLoading,
  onAddFolder,
  search,
  results,
  children,
}: {
  isPanelOpen: boolean;
  isLoading: boolean;
  onAddFolder: () => void;
  search: ReactNode;
  results: ReactNode;
  children: ReactNode;
}) {
  const { t } = useTranslation();
  return (
    <section
      aria-label={t("panel.folders")}
      aria-busy={isLoading}
      className={`fixed top-0 z-40 ml-20 flex h-screen w-72 flex-col overflow-hidden border-r border-(--outline-variant) bg-(--surface-container-lowest) transition-all duration-300 ease-in-out md:left-0 ${
        isPanelOpen ? "left-0" : "-left-72"
      }`}
    >
      <div className="border-b border-(--outline-variant) p-4">
        <h2 className="text-xl font-semibold">{t("panel.folders")}</h2>
        {search}
      </div>
      <div className="flex-1 overflow-x-hidden overflow-y-auto">
        <button
          type="button"
          onClick={onAddFolder}
          className="m-4 w-60 cursor-pointer rounded-lg bg-(--primary) px-4 py-2 font-medium text-(--on-primary) transition-colors hover:bg-(--primary-container) hover:text-(--on-primary-container)"
        >
          {t("panel.addFolder")}
        </button>
        {results ?? children}
      </div>
    </section>
  );
}
