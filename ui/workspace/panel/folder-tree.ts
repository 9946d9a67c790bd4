import { childrenByParent } from "../../data/folder-paths";
import type { ExpandedFolders, Folder } from "../../data/records";

// One folder as the panel draws it: its place in the folder list (what the
// options button and the folder menu are keyed by), its depth from the top
// (0 for a top-level folder) and whether anything nests in it.
export interface TreeRow {
  folder: Folder;
  position: number;
  level: number;
  hasChildren: boolean;
}

// The folders the panel shows, top to bottom: each folder followed by its
// children while it is expanded, children in the order of the list. A folder
// whose parent is missing, or that only a loop of parents leads to, is
// shown at the top rather than lost.
export function visibleTree(folders: readonly Folder[], expanded: ExpandedFolders): TreeRow[] {
  const children = childrenByParent(folders);
  const positions = new Map(folders.map((folder, position) => [folder.id, position]));
  const placed = new Set<number>();
  const rows: TreeRow[] = [];
  const walk = (top: Folder) => {
    const stack: { folder: Folder; level: number }[] = [{ folder: top, level: 0 }];
    while (stack.length) {
      const { folder, level } = stack.pop()!;
      if (placed.has(folder.id)) continue;
      placed.add(folder.id);
      const below = (children.get(folder.id) ?? []).filter((child) => !placed.has(child.id));
      rows.push({ folder, position: positions.get(folder.id)!, level, hasChildren: below.length > 0 });
      if (!expanded[folder.id]) continue;
      for (let index = below.length - 1; index >= 0; index--) stack.push({ folder: below[index], level: level + 1 });
    }
  };
  const isTop = (folder: Folder) => folder.parent_id == null || !positions.has(folder.parent_id) || folder.parent_id === folder.id;
  for (const folder of folders) if (isTop(folder)) walk(folder);
  // What is left hangs from a loop: its first folder stands at the top.
  if (placed.size < folders.length) {
    const reached = new Set(placed);
    const markBelow = (id: number) => {
      const waiting = [id];
      while (waiting.length) for (const child of children.get(waiting.pop()!) ?? []) if (!reached.has(child.id)) (reached.add(child.id), waiting.push(child.id));
    };
    for (const id of placed) markBelow(id);
    for (const folder of folders) {
      if (reached.has(folder.id)) continue;
      reached.add(folder.id);
      markBelow(folder.id);
      walk(folder);
    }
  }
  return rows;
}
