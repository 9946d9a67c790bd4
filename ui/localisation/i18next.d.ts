import "i18next";
import type translation from "../public/locales/en/translation.json";

// Translation keys are checked against the English catalogue.
declare module "i18next" {
  interface CustomTypeOptions {
    defaultNS: "translation";
    resources: { translation: typeof translation };
  }
}
