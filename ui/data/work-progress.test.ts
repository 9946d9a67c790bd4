import { describe, expect, it } from "vitest";
import { workProgressOf } from "./work-progress";

const event = (data: unknown, kind = "work-progress") => ({ seq: 1, kind, data });

describe("progress reports from the host", () => {
  it("reads a report as the host sends it", () => {
    const data = { work: "migration", subject: "sqlite:app.db", step: "s", stepNumber: 2, steps: 3, done: 5, total: 9, unit: "notes" };
    expect(workProgressOf(event(data))).toEqual(data);
  });

  it.each([
    ["another kind of event", event({ done: 1, total: 2 }, "library-progress"), null],
    ["no data", event(null), null],
    ["data that is not an object", event("41200"), null],
  ])("is none for %s", (_, input, expected) => {
    expect(workProgressOf(input)).toBe(expected);
  });

  it.each([
    ["counts that are not numbers", { done: "5", total: "9" }, { done: 0, total: 0 }],
    ["negative or endless counts", { done: -3, total: Infinity }, { done: 0, total: 0 }],
    ["more done than the total", { done: 12, total: 9 }, { done: 9, total: 9 }],
  ])("reads %s safely", (_, data, counts) => {
    expect(workProgressOf(event(data))).toMatchObject({ ...counts, work: "", subject: "", unit: "" });
  });
});
