import { describe, expect, it } from "vitest";
import { excerptParts, searchStatement } from "./note-search";

describe("searchStatement", () => {
  it("binds what was typed and never writes it into the statement", () => {
    const typed = `x'); DROP TABLE note; -- "NEAR" title:*`;
    const statement = searchStatement(typed)!;
    expect(statement.query).not.toContain("DROP");
    expect(statement.query).not.toContain("NEAR");
    expect(statement.values).toContain(`"x');" "DROP" "TABLE" "note;" "\\"NEAR\\"" "title:*"`.replaceAll('\\"', '""'));
  });

  it("has nothing to search for blank text", () => {
    expect(searchStatement(" \t\n")).toBeNull();
  });
});

describe("excerptParts", () => {
  const show = (excerpt: string, terms: string[], from = 1) =>
    excerptParts({ excerpt, excerpt_from: from }, terms)
      .map((part) => (part.marked ? `[${part.text}]` : part.text))
      .join("");

  it.each([
    { excerpt: "Use\nuseEffect   for effects", terms: ["effect"], from: 1, shown: "Use use[Effect] for [effect]s" },
    { excerpt: "ial state. Then useEffect", terms: ["useEffect"], from: 40, shown: "…state. Then [useEffect]" },
    { excerpt: "<b>bold</b> & co", terms: ["bold"], from: 1, shown: "<b>[bold]</b> & co" },
    { excerpt: "no match here", terms: ["zzz"], from: 1, shown: "no match here" },
    { excerpt: "aaaa", terms: ["aa", "a"], from: 1, shown: "[aa][aa]" },
  ])("$excerpt shows $shown", ({ excerpt, terms, from, shown }) => {
    expect(show(excerpt, terms, from)).toBe(shown);
  });
});
