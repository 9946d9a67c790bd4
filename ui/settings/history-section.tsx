import { useEffect, useId, useState } from "react";
import { useTranslation } from "react-i18next";
import type { DatabaseHandle } from "../data/database-handle";
import {
  historyDayLimits,
  historyUsage,
  readHistorySettings,
  removeHistoryOlderThan,
  storeHistorySetting,
  validDays,
  type HistorySettingName,
  type HistoryUsage,
} from "../data/history-settings";
import { openLibrary } from "../data/trash";
import { ConfirmDialog } from "../workspace/dialogs";

// How far back "Remove history older than…" reaches: a period before now,
// or a day chosen.
const periods = {
  week: (now: Date) => new Date(now.getTime() - 7 * 86_400_000),
  month: (now: Date) => new Date(now.getFullYear(), now.getMonth() - 1, now.getDate(), now.getHours(), now.getMinutes()),
  quarter: (now: Date) => new Date(now.getFullYear(), now.getMonth() - 3, now.getDate(), now.getHours(), now.getMinutes()),
  year: (now: Date) => new Date(now.getFullYear() - 1, now.getMonth(), now.getDate(), now.getHours(), now.getMinutes()),
} as const;
type Period = keyof typeof periods;
type Reach = Period | "date";

const periodKeys = {
  week: "settings.data.history.periods.week",
  month: "settings.data.history.periods.month",
  quarter: "settings.data.history.periods.quarter",
  year: "settings.data.history.periods.year",
  date: "settings.data.history.periods.date",
} as const;

const settingKeys = {
  keep_all_days: { label: "settings.data.history.keepAllDays", unit: "settings.data.history.keepAllDaysUnit" },
  trash_days: { label: "settings.data.history.trashDays", unit: "settings.data.history.trashDaysUnit" },
} as const;

// The moment the chosen reach stands for; a chosen day counts from its
// start in the user's time zone. Null when no day is chosen.
export function removalBoundary(reach: Reach, day: string, now = new Date()): Date | null {
  if (reach !== "date") return periods[reach](now);
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day);
  if (!match) return null;
  const date = new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]));
  return Number.isNaN(date.getTime()) ? null : date;
}

function DaysField({ name, handle, stored }: { name: HistorySettingName; handle: DatabaseHandle; stored: number }) {
  const { t } = useTranslation();
  const id = useId();
  const [typed, setTyped] = useState(String(stored));
  const [state, setState] = useState<"" | "invalid" | "saved" | "failed">("");
  const store = async () => {
    const days = validDays(typed);
    if (days === null) {
      setState("invalid");
      return;
    }
    try {
      await storeHistorySetting(handle, name, days);
      setTyped(String(days));
      setState("saved");
    } catch (error) {
      console.error("Failed to store the history setting:", error);
      setState("failed");
    }
  };
  const messages = {
    "": "",
    invalid: t("settings.data.history.invalidDays"),
    saved: t("settings.data.history.saved"),
    failed: t("settings.data.history.saveFailed"),
  };
  return (
    // A row of the grid below: the fields stand one above the other
    // whatever the length of their labels in the user's language.
    <div className="contents">
      <label htmlFor={id}>
        {t(settingKeys[name].label)}
      </label>
      <input
        id={id}
        type="number"
        inputMode="numeric"
        min={historyDayLimits.min}
        max={historyDayLimits.max}
        step={1}
        value={typed}
        data-history-setting={name}
        aria-invalid={state === "invalid"}
        aria-describedby={`${id}-state`}
        onChange={(event) => {
          setTyped(event.target.value);
          setState("");
        }}
        onBlur={() => void store()}
        onKeyDown={(event) => {
          if (event.key === "Enter") void store();
        }}
        className="w-24 rounded-md border border-(--outline) bg-(--surface) px-2 py-1 text-(--on-surface) aria-invalid:border-(--error)"
      />
      <span>{t(settingKeys[name].unit)}</span>
      <span id={`${id}-state`} role="status" className={`text-sm ${state === "saved" ? "text-(--on-surface-variant)" : "text-(--error)"}`}>
        {messages[state]}
      </span>
    </div>
  );
}

