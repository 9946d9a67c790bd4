export const settingsTabs = [
  { id: "appearance", labelKey: "settings.tabs.appearance", titleKey: "settings.appearance.title" },
  { id: "language", labelKey: "settings.tabs.language", titleKey: "settings.language.title" },
  { id: "keyboard", labelKey: "settings.tabs.keyboard", titleKey: "settings.keyboard.title" },
  { id: "about", labelKey: "settings.tabs.about", titleKey: "settings.about.title" },
  { id: "data", labelKey: "settings.tabs.data", titleKey: "settings.data.title" },
] as const;

export type SettingsTabId = (typeof settingsTabs)[number]["id"];
