import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";

// The page's features: each offers what the others may use through its
// index.ts; what else it holds is its own.
const features = ["workspace/editor", "workspace/preview", "workspace/search", "workspace/panel", "workspace/dialogs", "history", "trash"];

// Heavy modules fetched on demand. Anyone may import() them; a static import
// of their values would pull them into the first chunk.
const lazyEntries = ["workspace/editor/source/create-editor", "workspace/preview/markdown-document", "history/version-diff"];

interface Import {
  // The module as the import names it ("./editor", "react").
  from: string;
  dynamic: boolean;
  typeOnly: boolean;
}

const staticImport = /^[ \t]*(import|export)\b(\s+type\b)?[^;'"`]*?\bfrom\s*["']([^"']+)["']/gm;
const bareImport = /^[ \t]*import\s*["']([^"']+)["']/gm;
// `typeof import("./x")` names a type and loads nothing.
const dynamicImport = /(\btypeof\s+)?\bimport\(\s*["']([^"']+)["']\s*\)/g;

// In the order they stand in the file.
function importsOf(source: string): Import[] {
  const found: (Import & { at: number })[] = [];
  for (const { 2: type, 3: from, index } of source.matchAll(staticImport)) found.push({ from, dynamic: false, typeOnly: !!type, at: index });
  for (const { 1: from, index } of source.matchAll(bareImport)) found.push({ from, dynamic: false, typeOnly: false, at: index });
  for (const { 1: type, 2: from, index } of source.matchAll(dynamicImport)) found.push({ from, dynamic: true, typeOnly: !!type, at: index });
  return found.sort((a, b) => a.at - b.at);
}

const within = (module: string, folder: string) => module.startsWith(`${folder}/`);
const isTest = (file: string) => /\.test\.tsx?$/.test(file);

// Files are paths below ui/ with "/" between folders.
function wrongImports(files: Record<string, string>): string[] {
  const wrong: string[] = [];
  for (const [file, source] of Object.entries(files)) {
    for (const { from, dynamic, typeOnly } of importsOf(source)) {
      if (!from.startsWith(".")) continue;
      const target = path.posix.join(path.posix.dirname(file), from).replace(/\.(tsx?|js)$/, "");
      const lazy = lazyEntries.includes(target);
      const owner = features.find((feature) => within(target, feature));
      const internal = owner !== undefined && target !== `${owner}/index`;
      if (internal && !within(file, owner) && !(dynamic && lazy)) {
        wrong.push(`${file} imports ${from}: use ${owner}'s index`);
      } else if (lazy && !dynamic && !typeOnly && !isTest(file)) {
        wrong.push(`${file} imports ${from} statically: import() it`);
      }
    }
  }
  return wrong;
}

function sourcesBelow(root: string): Record<string, string> {
  const files: Record<string, string> = {};
  for (const entry of readdirSync(root, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile() || !/\.tsx?$/.test(entry.name)) continue;
    const full = path.join(entry.parentPath, entry.name);
    files[path.relative(root, full).split(path.sep).join("/")] = readFileSync(full, "utf8");
  }
  return files;
}

describe("feature imports", () => {
  it.each([
    ["a feature's index", { "workspace/home-screen.tsx": 'import { NoteEditor } from "./editor";' }, []],
    ["its index file by name", { "main.tsx": 'import { readTypedKey } from "./workspace/editor/index";' }, []],
    ["its own internals", { "workspace/editor/note-editor.tsx": 'import { EditPane } from "./editor-panes";' }, []],
    ["a shared piece a level up", { "workspace/search/quick-switcher.tsx": 'import { useOptionKeys } from "../use-option-keys";' }, []],
    [
      "another feature's internals",
      { "workspace/editor/editor-panes.tsx": 'import { MarkdownPreview } from "../preview/markdown-preview";' },
      ["workspace/editor/editor-panes.tsx imports ../preview/markdown-preview: use workspace/preview's index"],
    ],
    [
      "internals over several lines, as a type, or re-exported",
      {
        "workspace/home-screen.tsx": 'import {\n  FolderList,\n  type FolderListActions,\n} from "./panel/folder-list";\nimport type { Folder } from "../data/records";',
        "workspace/panel-extra.ts": 'export * from "./panel/folder-tree";\nexport type { DraftStore } from "./editor/use-draft";',
      },
      [
        "workspace/home-screen.tsx imports ./panel/folder-list: use workspace/panel's index",
        "workspace/panel-extra.ts imports ./panel/folder-tree: use workspace/panel's index",
        "workspace/panel-extra.ts imports ./editor/use-draft: use workspace/editor's index",
      ],
    ],
    [
      "a nested internal, and a side-effect import",
      { "main.tsx": 'import "./workspace/editor/source/typed-key";\nimport { x } from "./workspace/editor/source/typed-key.ts";' },
      [
        "main.tsx imports ./workspace/editor/source/typed-key: use workspace/editor's index",
        "main.tsx imports ./workspace/editor/source/typed-key.ts: use workspace/editor's index",
      ],
    ],
    ["a folder that only starts like a feature", { "workspace/home-screen.tsx": 'import { x } from "./editor-tools/x";' }, []],
    ["a lazy entry fetched on demand", { "workspace/home-screen.tsx": 'void import("./editor/source/create-editor");' }, []],
    [
      "any other internal fetched on demand",
      { "workspace/home-screen.tsx": 'void import("./preview/grammars");' },
      ["workspace/home-screen.tsx imports ./preview/grammars: use workspace/preview's index"],
    ],
    [
      "a lazy entry's values imported statically, even from inside",
      {
        "workspace/preview/index.ts": 'export { warmParser } from "./markdown-document";\nexport type { PreviewProps } from "./markdown-document";',
        "workspace/preview/markdown-preview.tsx": 'type DocumentModule = typeof import("./markdown-document");',
        "workspace/preview/markdown-document.test.tsx": 'import MarkdownDocument from "./markdown-document";',
      },
      ["workspace/preview/index.ts imports ./markdown-document statically: import() it"],
    ],
  ])("%s", (_, files: Record<string, string>, expected: string[]) => {
    expect(wrongImports(files)).toEqual(expected);
  });

  it("holds for the page's own files, each feature having an index", () => {
    const files = sourcesBelow(import.meta.dirname);
    expect(features.filter((feature) => !(`${feature}/index.ts` in files))).toEqual([]);
    expect(wrongImports(files)).toEqual([]);
  });
});
