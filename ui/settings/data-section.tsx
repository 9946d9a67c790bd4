import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import {
  cancelTransfer,
  exportLibrary,
  importLibrary,
  libraryLocations,
  type LibraryLocations,
  type SkipReason,
  type TransferProgress,
} from "../data/library-transfer";
import { openLibrary, trashImported } from "../data/trash";
import { useShowNotice } from "../notices/notices";
import { chooserLanguage } from "./chooser-language";
import { HistorySection } from "./history-section";
import { SyncSection } from "./sync-section";

type Job = "import" | "export";

type Outcome =
  | { kind: "working"; job: Job; progress: TransferProgress | null }
  | { kind: "exported"; folder: string; folders: number; notes: number }
  | {
      kind: "imported";
      folders: number;
      notes: number;
      duplicates: number;
      skipped: { path: string; reason: SkipReason }[];
      skippedTotal: number;
    }
  | { kind: "stopped"; job: Job }
  | { kind: "failed"; job: Job; error: string };

const reasonKeys = {
  link: "settings.data.reasons.link",
  "too-large": "settings.data.reasons.tooLarge",
  "not-text": "settings.data.reasons.notText",
  unreadable: "settings.data.reasons.unreadable",
  hidden: "settings.data.reasons.hidden",
} as const;

const progressKeys = {
  scanning: "settings.data.progress.scanning",
  importing: "settings.data.progress.importing",
  indexing: "settings.data.progress.indexing",
  exporting: "settings.data.progress.exporting",
} as const;

// How far the running job is, in the user's language and number format.
function ProgressLine({ progress }: { progress: TransferProgress | null }) {
  const { t, i18n } = useTranslation();
  if (!progress || !(progress.phase in progressKeys)) return <p className="text-(--on-surface-variant)">{t("settings.data.working")}</p>;
  const format = (count: number) => new Intl.NumberFormat(i18n.language).format(count);
  const label = t(progressKeys[progress.phase]);
  let counts = "";
  if (progress.phase === "scanning") counts = format(progress.done);
  else if (progress.phase !== "indexing") counts = `${format(progress.done)} ${t("settings.data.progress.of")} ${format(progress.total)}`;
  return (
    <p className="text-(--on-surface-variant)" data-progress={progress.phase}>
      {counts ? `${label} ${counts}` : label}
    </p>
  );
}

function ActionRow({
  title,
  description,
  action,
  busy,
  onRun,
}: {
  title: string;
  description: string;
  action: string;
  busy: boolean;
  onRun: () => void;
}) {
  return (
    <div className="flex flex-wrap items-center justify-between gap-4">
      <div className="min-w-0 flex-1">
        <h3 className="font-medium">{title}</h3>
        <p className="text-sm text-(--on-surface-variant)">{description}</p>
      </div>
      <button
        type="button"
        disabled={busy}
        onClick={onRun}
        className="shrink-0 rounded-md bg-(--primary) px-4 py-2 text-sm font-medium text-(--on-primary) disabled:opacity-50"
      >
        {action}
      </button>
    </div>
  );
}

function Counts({ rows }: { rows: [string, number][] }) {
  return (
    <dl className="mt-1 grid grid-cols-[auto_1fr] gap-x-4">
      {rows.map(([label, count]) => (
        <div key={label} className="contents">
          <dt className="text-(--on-surface-variant)">{label}</dt>
          <dd data-count={label}>{count}</dd>
        </div>
      ))}
    </dl>
  );
}

