import { invokeCommand } from "./bridge";
import type { DatabaseHandle } from "./database-handle";

// How long versions and Trash entries are kept (history_setting; a missing
// row means the default), the space they take and the removal of old
// versions. The last two are the host's history commands, which an older
// host lacks: callers show nothing then.

type Handle = DatabaseHandle | null | undefined;

export type HistorySettingName = "keep_all_days" | "trash_days";
export type HistorySettings = Record<HistorySettingName, number>;

export const historyDefaults: HistorySettings = { keep_all_days: 30, trash_days: 30 };
// Whole days, from one to ten years.
export const historyDayLimits = { min: 1, max: 3650 } as const;

export const historySettingStatements = {
  selectSettings: "SELECT name, value FROM history_setting",
  storeSetting:
    "INSERT INTO history_setting (name, value) VALUES ($1, $2) ON CONFLICT (name) DO UPDATE SET value = excluded.value",
} as const;
const sql = historySettingStatements;

function opened(handle: Handle): DatabaseHandle {
  if (!handle) throw new Error("the database is not open");
  return handle;
}

// A number of days as typed, or null when it is not a whole number within
// the limits.
export function validDays(typed: string): number | null {
  if (!/^\s*\d+\s*$/.test(typed)) return null;
  const days = Number(typed);
  return days >= historyDayLimits.min && days <= historyDayLimits.max ? days : null;
}

export async function readHistorySettings(handle: Handle): Promise<HistorySettings> {
  const rows = await opened(handle).select<{ name: string; value: unknown }>(sql.selectSettings);
  const settings = { ...historyDefaults };
  for (const { name, value } of rows) {
    // A value another program stored out of range counts as the default.
    if (name in settings && typeof value === "number" && validDays(String(value)) !== null) settings[name as HistorySettingName] = value;
  }
  return settings;
}

export async function storeHistorySetting(handle: Handle, name: HistorySettingName, days: number): Promise<void> {
  if (validDays(String(days)) === null) throw new RangeError(`${days} is not a number of days from ${historyDayLimits.min} to ${historyDayLimits.max}`);
  await opened(handle).execute(sql.storeSetting, [name, days]);
}

export interface HistoryUsage {
  history_bytes: number;
  trash_bytes: number;
  versions: number;
  trash_notes: number;
}

// The space history and Trash take; null when the host cannot say.
export async function historyUsage(): Promise<HistoryUsage | null> {
  try {
    const usage = await invokeCommand<HistoryUsage>("plugin:history|usage");
    return typeof usage?.history_bytes === "number" && typeof usage.trash_bytes === "number" ? usage : null;
  } catch (error) {
    console.info("The history's usage is not available:", error);
    return null;
  }
}

// SQLite's datetime text (UTC) of a moment.
export function sqliteDateTime(moment: Date): string {
  return moment.toISOString().slice(0, 19).replace("T", " ");
}

// Removes the versions replaced before `before` (never a note's newest);
// answers how many went.
export async function removeHistoryOlderThan(before: Date): Promise<number> {
  const { removed } = await invokeCommand<{ removed: number }>("plugin:history|remove_older", { before: sqliteDateTime(before) });
  return removed;
}
