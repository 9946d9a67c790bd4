import { describe, expect, it } from "vitest";
import { seriousFindings } from "../support/axe";
import { SettingsPage } from "../support/pages/settings-page";
import { uiSession } from "../support/ui-session";

const session = uiSession();

const screens: { name: string; show: (settings: SettingsPage) => Promise<void> }[] = [
  { name: "home", show: (settings) => settings.open("/") },
  {
    name: "home with the sidebar open",
    show: async (settings) => {
      await settings.open("/");
      await settings.resize(600);
      await settings.toggleSidebar();
    },
  },
  {
    name: "Trash",
    show: async (settings) => {
      await settings.open("/");
      await settings.page.getByRole("link", { name: /^Trash/ }).click();
      await settings.page.getByRole("heading", { name: "Trash", level: 1 }).waitFor();
    },
  },
  ...["Appearance", "Languages", "Keyboard Shortcuts", "About", "Data"].map((tab) => ({
    name: `settings, ${tab}`,
    show: async (settings: SettingsPage) => {
      await settings.openSettings();
      await settings.selectTab(tab);
    },
  })),
];

describe.each(["light", "dark"])("accessibility in the %s appearance", (appearance) => {
  it.each(screens)("$name has no serious or critical findings", async ({ show }) => {
    const settings = await session.page(SettingsPage);
    await settings.page.addInitScript((value) => localStorage.setItem("theme", value), appearance);
    await show(settings);
    await settings.settle();
    expect(await settings.rootClass()).toBe(appearance);
    expect(await seriousFindings(settings.page)).toEqual([]);
  });
});
