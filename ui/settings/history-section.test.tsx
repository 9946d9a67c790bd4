import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeDatabase } from "../testing/fake-database";
import { renderApp } from "../testing/render-app";
import { removalBoundary } from "./history-section";

let database: FakeDatabase;

beforeEach(() => {
  database = new FakeDatabase();
  // The Data tab asks the host for the library's place; none is needed here.
  database.commands["plugin:library|locations"] = () => ({ library: "/lib", backups: "/lib/backups" });
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

async function showDataTab() {
  await renderApp("/settings", "en", database);
  act(() => screen.getByRole("tab", { name: "Data" }).click());
  await screen.findByRole("spinbutton", { name: "Keep every version for" });
}

const field = (name: string) => screen.getByRole("spinbutton", { name }) as HTMLInputElement;

describe("the Data tab's history settings", () => {
  it.each([
    { typed: "45", stored: 45, message: "Saved" },
    { typed: "3650", stored: 3650, message: "Saved" },
    { typed: "0", stored: undefined, message: "Enter a whole number of days from 1 to 3650." },
    { typed: "3651", stored: undefined, message: "Enter a whole number of days from 1 to 3650." },
    { typed: "2.5", stored: undefined, message: "Enter a whole number of days from 1 to 3650." },
    { typed: "", stored: undefined, message: "Enter a whole number of days from 1 to 3650." },
  ])("stores $typed days as $stored", async ({ typed, stored, message }) => {
    database.historySettings.set("trash_days", 7);
    await showDataTab();
    // A missing row shows the default, a stored one its value.
    expect([field("Keep every version for").value, field("Empty the Trash after").value]).toEqual(["30", "7"]);
    fireEvent.change(field("Empty the Trash after"), { target: { value: typed } });
    fireEvent.blur(field("Empty the Trash after"));
    await waitFor(() => expect(field("Empty the Trash after").getAttribute("aria-describedby")).toBeTruthy());
    const state = document.getElementById(field("Empty the Trash after").getAttribute("aria-describedby")!)!;
    await waitFor(() => expect(state.textContent).toBe(message));
    expect(database.historySettings.get("trash_days")).toBe(stored ?? 7);
    expect(database.historySettings.has("keep_all_days")).toBe(false);
  });

  it("hides the space line when the host has no history commands, and shows it when it has", async () => {
    await showDataTab();
    expect(document.querySelector("[data-history-usage]")).toBeNull();
    database.commands["plugin:history|usage"] = () => ({ history_bytes: 2_500_000, trash_bytes: 40_000, versions: 1234, trash_notes: 5 });
    act(() => screen.getByRole("tab", { name: "About" }).click());
    act(() => screen.getByRole("tab", { name: "Data" }).click());
    await waitFor(() =>
      expect(document.querySelector("[data-history-usage]")!.textContent).toBe(
        "Earlier versions take 2.5 MB (versions: 1,234) · the Trash takes 40 kB (notes: 5)",
      ),
    );
  });

  it("removes history older than the chosen period only once confirmed, and says how much went", async () => {
    const calls: unknown[] = [];
    database.commands["plugin:history|remove_older"] = (args) => (calls.push(args), { removed: 17 });
    await showDataTab();
    fireEvent.change(screen.getByRole("combobox", { name: "Remove history older than" }), { target: { value: "week" } });
    act(() => screen.getByRole("button", { name: "Remove…" }).click());
    const dialog = screen.getByRole("dialog");
    act(() => within(dialog).getByRole("button", { name: "Cancel" }).click());
    expect(calls).toEqual([]);

    act(() => screen.getByRole("button", { name: "Remove…" }).click());
    act(() => within(screen.getByRole("dialog")).getByRole("button", { name: "Remove" }).click());
    await waitFor(() => expect(document.querySelector("[data-history-outcome]")!.textContent).toBe("Versions removed: 17"));
    const before = (calls[0] as { before: string }).before;
    expect(before).toMatch(/^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/);
    const weekAgo = Date.now() - 7 * 86_400_000;
    expect(Math.abs(new Date(`${before.replace(" ", "T")}Z`).getTime() - weekAgo)).toBeLessThan(60_000);
  });

  it.each([
    { reach: "date", day: "2025-03-09", expected: new Date(2025, 2, 9).getTime() },
    { reach: "date", day: "", expected: null },
    { reach: "date", day: "9.3.2025", expected: null },
    { reach: "year", day: "", expected: new Date(2025, 5, 15, 12, 30).getTime() },
    { reach: "month", day: "", expected: new Date(2026, 4, 15, 12, 30).getTime() },
  ] as const)("reaches back to $expected for $reach $day", ({ reach, day, expected }) => {
    const now = new Date(2026, 5, 15, 12, 30);
    expect(removalBoundary(reach, day, now)?.getTime() ?? null).toBe(expected);
  });
});
