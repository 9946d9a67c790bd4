import { describe, expect, it } from "vitest";
import { SettingsPage } from "../support/pages/settings-page";
import { uiSession } from "../support/ui-session";

const session = uiSession();

describe("settings: appearance", () => {
  it("switches to dark and back, and the choice survives a reload", async () => {
    const settings = await session.page(SettingsPage);
    await settings.openSettings();
    expect(await settings.storage("theme")).toBeNull();
    expect(await settings.darkModeSwitch.isChecked()).toBe(false);

    await settings.toggleDarkMode();
    expect(await settings.storage("theme")).toBe("dark");
    expect(await settings.rootClass()).toBe("dark");
    expect(await settings.tokenColour("--primary")).toBe("rgb(211, 188, 253)");
    expect(await settings.page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe("rgb(21, 18, 24)");

    await settings.reload();
    expect(await settings.rootClass()).toBe("dark");
    expect(await settings.darkModeSwitch.isChecked()).toBe(true);
    expect(await settings.selectedTab()).toBe("Appearance");

    await settings.toggleDarkMode();
    expect(await settings.storage("theme")).toBe("light");
    expect(await settings.rootClass()).toBe("light");
    expect(await settings.tokenColour("--primary")).toBe("rgb(104, 84, 142)");
  });

  it("applies the page-wide rules: system fonts, no text selection, 1.5 line height, tab width 4", async () => {
    const settings = await session.page(SettingsPage);
    await settings.openSettings();
    await settings.selectTab("Keyboard Shortcuts");
    const rules = await settings.page.evaluate(() => {
      const body = getComputedStyle(document.body);
      const key = getComputedStyle(document.querySelector("kbd")!);
      return {
        text: body.fontFamily.split(",")[0],
        code: key.fontFamily.split(",")[0],
        selection: body.userSelect,
        lineHeight: parseFloat(body.lineHeight) / parseFloat(body.fontSize),
        tabSize: body.tabSize,
      };
    });
    expect(rules).toEqual({ text: "ui-sans-serif", code: "ui-monospace", selection: "none", lineHeight: 1.5, tabSize: "4" });
  });
});

describe("settings: language", () => {
  it("switches to French, keeps the fixed texts, and starts in French after a reload", async () => {
    const settings = await session.page(SettingsPage);
    await settings.openSettings();
    expect(await settings.page.evaluate(() => document.body.hasAttribute("dir"))).toBe(false);

    await settings.selectTab("Languages");
    expect(await settings.page.evaluate(() => document.body.dir)).toBe("ltr");
    expect(await settings.markedLanguages()).toEqual([]);

    await settings.chooseLanguage("Français");
    expect(await settings.markedLanguages()).toEqual(["Français"]);
    await settings.page.getByRole("heading", { level: 1, name: "Paramètres" }).waitFor();
    expect(await settings.storage("i18nextLng")).toBe("fr");
    expect(await settings.tabLabels()).toEqual(["Apparence", "Langues", "Raccourcis clavier", "À propos", "Données"]);
    expect(await settings.entry("Accueil").count()).toBe(1);

    await settings.selectTab("À propos");
    for (const fixed of ["Lumra", "Version 1.0.0", "GitHub:"]) {
      expect(await settings.panel.getByText(fixed, { exact: true }).count()).toBe(1);
    }

    await settings.reload();
    expect(await settings.heading()).toBe("Paramètres");
    await settings.selectTab("Langues");
    expect(await settings.markedLanguages()).toEqual(["Français"]);
  });

  it.each([
    { locale: "es-ES", stored: "es-ES", heading: "Settings", requested: ["es-ES", "es", "en"] },
    { locale: "de-AT", stored: "de-AT", heading: "Einstellungen", requested: ["de-AT", "de", "en"] },
  ])("on a system preferring $locale shows $heading", async ({ locale, stored, heading, requested }) => {
    const settings = await session.page(SettingsPage, { locale });
    const catalogues: { language: string; type: string | undefined }[] = [];
    settings.page.on("response", (response) => {
      const match = /\/locales\/([^/]+)\/translation\.json$/.exec(response.url());
      if (match) catalogues.push({ language: match[1], type: response.headers()["content-type"] });
    });
    await settings.openSettings();

    expect(await settings.heading()).toBe(heading);
    expect(await settings.storage("i18nextLng")).toBe(stored);
    expect(catalogues.map((entry) => entry.language).sort()).toEqual([...requested].sort());
    // A missing catalogue comes back as the skeleton, labelled as JSON, once.
    expect(catalogues.find((entry) => entry.language === stored)?.type).toMatch(/^application\/json/);
    await settings.selectTab(heading === "Settings" ? "Languages" : "Sprachen");
    expect(await settings.markedLanguages()).toEqual([]);
  });
});

describe("settings: page", () => {
  it("selects the whole repository address with one click", async () => {
    const settings = await session.page(SettingsPage);
    await settings.openSettings();
    await settings.selectTab("About");
    await settings.repositoryAddress.click();
    const address = await settings.repositoryAddress.textContent();
    expect(await settings.page.evaluate(() => getSelection()!.toString())).toBe(address);
    expect(settings.page.url()).toMatch(/\/settings$/);
  });

  it("keeps its margin and tab column on a narrow window", async () => {
    const settings = await session.page(SettingsPage, { width: 500 });
    await settings.openSettings();
    const tabColumn = await settings.page.getByRole("tablist").boundingBox();
    expect(await settings.screenLeftMargin()).toBe("80px");
    expect(tabColumn).toMatchObject({ x: 80, width: 192 });
  });

  // Long labels (the German "Tastenkombinationen") once ran out of their
  // pill and across the column's divider.
  it.each([600, 800])("fits every tab and button label in every language at %i px", async (width) => {
    const settings = await session.page(SettingsPage, { width });
    await settings.openSettings();
    const overflowing: string[] = [];
    for (const language of ["en", "fr", "de"]) {
      await settings.page.evaluate((code) => localStorage.setItem("i18nextLng", code), language);
      await settings.reload();
      const tabCount = await settings.tabs.count();
      for (let index = 0; index < tabCount; index++) {
        await settings.tabs.nth(index).click();
        overflowing.push(
          ...(await settings.page.evaluate(() => {
            const column = document.querySelector("[role=tablist]")!.getBoundingClientRect();
            return [...document.querySelectorAll<HTMLElement>("[role=tab], [role=tabpanel] button, [role=tabpanel] [role=tab]")]
              .filter((element) => {
                const box = element.getBoundingClientRect();
                const outside = element.getAttribute("role") === "tab" && box.right > column.right - 1;
                return element.scrollWidth > element.clientWidth + 1 || outside;
              })
              .map((element) => `${document.documentElement.lang}: ${element.textContent}`);
          })),
        );
      }
    }
    expect(overflowing).toEqual([]);
  });

  it("starts on the appearance tab again after a visit to the home screen", async () => {
    const settings = await session.page(SettingsPage);
    await settings.openSettings();
    await settings.selectTab("Keyboard Shortcuts");
    await settings.goTo("Home");
    await settings.goTo("Settings");
    expect(await settings.selectedTab()).toBe("Appearance");
    expect(await settings.sectionHeading()).toBe("Appearance");
  });

  it("moves between tabs with the arrow keys", async () => {
    const settings = await session.page(SettingsPage);
    await settings.openSettings();
    await settings.page.getByRole("tab", { name: "Appearance" }).focus();
    await settings.page.keyboard.press("ArrowDown");
    await settings.page.keyboard.press("ArrowDown");
    expect(await settings.selectedTab()).toBe("Keyboard Shortcuts");
    expect(await settings.page.evaluate(() => document.activeElement?.textContent)).toBe("Keyboard Shortcuts");
  });
});
