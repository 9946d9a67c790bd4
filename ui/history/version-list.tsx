import { useRef, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import type { VersionEntry } from "../data/history";
import { exactTime, relativeTime, sizeChange, storedTime } from "./version-format";

const reasonKeys = {
  saved: "history.reasons.saved",
  created: "history.reasons.created",
  imported: "history.reasons.imported",
  restored: "history.reasons.restored",
  "changed outside": "history.reasons.changedOutside",
  merged: "history.reasons.merged",
  draft: "history.reasons.draft",
} as const;

// A reason another version of the app may write reads as a save.
const reasonKey = (reason: string) => reasonKeys[reason as keyof typeof reasonKeys] ?? reasonKeys.saved;

// The versions, newest first, the current text on top: arrows, Home and
// End move through them, Enter or a press opens one.
export function VersionList({
  entries,
  cursor,
  opened,
  currentTitle,
  onMove,
  onOpen,
}: {
  entries: VersionEntry[];
  cursor: number;
  opened: number | null;
  currentTitle: string;
  onMove: (index: number) => void;
  onOpen: (index: number) => void;
}) {
  const { t, i18n } = useTranslation();
  const list = useRef<HTMLUListElement>(null);
  const now = new Date();
  const units = { bytes: t("history.units.bytes"), kilobytes: t("history.units.kilobytes"), megabytes: t("history.units.megabytes") };

  const moveTo = (index: number) => {
    const next = Math.max(0, Math.min(entries.length - 1, index));
    onMove(next);
    (list.current?.children[next] as HTMLElement | undefined)?.focus();
  };
  const onKeyDown = (event: KeyboardEvent) => {
    const moves: Record<string, number> = { ArrowDown: cursor + 1, ArrowUp: cursor - 1, Home: 0, End: entries.length - 1 };
    if (event.key in moves) {
      event.preventDefault();
      moveTo(moves[event.key]);
    } else if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onOpen(cursor);
    }
  };

  return (
    <ul ref={list} role="listbox" aria-label={t("history.versions")} onKeyDown={onKeyDown} className="flex flex-col gap-1 p-2">
      {entries.map((entry, index) => {
        const started = storedTime(entry.started);
        return (
          <li
            key={entry.id ?? "current"}
            role="option"
            aria-selected={index === opened}
            tabIndex={index === cursor ? 0 : -1}
            data-version-id={entry.id ?? "current"}
            onClick={() => {
              onMove(index);
              onOpen(index);
            }}
            className={`cursor-pointer rounded-lg px-3 py-2 text-sm outline-none focus-visible:ring-2 focus-visible:ring-(--primary) ${
              index === opened
                ? "bg-(--secondary-container) text-(--on-secondary-container)"
                : "text-(--on-surface) hover:bg-(--surface-container-high)"
            }`}
          >
            {entry.id === null && <span className="block text-xs font-semibold text-(--primary)">{t("history.current")}</span>}
            <span className="block font-medium" title={started ? exactTime(started, i18n.language) : undefined}>
              {started ? relativeTime(started, now, i18n.language) : "\u2014"}
            </span>
            <span data-what="" className="block text-xs text-(--on-surface-variant)">
              {t(reasonKey(entry.reason))} · {sizeChange(entry.size, entry.previousSize, i18n.language, units)}
            </span>
            {entry.replacedBy === "deleted" && <span className="block text-xs text-(--on-surface-variant)">{t("history.deletedText")}</span>}
            {entry.title !== currentTitle && <span className="block truncate text-xs text-(--on-surface-variant) italic">{entry.title}</span>}
          </li>
        );
      })}
    </ul>
  );
}
