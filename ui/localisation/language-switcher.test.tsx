import { act, render, screen } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { beforeEach, describe, expect, it, vi } from "vitest";
import i18next from "i18next";
import { initReactI18next } from "react-i18next";
import { catalogues, readyLocalisation } from "../testing/localisation";
import { LanguageSwitcher } from "./language-switcher";

async function mount(language: string) {
  const i18n = await readyLocalisation(language);
  render(
    <I18nextProvider i18n={i18n}>
      <LanguageSwitcher />
    </I18nextProvider>,
  );
  return i18n;
}

const marked = () =>
  screen
    .getAllByRole("button")
    .filter((button) => button.getAttribute("aria-pressed") === "true")
    .map((button) => button.title);

beforeEach(() => {
  document.body.removeAttribute("dir");
});

describe("LanguageSwitcher", () => {
  it("offers the three languages in order with English labels whatever the language", async () => {
    await mount("de");
    const buttons = screen.getAllByRole("button");
    expect(buttons.map((button) => [button.title, button.getAttribute("aria-label"), button.textContent])).toEqual([
      ["English", "Switch to English", "🇬🇧"],
      ["Français", "Switch to Français", "🇫🇷"],
      ["Deutsch", "Switch to Deutsch", "🇩🇪"],
    ]);
  });

  it.each([
    { language: "en", expected: ["English"] },
    { language: "fr", expected: ["Français"] },
    { language: "en-US", expected: [] },
    { language: "es", expected: [] },
  ])("marks only the exact code $language", async ({ language, expected }) => {
    await mount(language);
    expect(marked()).toEqual(expected);
  });

  it("moves the mark at once, and the texts follow when the catalogue is in", async () => {
    // Catalogues arrive only when the test hands them over.
    const arrivals: (() => void)[] = [];
    const i18n = i18next.createInstance();
    const started = i18n
      .use(initReactI18next)
      .use({
        type: "backend",
        read: (language: string, _: string, done: (error: null, texts: object) => void) =>
          arrivals.push(() => done(null, catalogues[language as keyof typeof catalogues])),
      })
      .init({ lng: "en", fallbackLng: "en" });
    await vi.waitFor(() => expect(arrivals).toHaveLength(1));
    arrivals.shift()!();
    await started;
    render(
      <I18nextProvider i18n={i18n}>
        <LanguageSwitcher />
      </I18nextProvider>,
    );

    act(() => screen.getByRole("button", { name: "Switch to Français" }).click());
    expect(marked()).toEqual(["Français"]);
    expect(i18n.language).toBe("en");

    await vi.waitFor(() => expect(arrivals).toHaveLength(1));
    await act(async () => arrivals.shift()!());
    await vi.waitFor(() => expect(i18n.language).toBe("fr"));
    expect(i18n.t("navbar.home")).toBe("Accueil");
  });

  it("sets the body's direction on display and when the language changes", async () => {
    const i18n = await mount("en");
    expect(document.body.dir).toBe("ltr");

    document.body.dir = "rtl";
    await act(() => i18n.changeLanguage("de"));
    expect(document.body.dir).toBe("ltr");
  });
});
