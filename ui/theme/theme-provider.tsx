import { createContext, useCallback, useLayoutEffect, useMemo, useState, type ReactNode } from "react";

// "light" or "dark" in practice; any other stored text is kept as it is and
// shows the light scheme, since only the class "dark" changes the tokens.
export type Appearance = string;

export interface ThemeContextValue {
  theme: Appearance;
  toggleTheme: () => void;
}

export const themeStorageKey = "theme";

export const ThemeContext = createContext<ThemeContextValue | null>(null);

function readStoredAppearance(): Appearance {
  try {
    return localStorage.getItem(themeStorageKey) || "light";
  } catch {
    return "light";
  }
}

function storeAppearance(value: Appearance) {
  try {
    localStorage.setItem(themeStorageKey, value);
  } catch {
    // Storage can be unavailable; the choice then lasts for this run only.
  }
}

export function ThemeProvider({ children }: { children: ReactNode }) {
  // Read before the first drawing so a stored dark appearance does not flash light.
  const [theme, setTheme] = useState<Appearance>(readStoredAppearance);

  // The appearance owns the root's whole class attribute.
  useLayoutEffect(() => {
    document.documentElement.className = theme;
  }, [theme]);

  const toggleTheme = useCallback(() => {
    const next = theme === "light" ? "dark" : "light";
    storeAppearance(next);
    setTheme(next);
  }, [theme]);

  const value = useMemo(() => ({ theme, toggleTheme }), [theme, toggleTheme]);
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}
