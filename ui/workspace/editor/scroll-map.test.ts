import { describe, expect, it } from "vitest";
import { lineAtTop, topOfLine } from "./scroll-map";

// A note of 40 lines drawn 2,000 px tall: blocks starting on lines 1, 5,
// 11 and 30, at 0, 100, 700 and 900 px.
const blocks = [
  { line: 1, top: 0 },
  { line: 5, top: 100 },
  { line: 11, top: 700 },
  { line: 30, top: 900 },
];
const lastLine = 40;
const height = 2000;

describe("matching places of the source and the preview", () => {
  it.each([
    { line: 1, top: 0 },
    { line: 5, top: 100 },
    // Halfway between two blocks' first lines, halfway between their tops.
    { line: 8, top: 400 },
    { line: 11, top: 700 },
    // The last block runs to the end of the note and of the drawing.
    { line: 35.5, top: 1450 },
    { line: 41, top: 2000 },
  ])("line $line is drawn at $top px, and the other way round", ({ line, top }) => {
    expect(topOfLine(blocks, line, lastLine, height)).toBeCloseTo(top);
    expect(lineAtTop(blocks, top, lastLine, height)).toBeCloseTo(line);
  });

  it.each([
    { name: "no blocks (a note drawn as one)", given: [], line: 21, top: 1000 },
    // Front matter drawn as a table: the first block starts below it.
    { name: "a first block below the top", given: [{ line: 6, top: 300 }], line: 3.5, top: 150 },
    // A block drawn above the one before it, or numbered past the note's
    // end (text typed since), is left out rather than bending the map back.
    { name: "blocks out of order", given: [{ line: 11, top: 500 }, { line: 9, top: 600 }, { line: 21, top: 1000 }, { line: 99, top: 1200 }], line: 16, top: 750 },
  ])("keeps a rising map with $name", ({ given, line, top }) => {
    expect(topOfLine(given, line, lastLine, height)).toBeCloseTo(top);
    expect(lineAtTop(given, top, lastLine, height)).toBeCloseTo(line);
  });

  it("stays within the note and the drawing past either end", () => {
    expect([topOfLine(blocks, -3, lastLine, height), topOfLine(blocks, 90, lastLine, height)]).toEqual([0, 2000]);
    expect([lineAtTop(blocks, -50, lastLine, height), lineAtTop(blocks, 5000, lastLine, height)]).toEqual([1, 41]);
  });
});
