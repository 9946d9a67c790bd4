import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { syncOff, type SyncStatus } from "../data/sync-folder";
import { FakeDatabase } from "../testing/fake-database";
import { renderApp } from "../testing/render-app";

let database: FakeDatabase;
// The host's sync component as the tab sees it: its status, and each
// command with its arguments as called.
let status: SyncStatus;
let asked: [string, Record<string, unknown>][];

beforeEach(() => {
  database = new FakeDatabase();
  status = syncOff;
  asked = [];
  database.commands["plugin:library|locations"] = () => ({ library: "/lib", backups: "/lib/backups" });
  database.commands["plugin:sync|status"] = () => status;
  for (const name of ["pause", "resume", "stop", "deletes"]) {
    database.commands[`plugin:sync|${name}`] = (args) => {
      asked.push([name, args]);
      return status;
    };
  }
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.useFakeTimers({ toFake: ["Date"], now: new Date("2026-01-01T10:00:00Z") });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const watching: SyncStatus = {
  state: "watching",
  folder: "/home/me/Sync/notes",
  last_out: "2026-01-01 09:57:00",
  last_in: null,
  conflicts: 0,
  conflict_ids: [],
  asking: null,
};

async function showDataTab() {
  await renderApp("/settings", "en", database);
  act(() => screen.getByRole("tab", { name: "Data" }).click());
  await waitFor(() => expect(section().getAttribute("data-sync-section")).toBe(status.state));
}
const section = () => document.querySelector<HTMLElement>("[data-sync-section]")!;
const buttonNames = () => within(section()).queryAllByRole("button").map((button) => button.textContent);
const stateText = () => section().querySelector("[data-sync-state]")?.textContent ?? null;

describe("the Data tab's sync folder", () => {
  it.each([
    { case: "off", shown: syncOff, state: null, buttons: ["Choose sync folder…"] },
    { case: "watching", shown: watching, state: "Watching for changes", buttons: ["Pause", "Stop syncing"] },
    { case: "paused", shown: { ...watching, state: "paused" }, state: "Paused", buttons: ["Resume", "Stop syncing"] },
    {
      case: "missing",
      shown: { ...watching, state: "missing" },
      state: "Paused: the folder is missing or cannot be read",
      buttons: ["Resume", "Stop syncing"],
    },
    {
      case: "with conflicts",
      shown: { ...watching, conflicts: 2, conflict_ids: [1, 2] },
      state: "Watching for changes · Conflicts: 2",
      buttons: ["Pause", "Stop syncing"],
    },
    {
      case: "asking",
      shown: { ...watching, state: "asking", asking: { vanished: 64 } },
      state: "Waiting for your answer",
      buttons: ["Keep the notes and write their files again", "Move the notes to the Trash", "Pause", "Stop syncing"],
    },
    { case: "filling", shown: { ...watching, state: "filling", last_out: null }, state: "Copying the library into the folder…", buttons: ["Pause", "Stop syncing"] },
  ] as { case: string; shown: SyncStatus; state: string | null; buttons: string[] }[])("$case: the state and its controls", async ({ shown, state, buttons }) => {
    status = shown;
    await showDataTab();
    expect(stateText()).toBe(state);
    expect(buttonNames()).toEqual(buttons);
    if (shown.state === "off") return;
    expect(section().querySelector("[data-sync-folder]")!.textContent).toBe("/home/me/Sync/notes");
    const sent = section().querySelector("[data-sync-last-out]")!;
    expect(sent.textContent).toBe(shown.last_out ? "3 minutes ago" : "Never");
    if (shown.last_out) expect(sent.querySelector("time")!.title).toMatch(/2026/);
    expect(section().querySelector("[data-sync-last-in]")!.textContent).toBe("Never");
  });

  it.each([
    { answer: { refused: "inside-data-folder" }, says: /inside Lumra's own data folder.*never be inside a synced folder/ },
    { answer: { refused: "contains-data-folder" }, says: /contains Lumra's own data folder/ },
    { answer: { refused: "unusable" }, says: /cannot be used/ },
    { answer: { refused: "something new" }, says: /cannot be used/ },
    { answer: { cancelled: true }, says: null },
  ])("a choice answered $answer says why and stays off", async ({ answer, says }) => {
    database.commands["plugin:sync|choose"] = (args) => (asked.push(["choose", args]), answer);
    await showDataTab();
    fireEvent.click(screen.getByRole("button", { name: "Choose sync folder…" }));
    await waitFor(() => expect(asked).toEqual([["choose", { language: "en" }]]));
    if (says) expect((await within(section()).findByRole("alert")).textContent).toMatch(says);
    else expect(within(section()).queryByRole("alert")).toBeNull();
    expect(section().getAttribute("data-sync-section")).toBe("off");
  });

  it("follows the host's status events and answers the mass-delete question", async () => {
    database.withEvents();
    status = watching;
    await showDataTab();
    act(() => database.publish("sync-status", { ...watching, state: "asking", asking: { vanished: 64 } }));
    const question = await within(section()).findByRole("alert");
    expect(question.textContent).toMatch(/at once: 64\. Should their notes go to the Trash\?/);
    status = watching;
    fireEvent.click(within(question).getByRole("button", { name: "Keep the notes and write their files again" }));
    await waitFor(() => expect(section().getAttribute("data-sync-section")).toBe("watching"));
    expect(asked).toEqual([["deletes", { apply: false }]]);
  });

  it("stops only once confirmed, saying the files stay", async () => {
    status = watching;
    await showDataTab();
    fireEvent.click(screen.getByRole("button", { name: "Stop syncing" }));
    const dialog = screen.getByRole("dialog");
    expect(dialog.textContent).toMatch(/files in the folder stay/);
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(asked).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Stop syncing" }));
    status = syncOff;
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Stop syncing" }));
    await waitFor(() => expect(section().getAttribute("data-sync-section")).toBe("off"));
    expect(asked).toEqual([["stop", {}]]);
  });

  it("lists the conflicted notes by title, each opening its note", async () => {
    const folder = database.addFolder("rust", ["Ownership", "Lifetimes"]);
    database.addNote(folder.id, "Traits", "# Traits");
    status = { ...watching, conflicts: 2, conflict_ids: [3, 1] };
    await showDataTab();
    const list = await within(section()).findByRole("list", { name: "Notes changed here and in the folder" });
    await waitFor(() => expect(within(list).getAllByRole("link").map((link) => link.textContent)).toEqual(["Ownership", "Traits"]));
    fireEvent.click(within(list).getByRole("link", { name: "Traits" }));
    await waitFor(() => expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Traits"));
  });
});
