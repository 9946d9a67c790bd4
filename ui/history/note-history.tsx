import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import type { DatabaseHandle } from "../data/database-handle";
import {
  readCurrentEntry,
  readCurrentText,
  readVersions,
  readVersionText,
  restoreVersion,
  type VersionEntry,
  type VersionText,
} from "../data/history";
import { DiffPane } from "./diff-pane";
import type { DiffLayout, DiffTexts } from "./version-diff";
import { VersionList } from "./version-list";

type Shown = { index: number; version: VersionText; texts: DiffTexts } | { index: number; failed: true };

const toolButton = "cursor-pointer rounded-lg px-3 py-1 text-sm";

// A note's history over the editor: its versions, newest first under the
// current text, and the one opened shown against the current text, with
// "Restore this version". Escape closes it.
export function NoteHistory({
  handle,
  noteId,
  noteTitle,
  hasDraft,
  onClose,
  onRestored,
}: {
  handle: DatabaseHandle | null;
  noteId: number;
  noteTitle: string;
  // Unsaved typing in the note, which a restore saves first.
  hasDraft: boolean;
  onClose: () => void;
  // Told once a restore has landed, to show the restored text.
  onRestored: (noteId: number, title: string) => Promise<void> | void;
}) {
  const { t } = useTranslation();
  const [entries, setEntries] = useState<VersionEntry[] | null>(null);
  const [hasOlder, setHasOlder] = useState(false);
  const [failure, setFailure] = useState<"history.loadFailed" | "history.restoreFailed" | null>(null);
  const [cursor, setCursor] = useState(0);
  const [shown, setShown] = useState<Shown | null>(null);
  const [layout, setLayout] = useState<DiffLayout>("inline");
  const [restoring, setRestoring] = useState(false);
  const [restored, setRestored] = useState(false);
  const [reads, setReads] = useState(0);
  const root = useRef<HTMLElement>(null);
  const focusList = useRef(true);
  const opening = useRef(0);

  useEffect(() => {
    let live = true;
    Promise.all([readCurrentEntry(handle, noteId), readVersions(handle, noteId)]).then(
      ([current, versions]) => {
        if (!live) return;
        setEntries(current ? [current, ...versions.entries] : versions.entries);
        setHasOlder(versions.more);
      },
      (error) => {
        console.error("Failed to read the history:", error);
        if (live) setFailure("history.loadFailed");
      },
    );
    return () => {
      live = false;
    };
  }, [handle, noteId, reads]);

  // The list takes the focus when it first shows, and again after a restore.
  useEffect(() => {
    if (!entries || !focusList.current) return;
    focusList.current = false;
    root.current?.querySelector<HTMLElement>("[role=option][tabindex='0']")?.focus();
  }, [entries]);

  const showOlder = async () => {
    const oldest = entries?.at(-1)?.id;
    if (!entries || oldest == null) return;
    try {
      const older = await readVersions(handle, noteId, oldest);
      setEntries([...entries, ...older.entries]);
      setHasOlder(older.more);
    } catch (error) {
      console.error("Failed to read the history:", error);
      setFailure("history.loadFailed");
    }
  };

  const open = useCallback(
    async (index: number) => {
      const entry = entries?.[index];
      if (!entry) return;
      const ticket = ++opening.current;
      setRestored(false);
      try {
        const [current, version] = await Promise.all([
          readCurrentText(handle, noteId),
          entry.id === null ? null : readVersionText(handle, noteId, entry.id),
        ]);
        if (ticket !== opening.current) return;
        const currentText = current?.content ?? "";
        const texts = {
          current: currentText,
          version: version?.content ?? currentText,
          currentLabel: t("history.current"),
          versionLabel: t("history.selectedVersion"),
        };
        setShown({ index, version: version ?? current ?? { title: noteTitle, content: "" }, texts });
      } catch (error) {
        console.error("Failed to read the version:", error);
        if (ticket === opening.current) setShown({ index, failed: true });
      }
    },
    [entries, handle, noteId, noteTitle, t],
  );

  const restore = async () => {
    if (!shown || "failed" in shown || restoring) return;
    setRestoring(true);
    setFailure(null);
    try {
      if (!(await restoreVersion(handle, noteId, shown.version))) throw new Error("the note is gone");
      await onRestored(noteId, shown.version.title);
      opening.current++;
      setShown(null);
      setCursor(0);
      setRestored(true);
      focusList.current = true;
      setReads((count) => count + 1);
    } catch (error) {
      console.error("Failed to restore the version:", error);
      setFailure("history.restoreFailed");
    } finally {
      setRestoring(false);
    }
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "Escape") return;
    event.preventDefault();
    event.stopPropagation();
    onClose();
  };

  const openedEntry = shown ? entries?.[shown.index] : undefined;
  return (
    <section
      ref={root}
      aria-label={t("history.title")}
      data-note-history={noteId}
      onKeyDown={onKeyDown}
      className="absolute inset-0 z-20 flex flex-col bg-(--surface-container-low) text-(--on-surface)"
    >
      <header className="flex flex-wrap items-center gap-2 border-b border-(--outline-variant) bg-(--surface) p-4">
        <h2 className="min-w-0 flex-1 truncate text-lg font-semibold">
          {t("history.title")} · {noteTitle || t("editor.defaultNoteTitle")}
        </h2>
        <div role="group" aria-label={t("history.layout")} className="flex rounded-lg bg-(--surface-container-high) p-1">
          {(["inline", "side-by-side"] as const).map((choice) => (
            <button
              key={choice}
              type="button"
              aria-pressed={layout === choice}
              onClick={() => setLayout(choice)}
              className={`${toolButton} ${layout === choice ? "bg-(--primary-container) text-(--on-primary-container)" : "text-(--on-surface-variant)"}`}
            >
              {t(choice === "inline" ? "history.inline" : "history.sideBySide")}
            </button>
          ))}
        </div>
        <button
          type="button"
          onClick={onClose}
          aria-label={t("history.close")}
          title={t("history.close")}
          aria-keyshortcuts="Escape"
          className={`${toolButton} border border-(--outline-variant) hover:bg-(--surface-container-high)`}
        >
          {t("history.close")}
        </button>
      </header>
      <div className="flex min-h-0 flex-1">
        <div className="w-72 shrink-0 overflow-y-auto border-r border-(--outline-variant)" aria-busy={entries === null}>
          {entries && (
            <VersionList entries={entries} cursor={cursor} opened={shown?.index ?? null} currentTitle={noteTitle} onMove={setCursor} onOpen={open} />
          )}
          {entries && entries.length <= 1 && <p className="p-4 text-sm text-(--on-surface-variant)">{t("history.noVersions")}</p>}
          {hasOlder && (
            <button
              type="button"
              onClick={() => void showOlder()}
              className={`${toolButton} m-2 border border-(--outline-variant) hover:bg-(--surface-container-high)`}
            >
              {t("history.showOlder")}
            </button>
          )}
        </div>
        <div className="flex min-w-0 flex-1 flex-col">
          {(failure || restored) && (
            <p role={failure ? "alert" : "status"} className={`px-4 pt-3 text-sm ${failure ? "text-(--error)" : "text-(--on-surface-variant)"}`}>
              {t(failure ?? "history.restored")}
            </p>
          )}
          {!shown && <p className="p-4 text-sm text-(--on-surface-variant)">{t("history.pickVersion")}</p>}
          {shown && "failed" in shown && (
            <p role="alert" className="p-4 text-sm text-(--error)">
              {t("history.versionFailed")}
            </p>
          )}
          {shown && !("failed" in shown) && (
            <>
              <div className="flex flex-wrap items-center gap-3 border-b border-(--outline-variant) px-4 py-3">
                {openedEntry?.id === null ? (
                  <p className="text-sm text-(--on-surface-variant)">{t("history.isCurrent")}</p>
                ) : (
                  <>
                    <button
                      type="button"
                      disabled={restoring}
                      onClick={() => void restore()}
                      className="rounded-lg px-4 py-2 text-sm enabled:cursor-pointer enabled:bg-(--primary) enabled:text-(--on-primary) enabled:hover:bg-(--primary-container) enabled:hover:text-(--on-primary-container) disabled:bg-(--surface-container-high) disabled:text-(--on-surface-variant)"
                    >
                      {t("history.restore")}
                    </button>
                    {hasDraft && <p className="text-sm text-(--on-surface-variant)">{t("history.draftSavedFirst")}</p>}
                  </>
                )}
              </div>
              {layout === "side-by-side" && (
                <div aria-hidden="true" className="grid grid-cols-2 border-b border-(--outline-variant) px-4 py-1 text-xs text-(--on-surface-variant)">
                  <span>{t("history.current")}</span>
                  <span>{t("history.selectedVersion")}</span>
                </div>
              )}
              <DiffPane texts={shown.texts} layout={layout} />
            </>
          )}
        </div>
      </div>
    </section>
  );
}
