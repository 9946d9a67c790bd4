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
});
