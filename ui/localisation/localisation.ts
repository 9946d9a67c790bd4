import i18n, { type i18n as I18n, type InitOptions } from "i18next";
import LanguageDetector from "i18next-browser-languagedetector";
import HttpBackend from "i18next-http-backend";
import { initReactI18next } from "react-i18next";

export const catalogueAddress = "/locales/{{lng}}/{{ns}}.json";

// Everything not named here keeps the library defaults on purpose: the
// detector's source order (query, cookie, local storage, session storage,
// navigator, html lang) caching to local storage only, the single
// "translation" namespace, every level of the resolution chain, no list of
// supported languages, and the loader's retries (5, from 350 ms doubling).
export const localisationOptions: InitOptions = {
  fallbackLng: "en",
  returnObjects: true,
  debug: true,
  backend: { loadPath: catalogueAddress },
};

// Starts the one localisation service of the document. Components wait for
// it through react-i18next's suspense, so nothing is drawn before the
// catalogues of the chain have loaded or failed.
// The document's language follows, so that long words hyphenate by the
// right rules and assistive technology reads them in the right voice.
export function startLocalisation(instance: I18n = i18n, overrides: InitOptions = {}) {
  instance.use(LanguageDetector).use(initReactI18next).use(HttpBackend);
  instance.on("languageChanged", (language) => {
    if (language) document.documentElement.lang = language;
  });
  return instance.init({ ...localisationOptions, ...overrides });
}
