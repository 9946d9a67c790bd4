import { folderPathParts, foldersById, type FoldersById } from "../../data/folder-paths";
import type { Folder, NotesByFolder } from "../../data/records";

// Links between notes as their authors wrote them in a tree of Markdown
// files: `./other.md`, `../docs/API.md#usage`. A note is the file named by
// its title and extension in its folder; links are resolved against the
// linking note's place in the tree, in the page, and never navigate the
// document.

// The files the import turns into notes.
const noteFile = /^(.*)(\.(?:md|markdown|txt))$/i;
// An address with a scheme ("https:", "data:") is not a path.
const withScheme = /^[a-z][a-z\d+.-]*:/i;

export type NoteLink = { kind: "note"; noteId: number; fragment: string } | { kind: "missing" };

// What links are resolved against: the folders by path, and their notes.
export interface LinkLibrary {
  byId: FoldersById;
  byPath: Map<string, Folder>;
  notesByFolder: NotesByFolder;
}

const pathKey = (parts: readonly string[]) => parts.join("\0");

export function linkLibrary(folders: readonly Folder[], notesByFolder: NotesByFolder): LinkLibrary {
  const byId = foldersById(folders);
  const byPath = new Map<string, Folder>();
  for (const folder of folders) {
    const key = pathKey(folderPathParts(folder, byId));
    if (!byPath.has(key)) byPath.set(key, folder);
  }
  return { byId, byPath, notesByFolder };
}

function decoded(text: string): string | null {
  try {
    return decodeURIComponent(text);
  } catch {
    return null;
  }
}

// Where `href`, written in a note of folder `from`, leads: a note (with the
// heading named after "#"), a note or folder that is not there, or null for
// every address that is not a relative path to a note file (web and mail
// addresses, "#fragment", images and other files), which keep their own
// handling.
export function resolveNoteLink(href: string, from: Folder | undefined, library: LinkLibrary): NoteLink | null {
  if (!href || href.startsWith("#") || href.startsWith("/") || withScheme.test(href)) return null;
  const hash = href.indexOf("#");
  const beforeHash = hash < 0 ? href : href.slice(0, hash);
  const fragment = hash < 0 ? "" : (decoded(href.slice(hash + 1)) ?? href.slice(hash + 1));
  const query = beforeHash.indexOf("?");
  const path = query < 0 ? beforeHash : beforeHash.slice(0, query);
  if (!path) return null;

  const written = path.split("/");
  const segments = written.map(decoded);
  const file = noteFile.exec(segments.at(-1) ?? written.at(-1)!);
  const toFolder = path.endsWith("/");
  if (!file && !toFolder) {
    // A path naming a folder of the tree is not a note either.
    const folder = from && walk(folderPathParts(from, library.byId), segments);
    return folder && library.byPath.has(pathKey(folder)) ? { kind: "missing" } : null;
  }
  if (!from || toFolder || segments.includes(null)) return { kind: "missing" };
  const parts = walk(folderPathParts(from, library.byId), segments.slice(0, -1));
  const folder = parts && library.byPath.get(pathKey(parts));
  if (!folder || !file) return { kind: "missing" };

  const [, title, extension] = file;
  const named = (library.notesByFolder[folder.id] ?? []).filter((note) => note.title === title);
  // The note with this very extension, else the oldest of that title.
  const note = named.find((candidate) => (candidate.file_extension ?? ".md") === extension) ?? named[0];
  return note ? { kind: "note", noteId: note.id, fragment } : { kind: "missing" };
}

// The folder path reached from `start` by the segments; null above the top.
function walk(start: string[], segments: (string | null)[]): string[] | null {
  const parts = [...start];
  for (const segment of segments) {
    if (segment === null) return null;
    if (segment === "" || segment === ".") continue;
    if (segment === "..") {
      if (parts.length === 0) return null;
      parts.pop();
    } else {
      parts.push(segment);
    }
  }
  return parts;
}

// A heading's anchor as GitHub names it: lower case, everything but
// letters, marks, digits, connectors, hyphens and spaces dropped, spaces
// made hyphens.
export function headingSlug(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^\p{L}\p{M}\p{N}\p{Pc}\- ]/gu, "")
    .replace(/ /g, "-");
}

// The heading in `container` that `fragment` names. A repeated slug gets
// "-1", "-2", ... in document order, as on GitHub.
export function headingNamed(container: ParentNode, fragment: string): HTMLElement | null {
  const wanted = fragment.toLowerCase();
  const seen = new Map<string, number>();
  for (const heading of container.querySelectorAll<HTMLElement>("h1, h2, h3, h4, h5, h6")) {
    const base = headingSlug(heading.textContent ?? "");
    let slug = base;
    const count = seen.get(base);
    if (count !== undefined) slug = `${base}-${count}`;
    seen.set(base, (count ?? 0) + 1);
    if (slug === wanted) return heading;
  }
  return null;
}
