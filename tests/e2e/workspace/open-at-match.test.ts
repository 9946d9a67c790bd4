import { describe, expect, it } from "vitest";
import { wholeAtOnce } from "../../../ui/workspace/preview/use-note-tree";
import { EditorPage } from "../support/pages/editor-page";
import { WorkspacePage } from "../support/pages/workspace-page";
import { uiSession } from "../support/ui-session";

const session = uiSession();

const padding = (count: number) => Array.from({ length: count }, (_, n) => `Harmless paragraph number ${n} of the padding.`).join("\n\n");
// A match a few screens down (in a note with Windows line ends, which the
// source editor counts as one position each), and one at the end of a note
// long enough that the preview draws it a few screens at a time.
const shortNote = `# Top\n\n${padding(60)}\n\nThe NeedleWord sits here, and needleword again.\n\n${padding(10)}`.replaceAll("\n", "\r\n");
const longNote = `${padding(Math.ceil((2 * wholeAtOnce) / 45))}\n\nAt last the haystack-marker.\n\n${padding(5)}`;

// What the source editor selected and marked, and whether the mark is in
// sight in its scroller.
function sourceFound(page: WorkspacePage["page"]) {
  return page.evaluate(() => {
    const content = document.querySelector("[data-source-editor] .cm-content") as any;
    const view = content?.cmTile?.root?.view;
    const mark = document.querySelector("[data-source-editor] .lumra-found");
    const scroller = document.querySelector("[data-source-editor] .cm-scroller");
    if (!view || !mark || !scroller) return null;
    const { from, to } = view.state.selection.main;
    const box = mark.getBoundingClientRect();
    const frame = scroller.getBoundingClientRect();
    return { selected: view.state.sliceDoc(from, to), marked: mark.textContent, inSight: box.top >= frame.top && box.bottom <= frame.bottom };
  });
}

// The text the preview marks, and whether it is in sight.
function previewFound(page: WorkspacePage["page"]) {
  return page.evaluate(() => {
    const highlight = (CSS as any).highlights?.get("lumra-found");
    const range = highlight ? ([...highlight][0] as Range) : null;
    const scroller = document.querySelector("[data-testid=markdown-preview]");
    if (!range || !scroller || !range.startContainer.isConnected) return null;
    const box = range.getBoundingClientRect();
    const frame = scroller.getBoundingClientRect();
    return { marked: range.toString(), inSight: box.top >= frame.top && box.bottom <= frame.bottom, scrolled: scroller.scrollTop > 0 };
  });
}

describe("opening a search result", () => {
  it("opens the note at the first match, selected in the source and marked in the preview, a long note's too", async () => {
    const editor = await session.page(EditorPage);
    await editor.open("/");
    await editor.addNote("Found", "Short match", shortNote);
    await editor.addNote("Found", "Long match", longNote);
    const home = new WorkspacePage(editor.page, session.devhost.origin);
    await home.reloadHome();

    await home.search("needleword");
    await home.searchField.press("Enter");
    await expect.poll(() => sourceFound(home.page)).toEqual({ selected: "NeedleWord", marked: "NeedleWord", inSight: true });
    await editor.showPreview();
    await expect.poll(() => previewFound(home.page)).toEqual({ marked: "NeedleWord", inSight: true, scrolled: true });

    // Opened in the preview, the long note draws its match's part first.
    await home.search("haystack-marker");
    await home.searchField.press("Enter");
    await expect.poll(() => home.editorHeading()).toBe("Long match");
    // The whole note comes from a worker, in seconds on a busy machine.
    await expect.poll(() => previewFound(home.page), { timeout: 30_000 }).toEqual({ marked: "haystack-marker", inSight: true, scrolled: true });
    // The source editor, made while hidden, goes there once shown.
    await editor.showEditor();
    await expect.poll(() => sourceFound(home.page)).toEqual({ selected: "haystack-marker", marked: "haystack-marker", inSight: true });

    // Opened from the folder list, a note opens at its top.
    await home.searchField.press("Escape");
    await editor.showPreview();
    await home.expandFolder("Found");
    await home.selectNote("Short match");
    await expect.poll(() => home.editorHeading()).toBe("Short match");
    await editor.preview.getByRole("heading", { name: "Top" }).waitFor();
    expect(await editor.preview.evaluate((box) => box.scrollTop)).toBe(0);
  });
});
