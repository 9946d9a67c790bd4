import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import {
  exportLibrary,
  importLibrary,
  libraryLocations,
  type LibraryLocations,
  type SkipReason,
} from "../data/library-transfer";

type Outcome =
  | { kind: "working" }
  | { kind: "exported"; folder: string; folders: number; notes: number }
  | { kind: "imported"; folders: number; notes: number; skipped: { path: string; reason: SkipReason }[] }
  | { kind: "failed"; error: string };

const reasonKeys = {
  link: "settings.data.reasons.link",
  "too-large": "settings.data.reasons.tooLarge",
  "not-text": "settings.data.reasons.notText",
  unreadable: "settings.data.reasons.unreadable",
} as const;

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
  const { t } = useTranslation();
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

  const run = async (work: () => Promise<Outcome | null>) => {
    setOutcome({ kind: "working" });
    try {
      setOutcome(await work());
    } catch (error) {
      setOutcome({ kind: "failed", error: error instanceof Error ? error.message : String(error) });
    }
  };
  const onExport = () =>
    run(async () => {
      const summary = await exportLibrary(t("settings.data.chooseExportFolder"));
      if (summary.cancelled) return null;
      return { kind: "exported", folder: summary.folder, folders: summary.folders, notes: summary.notes };
    });
  const onImport = () =>
    run(async () => {
      const summary = await importLibrary(t("settings.data.chooseImportFolder"));
      if (summary.cancelled) return null;
      return { kind: "imported", folders: summary.folders, notes: summary.notes, skipped: summary.skipped };
    });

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
        {outcome?.kind === "working" && <p className="text-(--on-surface-variant)">{t("settings.data.working")}</p>}
        {outcome?.kind === "failed" && (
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
            <Counts rows={[[t("settings.data.notesAdded"), outcome.notes], [t("settings.data.folders"), outcome.folders]]} />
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
              </>
            )}
          </>
        )}
      </div>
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
