import { describe, expect, it } from "vitest";
import { changeBetween } from "./followed-change";

// Applies the change as the editor does, to check it rebuilds `next`.
function applied(current: string, next: string) {
  const change = changeBetween(current, next);
  if (!change) return current;
  return current.slice(0, change.from) + next.slice(change.from, change.from + change.insert) + current.slice(change.to);
}

describe("the stretch a text changed elsewhere differs by", () => {
  it.each([
    { case: "the same text", current: "a\nb", next: "a\nb", change: null },
    { case: "a line added at the end", current: "one\ntwo", next: "one\ntwo\nthree", change: { from: 7, to: 7, insert: 6 } },
    { case: "a word changed in the middle", current: "keep this here", next: "keep that here", change: { from: 7, to: 9, insert: 2 } },
    { case: "everything removed", current: "gone", next: "", change: { from: 0, to: 4, insert: 0 } },
    { case: "a repeated letter added (counted after the common start)", current: "aa", next: "aaa", change: { from: 2, to: 2, insert: 1 } },
    // 😀 and 😃 share their first half: the change takes the whole pair.
    { case: "one emoji for another", current: "x😀y", next: "x😃y", change: { from: 1, to: 3, insert: 2 } },
    { case: "an emoji after one like it", current: "😀", next: "😀😃", change: { from: 2, to: 2, insert: 2 } },
  ])("$case", ({ current, next, change }) => {
    expect(changeBetween(current, next)).toEqual(change);
    expect(applied(current, next)).toBe(next);
  });
});
