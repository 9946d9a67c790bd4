import i18next, { type i18n as I18n } from "i18next";
import { initReactI18next } from "react-i18next";
import de from "../public/locales/de/translation.json";
import en from "../public/locales/en/translation.json";
import fr from "../public/locales/fr/translation.json";

export const catalogues = { en, fr, de };

// A ready localisation service with the real catalogues already in memory,
// for component tests that are not about loading.
export async function readyLocalisation(language = "en"): Promise<I18n> {
  const instance = i18next.createInstance();
  await instance.use(initReactI18next).init({
    lng: language,
    fallbackLng: "en",
    resources: Object.fromEntries(Object.entries(catalogues).map(([code, translation]) => [code, { translation }])),
    initAsync: false,
  });
  return instance;
}
