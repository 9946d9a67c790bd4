import { useTranslation } from "react-i18next";
import type { WorkProgress } from "../data/work-progress";

// While the first load of the library waits for its migrations (a library
// made by an older version, a first search index): how far they are, in
// the user's language and number format. The page stays drawn and usable
// around it; the update itself cannot be paused, only stopped by closing
// the window, after which it starts over.
export function LibraryUpdateLine({ progress }: { progress: WorkProgress }) {
  const { t, i18n } = useTranslation();
  const format = (count: number) => new Intl.NumberFormat(i18n.language).format(count);
  const counted = progress.total > 0;
  let line: string;
  if (counted) {
    const unit = progress.unit === "notes" ? ` ${t("panel.libraryUpdate.notes")}` : "";
    line = `${t("panel.libraryUpdate.counts")} ${format(progress.done)} ${t("panel.libraryUpdate.of")} ${format(progress.total)}${unit}`;
  } else if (progress.step === "copy before migration") {
    line = t("panel.libraryUpdate.copying");
  } else {
    line = t("panel.libraryUpdate.working");
  }
  return (
    <div
      role="status"
      data-library-update=""
      className="fixed bottom-6 left-1/2 z-50 w-[28rem] max-w-[calc(100vw-2rem)] -translate-x-1/2 rounded-lg border border-(--outline-variant) bg-(--surface-container-high) px-4 py-3 text-(--on-surface) shadow-lg"
    >
      <p data-library-update-line="">{line}</p>
      <progress
        aria-label={t("panel.libraryUpdate.progress")}
        max={counted ? progress.total : undefined}
        value={counted ? progress.done : undefined}
        className="mt-2 block h-1.5 w-full appearance-none overflow-hidden rounded-full bg-(--surface-variant) [&::-moz-progress-bar]:bg-(--primary) [&::-webkit-progress-bar]:bg-(--surface-variant) [&::-webkit-progress-value]:bg-(--primary)"
      />
      <p className="mt-2 text-xs text-(--on-surface-variant)">{t("panel.libraryUpdate.hint")}</p>
    </div>
  );
}
