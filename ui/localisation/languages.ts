export interface Language {
  language: string; // display name, in that language
  code: string;
  flag: string;
}

// The languages offered, in the order the switcher shows them.
export const languages: readonly Language[] = [
  { language: "English", code: "en", flag: "🇬🇧" },
  { language: "Français", code: "fr", flag: "🇫🇷" },
  { language: "Deutsch", code: "de", flag: "🇩🇪" },
];
