import { useTranslation } from "react-i18next";
import { ConflictIcon } from "./conflict-icon";

// Above a conflicted note: what happened, and the way to the comparison.
export function ConflictBar({ onCompare }: { onCompare: () => void }) {
  const { t } = useTranslation();
  return (
    <div
      role="status"
      data-conflict-bar=""
      className="flex flex-wrap items-center gap-3 border-b border-(--outline-variant) bg-(--error-container) px-4 py-2 text-sm text-(--on-error-container)"
    >
      <ConflictIcon />
      <p className="min-w-0 flex-1">{t("editor.conflict.bar")}</p>
      <button
        type="button"
        onClick={onCompare}
        className="cursor-pointer rounded-lg bg-(--error) px-3 py-1 font-medium text-(--on-error) hover:opacity-90"
      >
        {t("editor.conflict.compare")}
      </button>
    </div>
  );
}
