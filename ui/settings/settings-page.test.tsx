import { act, fireEvent, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { renderApp } from "../testing/render-app";

const tabs = () => screen.getAllByRole("tab");
const selectedTab = () => tabs().find((tab) => tab.getAttribute("aria-selected") === "true")!.textContent;
const panel = () => screen.getByRole("tabpanel");
const darkModeSwitch = () => screen.getByRole("switch", { name: "Dark Mode" }) as HTMLInputElement;

beforeEach(() => {
  localStorage.clear();
});

describe("SettingsPage", () => {
  it("shows the five tabs in order, opening on the appearance tab", async () => {
    await renderApp("/settings");
    expect(tabs().map((tab) => tab.textContent)).toEqual(["Appearance", "Languages", "Keyboard Shortcuts", "About", "Data"]);
    expect(selectedTab()).toBe("Appearance");
    expect(within(panel()).getByRole("heading", { level: 2 }).textContent).toBe("Appearance");
  });

  it.each([
    { stored: null, checked: false, afterClicks: ["dark", "light"] },
    { stored: "dark", checked: true, afterClicks: ["light", "dark"] },
    { stored: "sepia", checked: false, afterClicks: ["light", "dark"] },
  ])("shows the switch checked=$checked for stored $stored; clicks store $afterClicks", async ({ stored, checked, afterClicks }) => {
    if (stored) localStorage.setItem("theme", stored);
    await renderApp("/settings");
    expect(darkModeSwitch().checked).toBe(checked);

    for (const expected of afterClicks) {
      act(() => darkModeSwitch().click());
      expect(localStorage.getItem("theme")).toBe(expected);
      expect(darkModeSwitch().checked).toBe(expected === "dark");
    }
  });

  it.each([
    { name: "Remote Images", key: "remoteImages", on: "allowed" },
    { name: "Show Edit and Preview Side by Side", key: "sideBySide", on: "shown" },
  ])("keeps $name off until its switch is turned on, and stores it", async ({ name, key, on }) => {
    await renderApp("/settings");
    const setting = screen.getByRole("switch", { name }) as HTMLInputElement;
    expect(setting.checked).toBe(false);
    act(() => setting.click());
    expect([setting.checked, localStorage.getItem(key)]).toEqual([true, on]);
    act(() => setting.click());
    expect([setting.checked, localStorage.getItem(key)]).toEqual([false, null]);
  });

  it.each([
    { key: "ArrowDown", from: 0, to: "Languages" },
    { key: "ArrowUp", from: 0, to: "Data" },
    { key: "ArrowDown", from: 4, to: "Appearance" },
    { key: "End", from: 0, to: "Data" },
    { key: "Home", from: 2, to: "Appearance" },
  ])("$key from tab $from selects and focuses $to", async ({ key, from, to }) => {
    await renderApp("/settings");
    act(() => tabs()[from].click());
    fireEvent.keyDown(tabs()[from], { key });
    expect(selectedTab()).toBe(to);
    expect(document.activeElement?.textContent).toBe(to);
    expect(tabs().map((tab) => tab.tabIndex)).toEqual(tabs().map((tab) => (tab.textContent === to ? 0 : -1)));
  });

  it("lists the fixed shortcuts", async () => {
    await renderApp("/settings");
    act(() => screen.getByRole("tab", { name: "Keyboard Shortcuts" }).click());
    const cells = within(panel()).getAllByRole("heading", { level: 3 }).map((heading) => [
      heading.textContent,
      [...heading.nextElementSibling!.querySelectorAll("kbd")].map((key) => key.textContent),
    ]);
    expect(cells).toEqual([
      ["New Folder", ["Ctrl", "N"]],
      ["Save Note", ["Ctrl", "S"]],
      ["Search Notes", ["Ctrl", "K"]],
      ["Go to Note", ["Ctrl", "P"]],
      ["Find in Note", ["Ctrl", "F"]],
      ["Indent / Outdent", ["Tab", "Shift+Tab"]],
      ["Leave the Editor (Escape, then Tab)", ["Esc", "Tab"]],
      ["New Note", ["Ctrl", "Shift", "N"]],
      ["Note History", ["Ctrl", "Shift", "H"]],
    ]);
  });

  it("redraws in the chosen language and keeps the fixed texts", async () => {
    await renderApp("/settings");
    act(() => screen.getByRole("tab", { name: "Languages" }).click());
    await act(async () => screen.getByRole("button", { name: "Switch to Deutsch" }).click());

    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Einstellungen");
    expect(tabs().map((tab) => tab.textContent)).toEqual(["Darstellung", "Sprachen", "Tastenkombinationen", "Über", "Daten"]);
    expect(screen.getByRole("button", { name: "Switch to English" }).title).toBe("English");

    act(() => screen.getByRole("tab", { name: "Über" }).click());
    for (const fixed of ["Lumra", "Version 1.0.0", "GitHub:"]) expect(within(panel()).getByText(fixed)).toBeTruthy();
    expect(within(panel()).getByRole("img", { name: "logo" }).getAttribute("src")).toBe("/logo.svg");

    act(() => screen.getByRole("tab", { name: "Tastenkombinationen" }).click());
    expect([...panel().querySelectorAll("kbd")].map((key) => key.textContent)).toEqual([
      "Ctrl", "N", "Ctrl", "S", "Ctrl", "K", "Ctrl", "P", "Ctrl", "F", "Tab", "Shift+Tab", "Esc", "Tab", "Ctrl", "Shift", "N", "Ctrl", "Shift", "H",
    ]);
  });

  it("opens on the appearance tab again after leaving for the home screen", async () => {
    await renderApp("/settings");
    act(() => screen.getByRole("tab", { name: "About" }).click());
    act(() => screen.getByRole("link", { name: "Home" }).click());
    act(() => screen.getByRole("link", { name: "Settings" }).click());
    expect(selectedTab()).toBe("Appearance");
  });
});
