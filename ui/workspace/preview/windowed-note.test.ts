import { describe, expect, it } from "vitest";
import { noteTree } from "./note-tree";
import { noteItems } from "./windowed-note";

describe("the items of a long note", () => {
  it("are its top-level elements, each with the text after it and the identifiers inside it", () => {
    const tree = noteTree("# Head\n\nA note[^a].\n\n```js\none\ntwo\nthree\n```\n\n```js\none\n```\n\n[^a]: Below.");
    const items = noteItems(tree);
    expect(items.map((item) => item.nodes.find((node) => node.type === "element")?.tagName)).toEqual([
      "h1",
      "p",
      "pre",
      "pre",
      "section",
    ]);
    expect(items.flatMap((item) => item.nodes)).toEqual(tree.children);
    expect(items[1].ids).toEqual(["user-content-fnref-a"]);
    expect(items[4].ids).toContain("user-content-fn-a");
    expect(items[2].estimate).toBeGreaterThan(items[3].estimate);
  });

  it("keep text before the first element with it", () => {
    const items = noteItems({ type: "root", children: [{ type: "text", value: "lead" }, { type: "element", tagName: "p", properties: {}, children: [] }] });
    expect(items).toHaveLength(1);
    expect(items[0].nodes.map((node) => node.type)).toEqual(["text", "element"]);
  });
});
