import { describe, expect, it } from "vitest";
import { matchTitles, titleIndex } from "./match-titles";

const notes = [
  "Docker compose recipes",
  "Database backups",
  "Composer autoload",
  "Recompose the stack",
  "Bash",
  "",
].map((title, id) => ({ id, title, folder_id: 1 }));
const index = titleIndex(notes);
const find = (query: string) => matchTitles(index, query, 50).map((note) => note.title);

describe("matchTitles", () => {
  it.each([
    // A title that starts with the query, then a word that does, then the query inside a word, then letters in order.
    { query: "comp", found: ["Composer autoload", "Docker compose recipes", "Recompose the stack"] },
    { query: "  DATA ", found: ["Database backups"] },
    { query: "dbk", found: ["Database backups"] },
    { query: "bas", found: ["Bash", "Database backups"] },
    { query: "zzz", found: [] },
  ])("$query finds $found", ({ query, found }) => {
    expect(find(query)).toEqual(found);
  });

  it("lists every note in order for an empty query, at most the limit", () => {
    expect(find("")).toHaveLength(notes.length);
    expect(matchTitles(index, "o", 2)).toHaveLength(2);
  });

  // Notes of one name in a package tree: the folder path narrows them.
  const tree = titleIndex(
    [
      { id: 1, title: "CHANGELOG", folder_id: 1 },
      { id: 2, title: "CHANGELOG", folder_id: 2 },
      { id: 3, title: "README", folder_id: 2 },
      { id: 4, title: "Prismjs changelog notes", folder_id: 3 },
      { id: 5, title: "changelog of prismjs", folder_id: 3 },
    ],
    new Map([
      [1, "node_modules/react"],
      [2, "node_modules/prismjs"],
      [3, "Notes"],
    ]),
  );
  it.each([
    // The whole query in a title, then in a folder path, then its words found
    // apart in title and path (shorter titles first).
    { query: "prismjs changelog", found: [4, 2, 5] },
    { query: "CHANGELOG prismjs", found: [2, 5, 4] },
    { query: "prismjs/changelog", found: [2] },
    { query: "prismjs", found: [4, 5, 3, 2] },
    { query: "react readme", found: [] },
  ])("$query finds notes $found by title and folder path", ({ query, found }) => {
    expect(matchTitles(tree, query, 50).map((note) => note.id)).toEqual(found);
  });
});
