import { describe, expect, it } from "vitest";
import { parsesQuickly } from "./markdown-cost";

describe("markdown cost", () => {
  it.each([
    ["a megabyte of paragraphs with emphasis and links", "Some *bold*, _this_ and [a link](x).\n\n".repeat(25_000), true],
    ["a paragraph with thousands of delimiters", "*a ".repeat(2_001), false],
    ["a run of emphasis delimiters", "*".repeat(10_000) + "x" + "*".repeat(10_000), false],
    ["many unclosed brackets", "[".repeat(5_000) + "x", false],
    ["lists nested by deep indentation", Array.from({ length: 200 }, (_, n) => " ".repeat(2 * n) + "- x").join("\n"), false],
  ])("judges whether %s is quick to parse", (_, markdown, quick) => {
    expect(parsesQuickly(markdown)).toBe(quick);
  });
});
