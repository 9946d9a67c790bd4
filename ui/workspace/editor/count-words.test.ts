import { describe, expect, it } from "vitest";
import { countWords } from "./count-words";

describe("countWords", () => {
  it.each([
    ["", 0],
    ["   \n\t ", 0],
    ["word", 1],
    ["a  b\nc", 3],
    ["a\u00a0b", 2],
    ["a\u3000b\u2028c\u205fd\ufeffe\u1680f\u200ag", 7],
    ["a\u200bb", 1], // a zero-width space is not white space
    ["# Heading", 2],
    ["```", 1],
    ["\u{1F600}", 1],
    ["  leading and trailing  ", 3],
  ])("%j has %i words", (text, words) => {
    expect(countWords(text)).toBe(words);
  });

  it("agrees with trimming and splitting at runs of white space", () => {
    const sample = "  one\ttwo\u00a0\u00a0three\n\nfour\u2003five \u180e six ";
    expect(countWords(sample)).toBe(sample.trim().split(/\s+/).length);
  });
});
