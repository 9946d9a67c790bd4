import type { Element, Root } from "hast";
import { describe, expect, it } from "vitest";
import { noteTree } from "./note-tree";

function links(tree: Root): [string, string][] {
  const found: [string, string][] = [];
  const pending: (Root | Element)[] = [tree];
  while (pending.length) {
    const node = pending.pop()!;
    if (node.type === "element" && node.tagName === "a") {
      const text = node.children.map((child) => (child.type === "text" ? child.value : "")).join("");
      found.unshift([String(node.properties.href), text]);
    }
    for (const child of node.children) if (child.type === "element") pending.push(child);
  }
  return found;
}

describe("bare addresses in text", () => {
  it.each([
    ["a www address", "see www.example.com now", [["http://www.example.com", "www.example.com"]]],
    ["a web address without its final full stop", "Visit https://example.com/path.", [["https://example.com/path", "https://example.com/path"]]],
    ["a parenthesis that closes the sentence stays out", "(see www.a.com/x)", [["http://www.a.com/x", "www.a.com/x"]]],
    ["a parenthesis the address opens stays in", "www.a.com/x(y)", [["http://www.a.com/x(y)", "www.a.com/x(y)"]]],
    ["an entity-like end stays out", "https://a.com/?q=1&amp;", [["https://a.com/?q=1", "https://a.com/?q=1"]]],
    ["a mail address", "write to ann@mail.example.org.", [["mailto:ann@mail.example.org", "ann@mail.example.org"]]],
    ["a file name is not an address", "edit README.md and package.json", []],
    ["an address inside a word is not one", "foowww.example.com", []],
    ["an underscore in the last parts of the domain", "www.a_b.com", []],
    ["a link's own text is not linked again", "[www.a.com](https://b.org)", [["https://b.org", "www.a.com"]]],
    ["code is left alone", "`https://a.com`", []],
    ["an address in raw HTML's link is left alone", '<a href="https://b.org">www.a.com</a>', [["https://b.org", "www.a.com"]]],
    ["after emphasis marks", "*www.a.com*", [["http://www.a.com", "www.a.com"]]],
    ["a scheme-less address with a query", "www.a.com/search?q=x,", [["http://www.a.com/search?q=x", "www.a.com/search?q=x"]]],
  ])("%s", (_, markdown, expected) => {
    expect(links(noteTree(markdown))).toEqual(expected);
  });
});
