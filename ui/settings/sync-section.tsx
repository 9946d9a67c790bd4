import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router";
import {
  answerDeletes,
  chooseSyncFolder,
  pauseSync,
  readNoteTitles,
  resumeSync,
  stopSync,
  type SyncRefusal,
  type SyncStatus,
} from "../data/sync-folder";
import { openLibrary } from "../data/trash";
import type { WorkProgress } from "../data/work-progress";
import { exactTime, relativeTime, storedTime } from "../history";
import { ConflictIcon, useSyncStatus } from "../sync";
import { ConfirmDialog } from "../workspace/dialogs";
import { chooserLanguage } from "./chooser-language";

const refusalKeys = {
  "inside-data-folder": "settings.data.sync.refused.inside",
  "contains-data-folder": "settings.data.sync.refused.contains",
  unusable: "settings.data.sync.refused.unusable",
} as const;

const stateKeys = {
  off: "settings.data.sync.states.off",
  filling: "settings.data.sync.states.filling",
  watching: "settings.data.sync.states.watching",
  paused: "settings.data.sync.states.paused",
  missing: "settings.data.sync.states.missing",
  asking: "settings.data.sync.states.asking",
} as const;

const plainButton = "rounded-md border border-(--outline) px-3 py-1 text-sm font-medium text-(--on-surface) disabled:opacity-50";
const primaryButton = "rounded-md bg-(--primary) px-4 py-2 text-sm font-medium text-(--on-primary) disabled:opacity-50";

// "3 minutes ago", the exact time on hover; kept fresh while shown.
function When({ stored }: { stored: string | null }) {
  const { t, i18n } = useTranslation();
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), 30_000);
    return () => clearInterval(timer);
  }, []);
  const time = storedTime(stored);
  if (!time) return <span>{t("settings.data.sync.never")}</span>;
  return (
    <time dateTime={time.toISOString()} title={exactTime(time, i18n.language)}>
      {relativeTime(time, now > time ? now : time, i18n.language)}
    </time>
  );
}

function StateLine({ status, progress }: { status: SyncStatus; progress: WorkProgress | null }) {
  const { t, i18n } = useTranslation();
  const count = new Intl.NumberFormat(i18n.language);
  let text: string = t(stateKeys[status.state]);
  if (status.state === "filling" && progress && progress.total > 0) {
    text = `${text} ${count.format(progress.done)} ${t("settings.data.progress.of")} ${count.format(progress.total)}`;
  }
  const warn = status.state === "missing" || status.state === "asking";
  return (
    <p data-sync-state={status.state} className={warn ? "text-(--error)" : ""}>
      {text}
      {status.conflicts > 0 && (
        <span data-sync-conflicts={status.conflicts} className="text-(--error)">
          {" · "}
          {t("settings.data.sync.conflicts")} {count.format(status.conflicts)}
        </span>
      )}
    </p>
  );
}

// The conflicted notes by title, each a link that opens it.
function ConflictList({ ids }: { ids: readonly number[] }) {
  const { t } = useTranslation();
  const [notes, setNotes] = useState<{ id: number; title: string }[]>([]);
  const key = ids.join(",");
  useEffect(() => {
    let live = true;
    const wanted = key ? key.split(",").map(Number) : [];
    openLibrary()
      .then((handle) => readNoteTitles(handle, wanted))
      .then(
        (found) => live && setNotes(found),
        (error) => console.error("Failed to read the conflicted notes:", error),
      );
    return () => {
      live = false;
    };
  }, [key]);
  if (notes.length === 0) return null;
  return (
    <ul aria-label={t("settings.data.sync.conflictList")} className="flex flex-col gap-1 text-sm" data-sync-conflict-list="">
      {notes.map((note) => (
        <li key={note.id} className="flex items-center gap-2">
          <ConflictIcon className="size-4 text-(--error)" />
          <Link to="/" state={{ openNote: note.id }} className="text-(--primary) underline">
            {note.title || t("panel.untitledNote")}
          </Link>
        </li>
      ))}
    </ul>
  );
}

