import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { catalogues } from "../testing/localisation";

function leaves(node: object, prefix = ""): [string, unknown][] {
  return Object.entries(node).flatMap(([key, value]) =>
    value !== null && typeof value === "object" ? leaves(value, `${prefix}${key}.`) : [[`${prefix}${key}`, value]],
  );
}

describe("translation catalogues", () => {
  const english = leaves(catalogues.en).map(([key]) => key);

  it.each(Object.entries(catalogues))("%s holds the same 313 keys as English, in order, all plain texts", (_, catalogue) => {
    const entries = leaves(catalogue);
    expect(entries.map(([key]) => key)).toEqual(english);
    expect(english).toHaveLength(313);
    for (const [key, text] of entries) {
      expect(typeof text, key).toBe("string");
      expect(text, key).not.toMatch(/\{\{|\$t\(/);
    }
  });
});

// Every key-shaped literal in the document's sources, wherever it is written
// (a t() call, a tab table, the sidebar entries).
function keysInSources(): string[] {
  const root = path.resolve(__dirname, "..");
  const sources = readdirSync(root, { recursive: true, encoding: "utf8" }).filter(
    (file) => /\.tsx?$/.test(file) && !/\.test\.tsx?$|^testing\//.test(file),
  );
  const keys = sources.flatMap((file) =>
    [...readFileSync(path.join(root, file), "utf8").matchAll(/["'`]((?:settings|navbar|panel|editor|search|switcher|history|trash|notice)\.[\w.]+)["'`]/g)].map(
      (match) => match[1],
    ),
  );
  return [...new Set(keys)];
}

describe("keys used by the components", () => {
  const keys = keysInSources();

  it("are found in the sources", () => {
    expect(keys).toEqual(expect.arrayContaining(["navbar.home", "settings.tabs.about", "settings.appearance.darkMode"]));
  });

  it.each(Object.entries(catalogues))("all have a text in %s, and navbar.collapse is not among them", (_, catalogue) => {
    const known = new Set(leaves(catalogue).map(([key]) => key));
    expect(keys.filter((key) => !known.has(key))).toEqual([]);
    expect(keys).not.toContain("navbar.collapse");
  });
});
