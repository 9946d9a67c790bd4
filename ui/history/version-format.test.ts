import { describe, expect, it } from "vitest";
import { relativeTime, sizeChange, storedTime } from "./version-format";

const units = { bytes: "B", kilobytes: "KB", megabytes: "MB" };
const now = new Date("2026-03-10T12:00:00Z");
const before = (seconds: number) => new Date(now.getTime() - seconds * 1000);

describe("version times", () => {
  it.each([
    ["the same second", 0, "en", "now"],
    ["seconds", 42, "en", "42 seconds ago"],
    ["a minute, not 60 seconds", 60, "en", "1 minute ago"],
    ["5 minutes 59 seconds, counted down", 359, "en", "5 minutes ago"],
    ["59 minutes, not an hour", 3599, "en", "59 minutes ago"],
    ["a day", 86_400, "en", "yesterday"],
    ["29 days", 29 * 86_400, "en", "29 days ago"],
    ["30 days as a month", 30 * 86_400, "en", "last month"],
    ["years", 800 * 86_400, "en", "2 years ago"],
    ["a clock ahead of this one", -300, "en", "now"],
    ["French", 300, "fr", "il y a 5 minutes"],
    ["German", 2 * 3600, "de", "vor 2 Stunden"],
  ])("%s", (_, seconds, language, expected) => {
    expect(relativeTime(before(seconds), now, language)).toBe(expected);
  });

  it.each([
    ["2026-03-10 11:55:00", "2026-03-10T11:55:00.000Z"],
    ["2026-03-10T11:55:00", null],
    ["2026-13-45 99:00:00", null],
    ["", null],
    [null, null],
  ])("reads %j as UTC", (text, expected) => {
    expect(storedTime(text)?.toISOString() ?? null).toBe(expected);
  });
});

describe("size changes", () => {
  it.each([
    ["grown by bytes", 1120, 1000, "en", "+120 B"],
    ["shrunk, with a minus sign", 1000, 2229, "en", "\u22121.2 KB"],
    ["unchanged", 500, 500, "en", "0 B"],
    ["the first text, from nothing", 300, null, "en", "+300 B"],
    ["1023 bytes stay bytes", 1023, 0, "en", "+1,023 B"],
    ["whole kilobytes", 2048, 0, "en", "+2 KB"],
    ["megabytes", 3 * 1024 * 1024 + 200_000, 0, "en", "+3.2 MB"],
    ["a French decimal comma", 0, 1536, "fr", "\u22121,5 KB"],
  ])("%s", (_, size, previous, language, expected) => {
    expect(sizeChange(size, previous, language, units)).toBe(expected);
  });
});
