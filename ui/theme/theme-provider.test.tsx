import { act, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { ThemeProvider } from "./theme-provider";
import { useTheme } from "./use-theme";

function Probe() {
  const { theme, toggleTheme } = useTheme();
  return (
    <button type="button" onClick={toggleTheme}>
      {theme}
    </button>
  );
}

function mount() {
  render(
    <ThemeProvider>
      <Probe />
    </ThemeProvider>,
  );
  const button = screen.getByRole("button");
  return { button, toggle: () => act(() => button.click()) };
}

beforeEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute("class");
});

describe("ThemeProvider", () => {
  it.each([
    { stored: null, theme: "light" },
    { stored: "", theme: "light" },
    { stored: "light", theme: "light" },
    { stored: "dark", theme: "dark" },
    { stored: "sepia", theme: "sepia" },
  ])("applies stored $stored as $theme on the root, writing nothing", ({ stored, theme }) => {
    if (stored !== null) localStorage.setItem("theme", stored);
    document.documentElement.className = "leftover other";

    const { button } = mount();

    expect(button.textContent).toBe(theme);
    expect(document.documentElement.getAttribute("class")).toBe(theme);
    expect(localStorage.getItem("theme")).toBe(stored);
  });

  it.each([
    { stored: null, sequence: ["dark", "light", "dark"] },
    { stored: "dark", sequence: ["light", "dark"] },
    { stored: "sepia", sequence: ["light", "dark"] },
  ])("toggling from $stored goes through $sequence in state, root and storage", ({ stored, sequence }) => {
    if (stored !== null) localStorage.setItem("theme", stored);
    const { button, toggle } = mount();

    for (const expected of sequence) {
      toggle();
      expect(button.textContent).toBe(expected);
      expect(document.documentElement.getAttribute("class")).toBe(expected);
      expect(localStorage.getItem("theme")).toBe(expected);
    }
  });
});
