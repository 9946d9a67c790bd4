import type { Folder } from "./records";

// Where a folder stands in the tree. A nested folder is named by its path:
// its parent's name, a slash, then its own last part. A top-level folder's
// name is shown whole, so a folder once named "C/C++" keeps its name.

export type FoldersById = ReadonlyMap<number, Folder>;

export function foldersById(folders: readonly Folder[]): Map<number, Folder> {
  return new Map(folders.map((folder) => [folder.id, folder]));
}

function parentOf(folder: Folder, byId: FoldersById): Folder | undefined {
  return folder.parent_id == null ? undefined : byId.get(folder.parent_id);
}

// The part of the name the tree shows.
export function leafName(folder: Folder, byId: FoldersById): string {
  const parent = parentOf(folder, byId);
  if (parent && folder.name.startsWith(parent.name + "/")) return folder.name.slice(parent.name.length + 1);
  return folder.name;
}

// The names of the folders from the top down to this one, each shown part
// once: ["tooling", "jest", "docs"]. A broken or cyclic parent link ends it.
export function folderPathParts(folder: Folder, byId: FoldersById): string[] {
  const parts: string[] = [];
  const seen = new Set<number>();
  for (let at: Folder | undefined = folder; at && !seen.has(at.id); at = parentOf(at, byId)) {
    seen.add(at.id);
    parts.unshift(leafName(at, byId));
  }
  return parts;
}

// The name a folder made inside `parent` (or at the top) gets.
export function childFolderName(parent: Folder | null | undefined, leaf: string): string {
  return parent ? `${parent.name}/${leaf}` : leaf;
}

// Folder id to its children, each list in the order of `folders`.
export function childrenByParent(folders: readonly Folder[]): Map<number | null, Folder[]> {
  const children = new Map<number | null, Folder[]>();
  for (const folder of folders) {
    const parent = folder.parent_id ?? null;
    const list = children.get(parent);
    if (list) list.push(folder);
    else children.set(parent, [folder]);
  }
  return children;
}

// The folder and every folder below it.
export function descendantIds(folderId: number, folders: readonly Folder[]): Set<number> {
  const children = childrenByParent(folders);
  const found = new Set([folderId]);
  const waiting = [folderId];
  while (waiting.length) {
    for (const child of children.get(waiting.pop()!) ?? []) {
      if (found.has(child.id)) continue;
      found.add(child.id);
      waiting.push(child.id);
    }
  }
  return found;
}
