import atomDark from "react-syntax-highlighter/dist/esm/styles/prism/atom-dark";
import darcula from "react-syntax-highlighter/dist/esm/styles/prism/darcula";
import ghcolors from "react-syntax-highlighter/dist/esm/styles/prism/ghcolors";
import gruvboxDark from "react-syntax-highlighter/dist/esm/styles/prism/gruvbox-dark";
import materialDark from "react-syntax-highlighter/dist/esm/styles/prism/material-dark";
import materialLight from "react-syntax-highlighter/dist/esm/styles/prism/material-light";
import nord from "react-syntax-highlighter/dist/esm/styles/prism/nord";
import solarizedlight from "react-syntax-highlighter/dist/esm/styles/prism/solarizedlight";
import tomorrow from "react-syntax-highlighter/dist/esm/styles/prism/tomorrow";
import vs from "react-syntax-highlighter/dist/esm/styles/prism/vs";
import vscDarkPlus from "react-syntax-highlighter/dist/esm/styles/prism/vsc-dark-plus";
import { afterEach, describe, expect, it } from "vitest";
import { resolveSyntaxTheme } from "./resolve-syntax-theme";
import { loadSyntaxTheme, storeSyntaxTheme, syntaxThemes } from "./syntax-themes";

afterEach(() => localStorage.clear());

describe("syntax themes", () => {
  it("lists the eleven keys in menu order with their labels", () => {
    expect(syntaxThemes.map((theme) => `${theme.name}=${theme.display}`)).toEqual([
      "nord=Nord",
      "atomDark=Atom Dark",
      "darcula=Darcula",
      "ghcolors=GitHub",
      "gruvboxDark=Gruvbox Dark",
      "materialDark=Material Dark",
      "materialLight=Material Light",
      "solarizedlight=Solarized Light",
      "tomorrow=Tomorrow",
      "vs=VS",
      "vscDarkPlus=VS Code Dark+",
    ]);
  });

  it.each([
    ["nord", nord],
    ["atomDark", atomDark],
    ["darcula", darcula],
    ["ghcolors", ghcolors],
    ["gruvboxDark", gruvboxDark],
    ["materialDark", materialDark],
    ["materialLight", materialLight],
    ["solarizedlight", solarizedlight],
    ["tomorrow", tomorrow],
    ["vs", vs],
    ["vscDarkPlus", vscDarkPlus],
    ["Nord", nord],
    ["SolarizedLight", nord],
    ["", nord],
    ["constructor", nord],
  ])("resolves %j to its published colours", (key, theme) => {
    expect(resolveSyntaxTheme(key)).toBe(theme);
  });

  it.each([
    ["nothing stored", null, "nord"],
    ["an empty entry", "", "nord"],
    ["a key with the wrong case", "Nord", "nord"],
    ["another wrong case", "atomdark", "nord"],
    ["a quoted key", '"vs"', "nord"],
    ["a valid key", "solarizedlight", "solarizedlight"],
  ])("loads %s as %j", (_, stored, expected) => {
    if (stored !== null) localStorage.setItem("syntaxTheme", stored);
    expect(loadSyntaxTheme()).toBe(expected);
  });

  it("stores the key as plain text", () => {
    storeSyntaxTheme("vscDarkPlus");
    expect(localStorage.getItem("syntaxTheme")).toBe("vscDarkPlus");
  });
});
