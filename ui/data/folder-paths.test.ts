import { describe, expect, it } from "vitest";
import { childFolderName, folderPathParts, foldersById, leafName } from "./folder-paths";

describe("folder paths", () => {
  const folders = [
    { id: 1, name: "tooling", parent_id: null },
    { id: 2, name: "tooling/jest", parent_id: 1 },
    { id: 3, name: "tooling/jest/docs", parent_id: 2 },
    { id: 4, name: "C/C++", parent_id: null },
    { id: 5, name: "C/C++/pointers", parent_id: 4 },
    { id: 6, name: "loop", parent_id: 7 },
    { id: 7, name: "loop/inner", parent_id: 6 },
  ];
  const byId = foldersById(folders);

  it.each([
    [3, "docs", ["tooling", "jest", "docs"]],
    [4, "C/C++", ["C/C++"]],
    [5, "pointers", ["C/C++", "pointers"]],
    [6, "loop", ["inner", "loop"]],
  ])("folder %i shows %s at %j", (id, leaf, parts) => {
    expect(leafName(byId.get(id)!, byId)).toBe(leaf);
    expect(folderPathParts(byId.get(id)!, byId)).toEqual(parts);
  });

  it("names a child by its parent's path", () => {
    expect(childFolderName(byId.get(2), "docs")).toBe("tooling/jest/docs");
    expect(childFolderName(null, "top")).toBe("top");
  });
});
