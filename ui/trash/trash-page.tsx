import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router";
import type { DatabaseHandle } from "../data/database-handle";
import { countTrash, deleteForever, emptyTrash, onTrashChange, openLibrary, readTrashPage, restoreNote, type TrashEntry } from "../data/trash";
import { useShowNotice } from "../notices/notices";
import { afterPaint } from "../workspace/after-paint";
import { ConfirmDialog } from "../workspace/dialogs";
import { TrashRow, trashRowHeight } from "./trash-row";
import { useRestoreTexts } from "./use-restore-texts";

// Rows drawn beyond the visible ones, above and below, so that a fast
// scroll shows no gap.
const overscan = 10;
// The first page is shown as soon as it is in; the rest follows in larger
// pages, while the list already answers.
const firstPage = 100;
const laterPages = 2000;

type Question = { kind: "forever"; entry: TrashEntry } | { kind: "empty" };

// The deleted notes, newest first, with their folder and time of deletion:
// Restore, Delete forever, and Empty trash. A long Trash is drawn a screen
// at a time (rows have one height).
export function TrashPage() {
  const { t, i18n } = useTranslation();
  const showNotice = useShowNotice();
  const restoreTexts = useRestoreTexts();
  const [handle, setHandle] = useState<DatabaseHandle | null>(null);
  const [entries, setEntries] = useState<TrashEntry[] | null>(null);
  // How many entries there are while the later pages are still on their
  // way (null once every entry is read).
  const [pending, setPending] = useState<number | null>(null);
  const [failure, setFailure] = useState("");
  const [question, setQuestion] = useState<Question | null>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [viewHeight, setViewHeight] = useState(800);
  const list = useRef<HTMLDivElement>(null);
  // While this view changes the Trash itself it knows what changed; other
  // changes (an Undo from a notice) make it read the Trash again.
  const changing = useRef(0);

  useEffect(() => {
    let shown = true;
    // A newer read makes an older one stop.
    let reading = 0;
    const read = async () => {
      const mine = ++reading;
      const current = () => shown && mine === reading;
      try {
        const opened = await openLibrary();
        const counted = countTrash(opened);
        counted.catch(() => undefined);
        let page = await readTrashPage(opened, null, firstPage);
        const total = await counted;
        if (!current()) return;
        setHandle(opened);
        setEntries(page);
        setPending(page.length < firstPage ? null : total);
        // The rest once the first page is painted: a later page's answer
        // would otherwise hold back the frame that shows the first.
        if (page.length === firstPage) await new Promise<void>((resolve) => afterPaint(resolve));
        for (let size = firstPage; page.length === size; size = laterPages) {
          if (!current()) return;
          page = await readTrashPage(opened, page.at(-1)!, laterPages);
          if (!current()) return;
          const more = page;
          setEntries((known) => (known ? [...known, ...more] : more));
        }
        setPending(null);
      } catch (error) {
        console.error("Failed to read the Trash:", error);
        if (current()) setFailure(t("trash.readFailed"));
      }
    };
    void read();
    const stop = onTrashChange(() => {
      if (changing.current === 0) void read();
    });
    return () => {
      shown = false;
      stop();
    };
  }, [t]);

  const ownChange = async <T,>(change: () => Promise<T>): Promise<T> => {
    changing.current++;
    try {
      return await change();
    } finally {
      changing.current--;
    }
  };

  useEffect(() => {
    const area = list.current;
    if (!area) return;
    const observer = new ResizeObserver(() => setViewHeight(area.clientHeight || 800));
    observer.observe(area);
    return () => observer.disconnect();
  }, [entries !== null]);

  const when = useMemo(() => new Intl.DateTimeFormat(i18n.language, { dateStyle: "medium", timeStyle: "short" }), [i18n.language]);
  const dateOf = useCallback((text: string) => {
    const date = new Date(`${text.replace(" ", "T")}Z`);
    return Number.isNaN(date.getTime()) ? text : when.format(date);
  }, [when]);

  // A keyboard user goes on from the row that took the place of the one
  // that went (or the one above it), not from the top of the page.
  const focusAfterRemoval = (position: number) =>
    requestAnimationFrame(() => {
      const rows = list.current?.querySelectorAll<HTMLElement>("[data-trash-note]") ?? [];
      const row = [...rows].find((candidate) => Number(candidate.getAttribute("aria-posinset")) === position) ?? rows[rows.length - 1];
      (row?.querySelector("button") ?? document.querySelector<HTMLElement>("main a"))?.focus();
    });

  const without = (noteIds: Set<number>) => {
    setEntries((current) => current && current.filter((entry) => !noteIds.has(entry.note_id)));
    setPending((total) => (total === null ? null : total - noteIds.size));
  };

  const restore = async (entry: TrashEntry) => {
    try {
      await ownChange(() => restoreNote(handle, entry.note_id, restoreTexts));
      const position = entries?.findIndex((known) => known.note_id === entry.note_id) ?? -1;
      without(new Set([entry.note_id]));
      focusAfterRemoval(position + 1);
      showNotice({ message: `${t("trash.restoredNote")} ${entry.title}` });
    } catch (error) {
      console.error("Failed to restore the note:", error);
      setFailure(t("trash.restoreFailed"));
    }
  };

  const answer = async () => {
    const asked = question;
    setQuestion(null);
    if (!asked) return;
    try {
      if (asked.kind === "forever") {
        await ownChange(() => deleteForever(handle, asked.entry.note_id));
        const position = entries?.findIndex((known) => known.note_id === asked.entry.note_id) ?? -1;
        without(new Set([asked.entry.note_id]));
        focusAfterRemoval(position + 1);
      } else {
        await ownChange(() => emptyTrash(handle));
        setEntries([]);
        setPending(null);
      }
    } catch (error) {
      console.error("Failed to delete from the Trash:", error);
      setFailure(t("trash.deleteFailed"));
    }
  };

  const loaded = entries?.length ?? 0;
  const count = Math.max(pending ?? 0, loaded);
  const first = Math.max(0, Math.floor(scrollTop / trashRowHeight) - overscan);
  const last = Math.min(count, Math.ceil((scrollTop + viewHeight) / trashRowHeight) + overscan);
  const format = new Intl.NumberFormat(i18n.language);

  return (
    <div className="ml-20 flex h-screen flex-col bg-(--background) text-(--on-background)">
      <header className="flex flex-wrap items-center gap-4 border-b border-(--outline-variant) p-4">
        <Link to="/" className="rounded-md px-3 py-1 text-sm font-medium text-(--primary) hover:bg-(--surface-container-high)">
          {t("trash.backToNotes")}
        </Link>
        <h1 className="text-2xl font-semibold">{t("trash.title")}</h1>
        <p data-trash-count={count} className="text-sm text-(--on-surface-variant)">
          {entries && `${t("trash.notesInTrash")} ${format.format(count)}`}
        </p>
        <button
          type="button"
          disabled={!handle || count === 0}
          onClick={() => setQuestion({ kind: "empty" })}
          className="ml-auto cursor-pointer rounded-md bg-(--error) px-4 py-2 text-sm font-medium text-(--on-error) disabled:cursor-default disabled:opacity-50"
        >
          {t("trash.empty")}
        </button>
      </header>
      {failure && (
        <p role="alert" className="px-6 pt-4 text-sm text-(--error)">
          {failure}
        </p>
      )}
      <p className="px-6 pt-4 text-sm text-(--on-surface-variant)">{t("trash.explanation")}</p>
      {entries && count === 0 && <p className="px-6 py-8 text-(--on-surface-variant)">{t("trash.isEmpty")}</p>}
      {entries && count > 0 && (
        <div
          ref={list}
          role="list"
          aria-label={t("trash.title")}
          aria-busy={!handle}
          onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
          className="relative mt-2 flex-1 overflow-y-auto"
        >
          <div style={{ height: count * trashRowHeight }} className="relative">
            {entries.slice(first, Math.min(last, loaded)).map((entry, offset) => (
              <TrashRow
                key={entry.note_id}
                entry={entry}
                top={(first + offset) * trashRowHeight}
                position={first + offset + 1}
                count={count}
                deletedAt={dateOf(entry.date_deleted)}
                onRestore={() => void restore(entry)}
                onDeleteForever={() => setQuestion({ kind: "forever", entry })}
              />
            ))}
            {last > loaded && (
              // Rows still being read: their place, without content.
              <div
                aria-hidden="true"
                style={{ top: Math.max(first, loaded) * trashRowHeight, height: (last - Math.max(first, loaded)) * trashRowHeight }}
                className="absolute inset-x-0 bg-(--surface-container-low)"
              />
            )}
          </div>
        </div>
      )}
      {question && (
        <ConfirmDialog
          title={t(question.kind === "empty" ? "trash.emptyConfirm" : "trash.deleteForeverConfirm")}
          body={t(question.kind === "empty" ? "trash.emptyWarning" : "trash.deleteForeverWarning")}
          details={question.kind === "empty" ? [`${t("trash.notesInTrash")} ${format.format(count)}`] : [question.entry.title]}
          actionLabel={t(question.kind === "empty" ? "trash.empty" : "trash.deleteForever")}
          onConfirm={() => void answer()}
          onCancel={() => setQuestion(null)}
        />
      )}
    </div>
  );
}
