import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import type { ShownMerge } from "../history";
import { flushDrafts } from "../data/note-drafts";
import { readConflict, resolveConflict, type SyncConflict, type SyncStatus } from "../data/sync-folder";
import { MergePane } from "./merge-pane";

const toolButton = "cursor-pointer rounded-lg px-3 py-1 text-sm";
const actionButton =
  "rounded-lg px-4 py-2 text-sm enabled:cursor-pointer disabled:opacity-50 border border-(--outline-variant) enabled:hover:bg-(--surface-container-high)";

// A conflicted note over the editor: this library's text (editable) beside
// the folder's, or beside the text both had at the last sync, and the
// three ways out. Unsaved typing is written first, so it is what the
// library's side shows. Escape closes it.
export function ConflictView({
  noteId,
  noteTitle,
  onClose,
  onResolved,
}: {
  noteId: number;
  noteTitle: string;
  onClose: () => void;
  // Told once the host took the chosen text.
  onResolved: (noteId: number, status: SyncStatus) => Promise<void> | void;
}) {
  const { t } = useTranslation();
  const [conflict, setConflict] = useState<SyncConflict | null>(null);
  const [failure, setFailure] = useState<"editor.conflict.loadFailed" | "editor.conflict.resolveFailed" | null>(null);
  const [other, setOther] = useState<"theirs" | "base">("theirs");
  const [resolving, setResolving] = useState(false);
  const merge = useRef<ShownMerge | null>(null);
  const root = useRef<HTMLElement>(null);

  useEffect(() => {
    let live = true;
    flushDrafts(noteId)
      .then(() => readConflict(noteId))
      .then(
        (read) => live && setConflict(read),
        (error) => {
          console.error("Failed to read the conflict:", error);
          if (live) setFailure("editor.conflict.loadFailed");
        },
      );
    return () => {
      live = false;
    };
  }, [noteId]);
  useEffect(() => root.current?.querySelector<HTMLElement>("button")?.focus(), []);

  const texts = useMemo(
    () =>
      conflict && {
        ours: conflict.ours,
        other: other === "base" ? (conflict.base ?? "") : conflict.theirs,
        oursLabel: t("editor.conflict.ours"),
        otherLabel: other === "base" ? t("editor.conflict.base") : `${t("editor.conflict.theirs")} · ${conflict.theirs_label}`,
      },
    [conflict, other, t],
  );

  const resolve = async (content: string | undefined) => {
    if (content === undefined || resolving) return;
    setResolving(true);
    setFailure(null);
    try {
      await onResolved(noteId, await resolveConflict(noteId, content));
    } catch (error) {
      console.error("Failed to resolve the conflict:", error);
      setFailure("editor.conflict.resolveFailed");
      setResolving(false);
    }
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "Escape") return;
    event.preventDefault();
    event.stopPropagation();
    onClose();
  };

  return (
    <section
      ref={root}
      aria-label={t("editor.conflict.title")}
      data-conflict-view={noteId}
      onKeyDown={onKeyDown}
      className="absolute inset-0 z-20 flex flex-col bg-(--surface-container-low) text-(--on-surface)"
    >
      <header className="flex flex-wrap items-center gap-2 border-b border-(--outline-variant) bg-(--surface) p-4">
        <h2 className="min-w-0 flex-1 truncate text-lg font-semibold">
          {t("editor.conflict.title")} · {noteTitle || t("editor.defaultNoteTitle")}
        </h2>
        <div role="group" aria-label={t("editor.conflict.compareWith")} className="flex rounded-lg bg-(--surface-container-high) p-1">
          {(["theirs", "base"] as const).map((choice) => (
            <button
              key={choice}
              type="button"
              aria-pressed={other === choice}
              disabled={choice === "base" && conflict?.base == null}
              onClick={() => setOther(choice)}
              className={`${toolButton} disabled:opacity-50 ${other === choice ? "bg-(--primary-container) text-(--on-primary-container)" : "text-(--on-surface-variant)"}`}
            >
              {t(choice === "theirs" ? "editor.conflict.theirs" : "editor.conflict.base")}
            </button>
          ))}
        </div>
        <button
          type="button"
          onClick={onClose}
          aria-keyshortcuts="Escape"
          className={`${toolButton} border border-(--outline-variant) hover:bg-(--surface-container-high)`}
        >
          {t("editor.conflict.close")}
        </button>
      </header>
      {failure && (
        <p role="alert" className="px-4 pt-3 text-sm text-(--error)">
          {t(failure)}
        </p>
      )}
      {conflict && texts && (
        <>
          <div className="flex flex-wrap items-center gap-3 border-b border-(--outline-variant) px-4 py-3">
            <button type="button" disabled={resolving} onClick={() => void resolve(conflict.ours)} className={actionButton}>
              {t("editor.conflict.keepOurs")}
            </button>
            <button type="button" disabled={resolving} onClick={() => void resolve(conflict.theirs)} className={actionButton}>
              {t("editor.conflict.keepTheirs")}
            </button>
            <button
              type="button"
              disabled={resolving}
              onClick={() => void resolve(merge.current?.ours())}
              className="rounded-lg px-4 py-2 text-sm enabled:cursor-pointer enabled:bg-(--primary) enabled:text-(--on-primary) enabled:hover:bg-(--primary-container) enabled:hover:text-(--on-primary-container) disabled:opacity-50"
            >
              {t("editor.conflict.saveMerged")}
            </button>
            <p className="text-sm text-(--on-surface-variant)">{t("editor.conflict.mergeHint")}</p>
          </div>
          <div aria-hidden="true" className="grid grid-cols-2 border-b border-(--outline-variant) px-4 py-1 text-xs text-(--on-surface-variant)">
            <span>{texts.oursLabel}</span>
            <span className="truncate">{texts.otherLabel}</span>
          </div>
          <MergePane texts={texts} merge={merge} />
        </>
      )}
    </section>
  );
}
