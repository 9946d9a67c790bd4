import { describe, expect, it } from "vitest";
import type { Folder, NoteSummary } from "../../data/records";
import { headingNamed, headingSlug, linkLibrary, resolveNoteLink } from "./note-links";

// A small package tree: tooling/jest/docs nested, and "C/C++", a top-level
// folder whose name holds a slash.
const folders: Folder[] = [
  { id: 1, name: "tooling", parent_id: null },
  { id: 2, name: "tooling/jest", parent_id: 1 },
  { id: 3, name: "tooling/jest/docs", parent_id: 2 },
  { id: 4, name: "C/C++", parent_id: null },
];
const notes: NoteSummary[] = [
  { id: 10, title: "README", folder_id: 2 },
  { id: 11, title: "no-commonjs", folder_id: 2 },
  { id: 12, title: "API", folder_id: 3 },
  { id: 13, title: "Getting started", folder_id: 3 },
  // Two notes of one title: the extension decides, else the oldest.
  { id: 14, title: "CHANGELOG", folder_id: 2, file_extension: ".markdown" },
  { id: 15, title: "CHANGELOG", folder_id: 2, file_extension: null },
  { id: 16, title: "top", folder_id: 1 },
];
const library = linkLibrary(folders, { 1: notes.filter((n) => n.folder_id === 1), 2: notes.filter((n) => n.folder_id === 2), 3: notes.filter((n) => n.folder_id === 3) });
const jest = folders[1];

describe("resolveNoteLink", () => {
  it.each([
    { href: "no-commonjs.md", found: { kind: "note", noteId: 11, fragment: "" } },
    { href: "./no-commonjs.md", found: { kind: "note", noteId: 11, fragment: "" } },
    { href: "docs/API.md", found: { kind: "note", noteId: 12, fragment: "" } },
    { href: "./docs/./API.md#usage-notes", found: { kind: "note", noteId: 12, fragment: "usage-notes" } },
    { href: "../top.md", found: { kind: "note", noteId: 16, fragment: "" } },
    { href: "docs/../../jest/README.md?plain=1", found: { kind: "note", noteId: 10, fragment: "" } },
    { href: "docs/Getting%20started.md#%C3%BCber", found: { kind: "note", noteId: 13, fragment: "über" } },
    { href: "CHANGELOG.md", found: { kind: "note", noteId: 15, fragment: "" } },
    { href: "CHANGELOG.markdown", found: { kind: "note", noteId: 14, fragment: "" } },
    { href: "CHANGELOG.MD", found: { kind: "note", noteId: 14, fragment: "" } },
    { href: "api.md", found: { kind: "missing" } },
    { href: "docs/missing.md", found: { kind: "missing" } },
    { href: "../../../top.md", found: { kind: "missing" } },
    { href: "../../README.md", found: { kind: "missing" } },
    { href: "docs/", found: { kind: "missing" } },
    { href: "./docs", found: { kind: "missing" } },
    { href: "bad%E0%A4%A.md", found: { kind: "missing" } },
    // Not note files: left as they are.
    { href: "logo.png", found: null },
    { href: "#usage", found: null },
    { href: "https://example.org/x.md", found: null },
    { href: "mailto:a@b.c", found: null },
    { href: "/abs/x.md", found: null },
    { href: "", found: null },
  ])("$href from tooling/jest", ({ href, found }) => {
    expect(resolveNoteLink(href, jest, library)).toEqual(found);
  });

  it("resolves nothing from a note whose folder is unknown", () => {
    expect(resolveNoteLink("README.md", undefined, library)).toEqual({ kind: "missing" });
  });
});

describe("headings by their anchors", () => {
  it.each([
    ["Getting Started", "getting-started"],
    ["What's new in v2.0?", "whats-new-in-v20"],
    ["`useEffect()` & cleanup", "useeffect--cleanup"],
    ["Über uns", "über-uns"],
  ])("%s is #%s", (text, slug) => {
    expect(headingSlug(text)).toBe(slug);
  });

  it("numbers repeated headings in document order", () => {
    const box = document.createElement("div");
    box.innerHTML = "<h2>Usage</h2><p>x</p><h3>Usage</h3><h2>Other</h2>";
    expect(headingNamed(box, "usage-1")).toBe(box.querySelector("h3"));
    expect(headingNamed(box, "Usage")).toBe(box.querySelector("h2"));
    expect(headingNamed(box, "nothing")).toBeNull();
  });
});
