import { describe, expect, it } from "vitest";
import { catalogues } from "../testing/localisation";

function leaves(node: object, prefix = ""): [string, unknown][] {
  return Object.entries(node).flatMap(([key, value]) =>
    value !== null && typeof value === "object" ? leaves(value, `${prefix}${key}.`) : [[`${prefix}${key}`, value]],
  );
}

describe("translation catalogues", () => {
  const english = leaves(catalogues.en).map(([key]) => key);

  it.each(Object.entries(catalogues))("%s holds the same 58 keys as English, in order, all plain texts", (_, catalogue) => {
    const entries = leaves(catalogue);
    expect(entries.map(([key]) => key)).toEqual(english);
    expect(english).toHaveLength(58);
    for (const [key, text] of entries) {
      expect(typeof text, key).toBe("string");
      expect(text, key).not.toMatch(/\{\{|\$t\(/);
    }
  });
});
