import { describe, expect, it } from "vitest";
import { catalogues } from "../testing/localisation";
import {
  excerptParts,
  firstMatch,
  matchedTerms,
  searchBounds,
  searchRefusal,
  searchStatement,
  searchTerms,
  SearchRefused,
} from "./note-search";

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

  it("sends lone halves of surrogate pairs as U+FFFD and keeps whole pairs", () => {
    expect(searchTerms("ab\uD83D cd\uDE00 \uD83D\uDE00ok")).toEqual(["ab\uFFFD", "cd\uFFFD", "\uD83D\uDE00ok"]);
    expect(searchTerms("the cat The THE cat")).toEqual(["the", "cat"]);
    expect(searchStatement("fox\uD800")!.values).toContain('"fox\uFFFD"');
  });
});

describe("searchRefusal", () => {
  const { characters, terms } = searchBounds;
  const distinct = (count: number) => Array.from({ length: count }, (_, n) => `w${n}`).join(" ");
  it.each([
    ["the longest text", "x".repeat(characters), null],
    ["one character more", "x".repeat(characters + 1), "search.tooLong"],
    ["spaces around the longest text", `  ${"x".repeat(characters)}\n`, null],
    ["the most words", distinct(terms), null],
    ["one word more", distinct(terms + 1), "search.tooManyTerms"],
    ["one word typed again and again", "the The ".repeat(terms), null],
  ])("%s: %s", (_, text, refusal) => {
    expect(searchRefusal(text)).toBe(refusal);
    if (refusal) expect(() => searchStatement(text)).toThrow(SearchRefused);
    else expect(searchStatement(text)).not.toBeNull();
  });

  it.each(Object.entries(catalogues))("is told in %s with the bounds it names", (_, catalogue) => {
    expect(catalogue.search.tooLong).toContain(String(characters));
    expect(catalogue.search.tooManyTerms).toContain(String(terms));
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

describe("firstMatch", () => {
  // The text with the match in brackets, for the query as typed.
  const shown = (text: string, query: string) => {
    const found = firstMatch(text, matchedTerms(query));
    return found ? `${text.slice(0, found.from)}[${text.slice(found.from, found.to)}]${text.slice(found.to)}` : null;
  };
  it.each([
    { text: "a useEffect here, effect there", query: "EFFECT", found: "a use[Effect] here, effect there" },
    { text: "first zeta then alpha", query: "alpha zeta", found: "first [zeta] then alpha" },
    { text: "run useEffect", query: "use useEffect", found: "run [useEffect]" },
    { text: "go to go", query: "go x", found: "[go] to go" },
    { text: "std::vector<int> (x)", query: "(x) std::vector<", found: "[std::vector<]int> (x)" },
    { text: "a.b a+b a*b", query: "a*b", found: "a.b a+b [a*b]" },
    { text: "emoji \uD83D\uDE00\uD83D\uDE00 end", query: "\uD83D\uDE00\uD83D\uDE00", found: "emoji [\uD83D\uDE00\uD83D\uDE00] end" },
    { text: "no match", query: "zzz", found: null },
  ])("$query in $text", ({ text, query, found }) => {
    expect(shown(text, query)).toBe(found);
  });
});
