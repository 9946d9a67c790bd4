import type { Root, RootContent } from "hast";
import { describe, expect, it } from "vitest";
import { deepestContainers, deepestElements, limitNesting } from "./limit-nesting";
import { deepestDrawn, noteTree, textOf } from "./note-tree";

function depth(tree: Root): number {
  let deepest = 0;
  const stack: [Root | RootContent, number][] = [[tree, 0]];
  while (stack.length) {
    const [node, level] = stack.pop()!;
    deepest = Math.max(deepest, level);
    if ("children" in node) for (const child of node.children) stack.push([child, level + 1]);
  }
  return deepest;
}

const wholeText = (tree: Root) => tree.children.map(textOf).join("");

describe("nesting limit", () => {
  it.each([
    ["2,000 block quotes", ">".repeat(2_000) + " deep end", ">".repeat(100)],
    ["20,000 block quotes", ">".repeat(20_000) + " deep end", ">".repeat(100)],
    ["3,000 list items on one line", "- ".repeat(3_000) + "deep end", "- - - -"],
    ["10,000 nested divs", "<div>".repeat(10_000) + "deep end", "<div><div>"],
    ["100,000 nested bold", "<b>".repeat(100_000) + "deep end", "<b><b><b>"],
    ["unclosed divs over many lines", ("<div>".repeat(64) + "line\n").repeat(300) + "deep end", "<div>line"],
    ["emphasis 600 deep", "*".repeat(1_200) + "deep end" + "*".repeat(1_200), "deep end"],
  ])("keeps %s within bounds and shows the deeper part as text", { timeout: 60_000 }, (_, markdown, shownAsText) => {
    const tree = noteTree(markdown);
    expect(tree.children[0]).not.toMatchObject({ properties: { dataNoteSource: "" } });
    expect(depth(tree)).toBeLessThanOrEqual(deepestDrawn + 1);
    const text = wholeText(tree);
    expect(text).toContain("deep end");
    expect(text).toContain(shownAsText);
  });

  it.each([
    ["a fenced block", "```html\n" + "<div>".repeat(100) + "\n```"],
    ["a code span", "`" + "<b>".repeat(100) + "`"],
    ["closed elements", "<div><p>a</p></div>\n".repeat(200)],
    ["a few quotes", "> > > quoted"],
  ])("leaves %s as written", (_, markdown) => {
    expect(limitNesting(markdown)).toBe(markdown);
  });

  // One element more than the limit: its tag becomes text outside code.
  const divs = "<div>".repeat(deepestElements + 1);
  it.each([
    ["four-space indented backticks, which are code and no fence", `    \`\`\`\n\n${divs}`, true],
    ["backticks with a backtick after them, a code span", `\`\`\`a\`b\n\n${divs}`, true],
    ["a fence closed in its quote", `> \`\`\`\n> ${divs}\n> \`\`\`\n${divs}`, true],
    ["a fence of a list item closed further in", `- \`\`\`\n  ${divs}\n  \`\`\`\n${divs}`, true],
    ["a fence closed on a CRLF line", `\`\`\`\r\n${divs}\r\n\`\`\`\r\n${divs}`, true],
    ["a fence not closed by a line with an info string", `\`\`\`\n\`\`\`js\n${divs}\n\`\`\``, false],
    ["a tilde fence not closed by backticks", `~~~\n\`\`\`\n${divs}\n~~~`, false],
  ])("tells fenced code from text after %s", (_, markdown, limited) => {
    expect(limitNesting(markdown).includes("&lt;div>")).toBe(limited);
  });

  it("escapes the punctuation of an ordered list marker past the limit", () => {
    const line = "1. ".repeat(deepestContainers + 1) + "x";
    expect(limitNesting(line)).toBe("1. ".repeat(deepestContainers) + "1\\. x");
  });

});
