import { readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";

const sheet = readFileSync(path.join(__dirname, "theme.css"), "utf8");

function declarations(selector: string): Map<string, string> {
  const start = sheet.indexOf(`${selector} {`);
  const block = sheet.slice(start, sheet.indexOf("}", start));
  return new Map([...block.matchAll(/(--[\w-]+):\s*([^;]+);/g)].map(([, name, value]) => [name, value.trim()]));
}

const light = declarations(":root");
const dark = declarations(":root.dark");

// The roles the components paint with, as the palette defines them.
const painted: [string, string, string][] = [
  ["--primary", "#68548e", "rgb(211 188 253)"],
  ["--on-primary", "#fff", "rgb(57 38 92)"],
  ["--primary-container", "#ebddff", "rgb(80 61 116)"],
  ["--on-primary-container", "#503d74", "rgb(235 221 255)"],
  ["--secondary", "#68548d", "rgb(211 188 253)"],
  ["--error", "#ba1a1a", "rgb(255 180 171)"],
  ["--on-error", "#fff", "rgb(105 0 5)"],
  ["--error-container", "#ffdad6", "rgb(147 0 10)"],
  ["--on-error-container", "#93000a", "rgb(255 218 214)"],
  ["--background", "#fef7ff", "rgb(21 18 24)"],
  ["--on-background", "#1d1b20", "rgb(231 224 232)"],
  ["--surface", "#fef7ff", "rgb(21 18 24)"],
  ["--surface-dim", "#ded8e0", "rgb(21 18 24)"],
  ["--surface-container-lowest", "#fff", "rgb(15 13 19)"],
  ["--surface-container-low", "#f8f1fa", "rgb(29 27 32)"],
  ["--surface-container", "#f2ecf4", "rgb(33 31 36)"],
  ["--surface-container-high", "#ede6ee", "rgb(44 41 47)"],
  ["--on-surface", "#1d1b20", "rgb(231 224 232)"],
  ["--on-surface-variant", "#49454e", "rgb(203 196 207)"],
  ["--outline", "#7a757f", "rgb(148 143 153)"],
  ["--outline-variant", "#cbc4cf", "rgb(73 69 78)"],
  ["--inverse-surface", "#322f35", "rgb(231 224 232)"],
];

describe("design tokens", () => {
  it.each(painted)("%s is %s light and %s dark", (token, lightValue, darkValue) => {
    expect(light.get(token)).toBe(lightValue);
    expect(dark.get(token)).toBe(darkValue);
  });

  it("gives every role of the scheme a dark value", () => {
    expect([...dark.keys()].sort()).toEqual([...light.keys()].sort());
    // 22 painted roles, 13 further roles, 12 fixed roles, 2 surface roles.
    expect(light.size).toBe(49);
  });
});
