import { useRef, useState, type ComponentType, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { LanguageSwitcher } from "../localisation/language-switcher";
import { AboutSection } from "./about-section";
import { AppearanceSection } from "./appearance-section";
import { DataSection } from "./data-section";
import { KeyboardSection } from "./keyboard-section";
import { settingsTabs, type SettingsTabId } from "./settings-tabs";

const sectionBodies: Record<SettingsTabId, ComponentType> = {
  appearance: AppearanceSection,
  language: LanguageSwitcher,
  keyboard: KeyboardSection,
  about: AboutSection,
  data: DataSection,
};

// Arrow keys move along the vertical tab list (wrapping), Home and End jump
// to its ends; the tab that gets focus is selected with it.
const tabKeySteps: Record<string, (index: number, count: number) => number> = {
  ArrowDown: (index, count) => (index + 1) % count,
  ArrowUp: (index, count) => (index - 1 + count) % count,
  Home: () => 0,
  End: (_, count) => count - 1,
};

const tabId = (id: SettingsTabId) => `settings-tab-${id}`;
const panelId = (id: SettingsTabId) => `settings-panel-${id}`;

export function SettingsPage() {
  const { t } = useTranslation();
  const [activeTab, setActiveTab] = useState<SettingsTabId>("appearance");
  const tabButtons = useRef<(HTMLButtonElement | null)[]>([]);
  const active = settingsTabs.find((tab) => tab.id === activeTab)!;
  const SectionBody = sectionBodies[activeTab];

  function onTabKeyDown(event: KeyboardEvent, index: number) {
    const step = tabKeySteps[event.key];
    if (!step) return;
    event.preventDefault();
    const next = step(index, settingsTabs.length);
    setActiveTab(settingsTabs[next].id);
    tabButtons.current[next]?.focus();
  }

  return (
    <div className="ml-20 flex h-screen flex-col bg-(--background) text-(--on-background)">
      <header className="border-b border-(--outline-variant) p-4">
        <h1 className="text-2xl font-semibold">{t("settings.header")}</h1>
      </header>
      <div className="flex flex-1 overflow-hidden">
        <div
          role="tablist"
          aria-orientation="vertical"
          aria-label={t("settings.header")}
          className="flex w-48 shrink-0 flex-col gap-1 border-r border-(--outline-variant) p-4"
        >
          {settingsTabs.map(({ id, labelKey }, index) => {
            const selected = id === activeTab;
            return (
              <button
                key={id}
                ref={(button) => {
                  tabButtons.current[index] = button;
                }}
                type="button"
                role="tab"
                id={tabId(id)}
                aria-selected={selected}
                aria-controls={panelId(id)}
                tabIndex={selected ? 0 : -1}
                onClick={() => setActiveTab(id)}
                onKeyDown={(event) => onTabKeyDown(event, index)}
                className={`w-full cursor-pointer rounded-md px-3 py-2 text-left hyphens-auto [overflow-wrap:anywhere] ${
                  selected
                    ? "bg-(--primary-container) text-(--on-primary-container)"
                    : "hover:bg-(--surface-container-high)"
                }`}
              >
                {t(labelKey)}
              </button>
            );
          })}
        </div>
        <section
          role="tabpanel"
          id={panelId(activeTab)}
          aria-labelledby={tabId(activeTab)}
          // Focusable so that keyboard users can scroll a long section.
          tabIndex={0}
          className="flex-1 overflow-y-auto p-6"
        >
          <h2 className="text-xl font-semibold">{t(active.titleKey)}</h2>
          <div className="mt-6 flex flex-col gap-4">
            <SectionBody />
          </div>
        </section>
      </div>
    </div>
  );
}