// Export and import of the whole library, and where it lives.
export function DataSection() {
  const { t, i18n } = useTranslation();
  const showNotice = useShowNotice();
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const [locations, setLocations] = useState<LibraryLocations | null>(null);
  useEffect(() => {
    let current = true;
    libraryLocations().then(
      (found) => current && setLocations(found),
      () => {},
    );
    return () => {
      current = false;
    };
  }, []);

  const run = async (job: Job, work: (onProgress: (progress: TransferProgress) => void) => Promise<Outcome | null>) => {
    setOutcome({ kind: "working", job, progress: null });
    const onProgress = (progress: TransferProgress) =>
      setOutcome((current) => (current?.kind === "working" ? { ...current, progress } : current));
    try {
      setOutcome(await work(onProgress));
    } catch (error) {
      setOutcome({ kind: "failed", job, error: error instanceof Error ? error.message : String(error) });
    }
  };
  const onExport = () =>
    run("export", async (onProgress) => {
      const summary = await exportLibrary(chooserLanguage(i18n.resolvedLanguage), onProgress);
      if (summary.cancelled) return null;
      if (summary.stopped) return { kind: "stopped", job: "export" };
      return { kind: "exported", folder: summary.folder, folders: summary.folders, notes: summary.notes };
    });
  const onImport = () =>
    run("import", async (onProgress) => {
      const summary = await importLibrary(chooserLanguage(i18n.resolvedLanguage), onProgress);
      if (summary.cancelled) return null;
      if (summary.stopped) return { kind: "stopped", job: "import" };
      announceImport(summary.notes, summary.firstNoteId, summary.lastNoteId);
      return {
        kind: "imported",
        folders: summary.folders,
        notes: summary.notes,
        duplicates: summary.duplicates,
        skipped: summary.skipped,
        skippedTotal: summary.skippedTotal,
      };
    });
  // "Notes imported: 412 — Undo"; Undo moves exactly the notes the import
  // made to the Trash, and is offered only when the host named them.
  const announceImport = (notes: number, first: unknown, last: unknown) => {
    const range = Number.isInteger(first) && Number.isInteger(last) && (first as number) <= (last as number) ? [first as number, last as number] : null;
    showNotice({
      message: `${t("trash.imported")} ${new Intl.NumberFormat(i18n.language).format(notes)}`,
      action:
        range
          ? {
              label: t("trash.undo"),
              run: async () => {
                try {
                  const moved = await trashImported(await openLibrary(), range[0], range[1]);
                  showNotice({ message: `${t("trash.importUndone")} ${new Intl.NumberFormat(i18n.language).format(moved)}` });
                } catch (error) {
                  console.error("Failed to undo the import:", error);
                  showNotice({ message: t("trash.importUndoFailed") });
                }
              },
            }
          : undefined,
    });
  };
  const onCancel = () => {
    cancelTransfer().catch(() => {});
  };

  const busy = outcome?.kind === "working";
  return (
    <>
      <ActionRow
        title={t("settings.data.exportTitle")}
        description={t("settings.data.exportDescription")}
        action={t("settings.data.exportButton")}
        busy={busy}
        onRun={onExport}
      />
      <ActionRow
        title={t("settings.data.importTitle")}
        description={t("settings.data.importDescription")}
        action={t("settings.data.importButton")}
        busy={busy}
        onRun={onImport}
      />
      <div role="status" aria-live="polite" data-data-outcome={outcome?.kind ?? ""} className="text-sm">
        {outcome?.kind === "working" && (
          <div className="flex flex-wrap items-center gap-4">
            <ProgressLine progress={outcome.progress} />
            <button
              type="button"
              onClick={onCancel}
              className="rounded-md border border-(--outline) px-3 py-1 text-sm font-medium text-(--on-surface)"
            >
              {t("settings.data.cancel")}
            </button>
          </div>
        )}
        {outcome?.kind === "stopped" && (
          <p>{t(outcome.job === "import" ? "settings.data.importStopped" : "settings.data.exportStopped")}</p>
        )}
        {outcome?.kind === "failed" && outcome.job === "import" && (
          <p className="text-(--error)">
            {t("settings.data.importFailed")} {outcome.error.replace(/[.\s]+$/, "")}. {t("settings.data.importFailedAdvice")}
          </p>
        )}
        {outcome?.kind === "failed" && outcome.job === "export" && (
          <p className="text-(--error)">
            {t("settings.data.failed")} {outcome.error}
          </p>
        )}
        {outcome?.kind === "exported" && (
          <>
            <p>
              {t("settings.data.exportDone")} <span className="font-medium select-text">{outcome.folder}</span>
            </p>
            <Counts rows={[[t("settings.data.folders"), outcome.folders], [t("settings.data.notes"), outcome.notes]]} />
          </>
        )}
        {outcome?.kind === "imported" && (
          <>
            <p>{t("settings.data.importDone")}</p>
            <Counts
              rows={[
                [t("settings.data.notesAdded"), outcome.notes],
                [t("settings.data.folders"), outcome.folders],
                ...(outcome.duplicates > 0 ? [[t("settings.data.duplicates"), outcome.duplicates] as [string, number]] : []),
              ]}
            />
            {outcome.skipped.length > 0 && (
              <>
                <p className="mt-2 font-medium">{t("settings.data.skipped")}</p>
                <ul className="mt-1 list-disc pl-5 text-(--on-surface-variant)" data-skipped-files>
                  {outcome.skipped.map((file) => (
                    <li key={file.path} className="break-all">
                      {file.path}: {t(reasonKeys[file.reason] ?? reasonKeys.unreadable)}
                    </li>
                  ))}
                </ul>
                {outcome.skippedTotal > outcome.skipped.length && (
                  <p className="text-(--on-surface-variant)">
                    {t("settings.data.moreSkipped")}{" "}
                    {new Intl.NumberFormat(i18n.language).format(outcome.skippedTotal - outcome.skipped.length)}
                  </p>
                )}
              </>
            )}
          </>
        )}
      </div>
      <SyncSection />
      <HistorySection />
      {locations && (
        <div>
          <h3 className="mb-2 font-medium">{t("settings.data.locationsTitle")}</h3>
          <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 text-sm">
            <dt className="text-(--on-surface-variant)">{t("settings.data.library")}</dt>
            <dd className="break-all select-text" data-library-folder>
              {locations.library}
            </dd>
            <dt className="text-(--on-surface-variant)">{t("settings.data.backups")}</dt>
            <dd className="break-all select-text" data-backup-folder>
              {locations.backups}
            </dd>
          </dl>
        </div>
      )}
    </>
  );
}
