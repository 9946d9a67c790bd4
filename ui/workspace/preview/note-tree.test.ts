import { describe, expect, it } from "vitest";
import { harmlessNotes, hostileNotes } from "./note-corpus.fixture";
import { fencedLanguages, noteTree, openingPart, timedNoteTree, treeLanguages } from "./note-tree";

describe("the opening part of a long note", () => {
  const prose = (n: number) => `${"word ".repeat(n)}\n`;
  it.each([
    ["cuts at the first blank line past the length", `${prose(4)}\n${prose(4)}\n${prose(4)}`, 25, `${prose(4)}\n${prose(4)}`],
    ["keeps a short note whole", `${prose(4)}\n${prose(4)}`, 1000, `${prose(4)}\n${prose(4)}`],
    [
      "never cuts inside fenced code",
      `${prose(4)}\n\`\`\`js\na\n\nb\n\`\`\`\n\nafter\n`,
      22,
      `${prose(4)}\n\`\`\`js\na\n\nb\n\`\`\`\n`,
    ],
    ["a longer closing fence closes, a shorter one does not", "````\na\n```\n\nb\n`````\n\nc\n", 6, "````\na\n```\n\nb\n`````\n"],
    ["tildes close only tildes", "~~~\na\n```\n\nb\n~~~\n\nc\n", 5, "~~~\na\n```\n\nb\n~~~\n"],
    ["backticks with a backtick after them open no fence", "```a`b\n\nafter\n\nc\n", 5, "```a`b\n"],
    ["cuts anywhere once four times the length has gone by", `\`\`\`\n${"line\n".repeat(20)}`, 5, `\`\`\`\n${"line\n".repeat(4)}`],
  ])("%s", (_, text, length, expected) => {
    expect(openingPart(text, length)).toBe(expected);
  });
});

describe("the languages a note's fences name, found ahead of its parse", () => {
  it.each([
    ["```js\na\n```", ["js"]],
    ["~~~ python {linenos}\na\n~~~", ["python"]],
    ["```c\\+\\+\na\n```", ["c"]],
    ["```&#99;ss\na\n```", ["css"]],
    ["```\nno language\n```\n\n    ```js\nindented code\n", []],
  ])("%s", (text, languages) => {
    expect([...fencedLanguages(text)]).toEqual(languages);
    expect([...treeLanguages(noteTree(text))]).toEqual(languages);
  });
});

describe("the pipeline timed a stage at a time", () => {
  it("makes the tree the preview draws, for every note of the corpus", () => {
    const notes = [...hostileNotes, ...harmlessNotes].map((note) => note.markdown);
    notes.push("A note[^n] and a [reference][r].\n\n[r]: https://example.com\n[^n]: Footnote.");
    for (const text of notes) expect(timedNoteTree(text).tree, text).toEqual(noteTree(text));
  });
});