function UsageLine({ usage }: { usage: HistoryUsage }) {
  const { t, i18n } = useTranslation();
  const count = new Intl.NumberFormat(i18n.language);
  // Kilobytes below a megabyte, so a small Trash does not read "0.0 MB";
  // the unit's name and the number in the interface's language.
  const megabytes = new Intl.NumberFormat(i18n.language, { style: "unit", unit: "megabyte", maximumFractionDigits: 1, minimumFractionDigits: 1 });
  const kilobytes = new Intl.NumberFormat(i18n.language, { style: "unit", unit: "kilobyte", maximumFractionDigits: 0 });
  const size = (bytes: number) =>
    bytes < 1_000_000 ? kilobytes.format(Math.ceil(bytes / 1000)) : megabytes.format(bytes / 1_000_000);
  return (
    <p data-history-usage="" className="text-sm text-(--on-surface-variant)">
      {`${t("settings.data.history.usageHistory")} ${size(usage.history_bytes)} (${t("settings.data.history.versions")} ${count.format(usage.versions)})`}
      {" · "}
      {`${t("settings.data.history.usageTrash")} ${size(usage.trash_bytes)} (${t("settings.data.history.trashNotes")} ${count.format(usage.trash_notes)})`}
    </p>
  );
}

// The Data tab's part about history: how long versions and Trash entries
// are kept, the space they take, and removing old versions.
export function HistorySection() {
  const { t, i18n } = useTranslation();
  const reachId = useId();
  const [handle, setHandle] = useState<DatabaseHandle | null>(null);
  const [settings, setSettings] = useState<Awaited<ReturnType<typeof readHistorySettings>> | null>(null);
  const [usage, setUsage] = useState<HistoryUsage | null>(null);
  const [reach, setReach] = useState<Reach>("year");
  const [day, setDay] = useState("");
  const [asking, setAsking] = useState<Date | null>(null);
  const [outcome, setOutcome] = useState<{ removed: number } | { failed: true } | null>(null);

  useEffect(() => {
    let current = true;
    openLibrary()
      .then(async (opened) => {
        const read = await readHistorySettings(opened);
        if (!current) return;
        setHandle(opened);
        setSettings(read);
      })
      .catch((error) => console.error("Failed to read the history settings:", error));
    void historyUsage().then((found) => current && setUsage(found));
    return () => {
      current = false;
    };
  }, []);

  const boundary = removalBoundary(reach, day);
  const remove = async (before: Date) => {
    setAsking(null);
    try {
      setOutcome({ removed: await removeHistoryOlderThan(before) });
      setUsage(await historyUsage());
    } catch (error) {
      console.error("Failed to remove old history:", error);
      setOutcome({ failed: true });
    }
  };
  const when = new Intl.DateTimeFormat(i18n.language, { dateStyle: "long" });

  return (
    <div className="flex flex-col gap-3 border-t border-(--outline-variant) pt-4" data-history-section="">
      <h3 className="font-medium">{t("settings.data.history.title")}</h3>
      {handle && settings && (
        <div className="grid grid-cols-[max-content_auto_auto_1fr] items-center gap-x-2 gap-y-3">
          <DaysField name="keep_all_days" handle={handle} stored={settings.keep_all_days} />
          <DaysField name="trash_days" handle={handle} stored={settings.trash_days} />
        </div>
      )}
      {usage && <UsageLine usage={usage} />}
      <div className="flex flex-wrap items-center gap-2">
        <label htmlFor={reachId}>{t("settings.data.history.removeOlder")}</label>
        <select
          id={reachId}
          value={reach}
          onChange={(event) => {
            setReach(event.target.value as Reach);
            setOutcome(null);
          }}
          className="rounded-md border border-(--outline) bg-(--surface) px-2 py-1 text-(--on-surface)"
        >
          {(Object.keys(periodKeys) as Reach[]).map((key) => (
            <option key={key} value={key}>
              {t(periodKeys[key])}
            </option>
          ))}
        </select>
        {reach === "date" && (
          <input
            type="date"
            aria-label={t("settings.data.history.removeBefore")}
            value={day}
            onChange={(event) => setDay(event.target.value)}
            className="rounded-md border border-(--outline) bg-(--surface) px-2 py-1 text-(--on-surface)"
          />
        )}
        <button
          type="button"
          disabled={!boundary}
          onClick={() => boundary && setAsking(boundary)}
          className="rounded-md bg-(--error) px-4 py-2 text-sm font-medium text-(--on-error) disabled:opacity-50"
        >
          {t("settings.data.history.removeButton")}
        </button>
      </div>
      <p role="status" className="text-sm" data-history-outcome="">
        {outcome && "removed" in outcome && `${t("settings.data.history.removed")} ${new Intl.NumberFormat(i18n.language).format(outcome.removed)}`}
        {outcome && "failed" in outcome && <span className="text-(--error)">{t("settings.data.history.removeFailed")}</span>}
      </p>
      {asking && (
        <ConfirmDialog
          title={t("settings.data.history.removeConfirm")}
          body={t("settings.data.history.removeWarning")}
          details={[`${t("settings.data.history.removeBefore")} ${when.format(asking)}`]}
          actionLabel={t("settings.data.history.removeAction")}
          onConfirm={() => void remove(asking)}
          onCancel={() => setAsking(null)}
        />
      )}
    </div>
  );
}
