// The syntax themes of the theme menu, in menu order, and the stored choice.
// The colour records themselves live in resolve-syntax-theme.ts so that
// they travel with the preview and not with the first paint.

export const syntaxThemes = [
  { name: "nord", display: "Nord" },
  { name: "atomDark", display: "Atom Dark" },
  { name: "darcula", display: "Darcula" },
  { name: "ghcolors", display: "GitHub" },
  { name: "gruvboxDark", display: "Gruvbox Dark" },
  { name: "materialDark", display: "Material Dark" },
  { name: "materialLight", display: "Material Light" },
  { name: "solarizedlight", display: "Solarized Light" },
  { name: "tomorrow", display: "Tomorrow" },
  { name: "vs", display: "VS" },
  { name: "vscDarkPlus", display: "VS Code Dark+" },
] as const;

export type SyntaxThemeKey = (typeof syntaxThemes)[number]["name"];

export const defaultSyntaxTheme: SyntaxThemeKey = "nord";
export const syntaxThemeStorageKey = "syntaxTheme";

export function isSyntaxThemeKey(value: unknown): value is SyntaxThemeKey {
  return syntaxThemes.some((theme) => theme.name === value);
}

export function loadSyntaxTheme(): SyntaxThemeKey {
  let stored: string | null = null;
  try {
    stored = localStorage.getItem(syntaxThemeStorageKey);
  } catch {
    // Unavailable storage reads as nothing stored.
  }
  return isSyntaxThemeKey(stored) ? stored : defaultSyntaxTheme;
}

export function storeSyntaxTheme(key: SyntaxThemeKey) {
  try {
    localStorage.setItem(syntaxThemeStorageKey, key);
  } catch {
    // The choice then lasts for this editor only.
  }
}
