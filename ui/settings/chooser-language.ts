import type { ChooserLanguage } from "../data/library-transfer";

// The interface's language as the host knows its own texts: one of the
// three, else English.
export function chooserLanguage(resolved: string | undefined): ChooserLanguage {
  return resolved === "fr" || resolved === "de" ? resolved : "en";
}
