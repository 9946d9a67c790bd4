import { describe, expect, it } from "vitest";
import type { ExpandedFolders, Folder } from "../../data/records";
import { visibleTree } from "./folder-tree";

// a ─ a/b ─ a/b/c
//   └ a/d
// e          (created before a/d, listed after a's subtree)
// orphan     (its parent is gone)
// x ⇄ y      (parents of each other: a loop with no way down from the top)
const folders: Folder[] = [
  { id: 1, name: "a", parent_id: null },
  { id: 2, name: "a/b", parent_id: 1 },
  { id: 5, name: "e", parent_id: null },
  { id: 3, name: "a/b/c", parent_id: 2 },
  { id: 4, name: "a/d", parent_id: 1 },
  { id: 6, name: "orphan", parent_id: 99 },
  { id: 7, name: "x", parent_id: 8 },
  { id: 8, name: "x/y", parent_id: 7 },
];

describe("the visible folder tree", () => {
  it.each<[string, ExpandedFolders, string[]]>([
    ["all collapsed", {}, ["1:a:0+", "5:e:0", "6:orphan:0", "7:x:0+"]],
    ["a open", { 1: true }, ["1:a:0+", "2:a/b:1+", "4:a/d:1", "5:e:0", "6:orphan:0", "7:x:0+"]],
    ["a and b open", { 1: true, 2: true }, ["1:a:0+", "2:a/b:1+", "3:a/b/c:2", "4:a/d:1", "5:e:0", "6:orphan:0", "7:x:0+"]],
    // A child's flag counts only while its parent is open.
    ["b open under a closed", { 2: true }, ["1:a:0+", "5:e:0", "6:orphan:0", "7:x:0+"]],
    ["the loop open", { 7: true, 8: true }, ["1:a:0+", "5:e:0", "6:orphan:0", "7:x:0+", "8:x/y:1"]],
  ])("%s", (_, expanded, rows) => {
    const shown = visibleTree(folders, expanded).map(
      ({ folder, position, level, hasChildren }) => `${folder.id}:${folders[position].name}:${level}${hasChildren ? "+" : ""}`,
    );
    expect(shown).toEqual(rows);
  });

  it("lists every folder once when all are open, the position being the place in the folder list", () => {
    const all = Object.fromEntries(folders.map((folder) => [folder.id, true]));
    const rows = visibleTree(folders, all);
    expect(rows.map((row) => row.folder.id).sort()).toEqual(folders.map((folder) => folder.id).sort());
    for (const row of rows) expect(folders[row.position]).toBe(row.folder);
  });
});