// The Data tab's sync folder: choosing it, its state, and its controls.
export function SyncSection() {
  const { t, i18n } = useTranslation();
  const [progress, setProgress] = useState<WorkProgress | null>(null);
  const [status, setStatus] = useSyncStatus({ progress: setProgress });
  const [refusal, setRefusal] = useState<SyncRefusal | "failed" | null>(null);
  const [busy, setBusy] = useState(false);
  const [askingStop, setAskingStop] = useState(false);

  const run = async (work: () => Promise<SyncStatus | null>) => {
    setBusy(true);
    setRefusal(null);
    try {
      const next = await work();
      if (next) setStatus(next);
    } catch (error) {
      console.error("The sync folder did not answer:", error);
      setRefusal("failed");
    } finally {
      setBusy(false);
    }
  };
  const choose = () =>
    run(async () => {
      const answer = await chooseSyncFolder(chooserLanguage(i18n.resolvedLanguage));
      if ("refused" in answer) setRefusal(answer.refused);
      return "status" in answer ? answer.status : null;
    });
  const on = status.state !== "off";
  const paused = status.state === "paused" || status.state === "missing";

  return (
    <div className="flex flex-col gap-3 border-t border-(--outline-variant) pt-4" data-sync-section={status.state}>
      <h3 className="font-medium">{t("settings.data.sync.title")}</h3>
      <p className="text-sm text-(--on-surface-variant)">{t("settings.data.sync.description")}</p>
      {!on && (
        <div>
          <button type="button" disabled={busy} onClick={() => void choose()} className={primaryButton}>
            {t("settings.data.sync.choose")}
          </button>
        </div>
      )}
      {on && (
        <>
          <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 text-sm">
            <dt className="text-(--on-surface-variant)">{t("settings.data.sync.folder")}</dt>
            <dd className="break-all select-text" data-sync-folder="">
              {status.folder}
            </dd>
            <dt className="text-(--on-surface-variant)">{t("settings.data.sync.state")}</dt>
            <dd role="status" aria-live="polite">
              <StateLine status={status} progress={progress} />
            </dd>
            <dt className="text-(--on-surface-variant)">{t("settings.data.sync.lastOut")}</dt>
            <dd data-sync-last-out="">
              <When stored={status.last_out} />
            </dd>
            <dt className="text-(--on-surface-variant)">{t("settings.data.sync.lastIn")}</dt>
            <dd data-sync-last-in="">
              <When stored={status.last_in} />
            </dd>
          </dl>
          {status.state === "asking" && (
            <div role="alert" className="flex flex-col gap-2 rounded-md border border-(--error) p-3 text-sm" data-sync-asking="">
              <p>
                {t("settings.data.sync.vanished")} {new Intl.NumberFormat(i18n.language).format(status.asking?.vanished ?? 0)}.{" "}
                {t("settings.data.sync.vanishedQuestion")}
              </p>
              <div className="flex flex-wrap gap-2">
                <button type="button" disabled={busy} onClick={() => void run(() => answerDeletes(false))} className={primaryButton}>
                  {t("settings.data.sync.keepNotes")}
                </button>
                <button type="button" disabled={busy} onClick={() => void run(() => answerDeletes(true))} className={plainButton}>
                  {t("settings.data.sync.trashNotes")}
                </button>
              </div>
            </div>
          )}
          {status.conflict_ids.length > 0 && <ConflictList ids={status.conflict_ids} />}
          <div className="flex flex-wrap gap-2">
            <button type="button" disabled={busy} onClick={() => void run(paused ? resumeSync : pauseSync)} className={plainButton}>
              {t(paused ? "settings.data.sync.resume" : "settings.data.sync.pause")}
            </button>
            <button type="button" disabled={busy} onClick={() => setAskingStop(true)} className={plainButton}>
              {t("settings.data.sync.stop")}
            </button>
          </div>
        </>
      )}
      {refusal && (
        <p role="alert" className="text-sm text-(--error)" data-sync-refusal={refusal}>
          {t(refusal === "failed" ? "settings.data.sync.failed" : refusalKeys[refusal])}
        </p>
      )}
      {askingStop && (
        <ConfirmDialog
          title={t("settings.data.sync.stopConfirm")}
          body={t("settings.data.sync.stopWarning")}
          actionLabel={t("settings.data.sync.stop")}
          onConfirm={() => {
            setAskingStop(false);
            void run(stopSync);
          }}
          onCancel={() => setAskingStop(false)}
        />
      )}
    </div>
  );
}
