// How the history names a version's time and size. The language is the
// page's; the unit names come from the catalogues.

// SQLite's datetime() text ("2026-01-01 09:00:00", UTC) as a time; null
// for anything else.
export function storedTime(text: string | null): Date | null {
  if (!text || !/^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/.test(text)) return null;
  const time = new Date(`${text.replace(" ", "T")}Z`);
  return Number.isNaN(time.getTime()) ? null : time;
}

// Formats are costly to make and a list shows a hundred entries: one of
// each per language.
function cached<T>(make: (language: string) => T): (language: string) => T {
  const made = new Map<string, T>();
  return (language) => {
    let format = made.get(language);
    if (!format) made.set(language, (format = make(language)));
    return format;
  };
}
const relativeFormat = cached((language) => new Intl.RelativeTimeFormat(language, { numeric: "auto" }));
const exactFormat = cached((language) => new Intl.DateTimeFormat(language, { dateStyle: "medium", timeStyle: "medium" }));
const numberFormat = cached((language) => new Intl.NumberFormat(language, { maximumFractionDigits: 1 }));

const steps: [Intl.RelativeTimeFormatUnit, number][] = [
  ["second", 60],
  ["minute", 60],
  ["hour", 24],
  ["day", 30],
  ["month", 12],
  ["year", Infinity],
];

// "5 minutes ago", in the largest unit that fits, counted down ("59
// minutes ago" until the hour is full). A time ahead of `now` (another
// machine's clock) reads as "now".
export function relativeTime(time: Date, now: Date, language: string): string {
  const format = relativeFormat(language);
  let amount = Math.max(0, Math.floor((now.getTime() - time.getTime()) / 1000));
  for (const [unit, size] of steps) {
    if (amount < size) return format.format(-amount, unit);
    // A month is counted as 30 days and a year as 12 of them.
    amount = Math.floor(amount / size);
  }
  return format.format(-amount, "year");
}

export function exactTime(time: Date, language: string): string {
  return exactFormat(language).format(time);
}

export interface SizeUnits {
  bytes: string;
  kilobytes: string;
  megabytes: string;
}

// "+120 B", "−1.2 KB" (a true minus sign), "0 B"; a text with nothing
// before it counts from nothing.
export function sizeChange(size: number, previousSize: number | null, language: string, units: SizeUnits): string {
  const change = size - (previousSize ?? 0);
  const magnitude = Math.abs(change);
  const number = numberFormat(language);
  const sign = change > 0 ? "+" : change < 0 ? "\u2212" : "";
  if (magnitude < 1024) return `${sign}${number.format(magnitude)} ${units.bytes}`;
  if (magnitude < 1024 * 1024) return `${sign}${number.format(magnitude / 1024)} ${units.kilobytes}`;
  return `${sign}${number.format(magnitude / (1024 * 1024))} ${units.megabytes}`;
}
