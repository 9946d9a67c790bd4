import { describe, expect, it } from "vitest";
import { EditorPage } from "../support/pages/editor-page";
import { uiSession } from "../support/ui-session";

const session = uiSession();

// A note long enough for the worker and the windowed preview: sections
// whose source and drawn heights differ (a long paragraph is a few source
// lines and many drawn ones, a code block the other way round).
const sections = 240;
const noteText = Array.from(
  { length: sections },
  (_, n) =>
    `## Section ${n}\n\n${"Words that wrap across the preview's width, again and again. ".repeat(n % 3 === 0 ? 6 : 1)}\n\n` +
    (n % 4 === 0 ? "```js\n" + `const section = ${n};\n`.repeat(8) + "```\n\n" : ""),
).join("");

// The section whose heading is the last at or above the top of each pane:
// in the source, from the editor's own view of its lines (it draws only
// those on screen); in the preview, from the drawn headings.
const sectionsInSight = `(() => {
  const view = document.querySelector("[data-source-editor] .cm-content").cmTile.root.view;
  const height = view.scrollDOM.getBoundingClientRect().top - view.documentTop;
  let line = view.state.doc.lineAt(view.lineBlockAtHeight(Math.max(0, height)).from).number;
  let source = -1;
  for (; line >= 1 && source < 0; line--) {
    const found = /^## Section (\\d+)/.exec(view.state.doc.line(line).text);
    if (found) source = Number(found[1]);
  }
  const box = document.querySelector("[data-testid=markdown-preview]");
  const top = box.getBoundingClientRect().top + 8;
  let preview = -1;
  for (const heading of box.querySelectorAll("h2")) {
    if (heading.getBoundingClientRect().top > top) break;
    preview = Number(/Section (\\d+)/.exec(heading.textContent)?.[1] ?? -1);
  }
  return { source, preview };
})()`;

describe("edit and preview side by side", () => {
  it("shows both panes on a wide window, follows the typing and the scrolling, and falls back to one pane when narrow", async () => {
    const editor = await session.page(EditorPage, { width: 1280, height: 800 });
    const inSight = () => editor.page.evaluate(sectionsInSight) as Promise<{ source: number; preview: number }>;
    await editor.open("/settings");
    const setting = editor.page.getByRole("switch", { name: "Show Edit and Preview Side by Side" });
    expect(await setting.isChecked()).toBe(false);
    await editor.page.locator("label", { has: setting }).click();
    expect(await editor.storage("sideBySide")).toBe("shown");

    await editor.open("/");
    const id = await editor.addNote("Side", "Long note", noteText);
    await editor.reload();
    await editor.openNote("Side", "Long note");
    const previewRegion = editor.page.getByRole("region", { name: "Preview" });
    await previewRegion.getByRole("heading", { name: "Section 0" }).waitFor();
    await editor.textArea.waitFor();
    expect(await editor.page.getByRole("button", { name: "Edit", exact: true }).isVisible()).toBe(false);
    const [sourceBox, previewBox] = await Promise.all([editor.textArea.boundingBox(), previewRegion.boundingBox()]);
    expect(sourceBox!.x + sourceBox!.width).toBeLessThanOrEqual(previewBox!.x + 1);

    // Typed text reaches the preview after a pause, through the worker.
    await editor.typeAtEnd("## Typed just now\n\nfresh *words*");
    await previewRegion.getByRole("heading", { name: "Typed just now" }).waitFor();
    expect(await previewRegion.locator("em").last().textContent()).toBe("words");
    // Both panes show the same section, past section `past`: polled, it
    // waits for a scroll to happen and for the other pane to follow.
    const inStep = (past: number) => async () => {
      const { source, preview } = await inSight();
      return source > past && Math.abs(source - preview) <= 1 ? "in step" : `source ${source}, preview ${preview}`;
    };
    // Typing at the end kept both panes at the end.
    await expect.poll(inStep(sections - 6)).toBe("in step");

    // The pane the user scrolls leads, the other follows to the same place.
    await editor.textArea.hover();
    await editor.page.mouse.wheel(0, -200_000);
    await expect.poll(() => editor.preview.evaluate((box) => box.scrollTop)).toBe(0);
    let past = 0;
    for (const delta of [9_000, 7_000]) {
      await editor.page.mouse.wheel(0, delta);
      await expect.poll(inStep(past)).toBe("in step");
      past = (await inSight()).source;
    }
    await previewRegion.hover();
    await editor.page.mouse.wheel(0, 12_000);
    await expect.poll(inStep(past)).toBe("in step");

    // By keyboard: out of the editor and into the preview, whose end brings
    // the source to its end.
    await editor.textArea.click();
    await editor.page.keyboard.press("Escape");
    await editor.page.keyboard.press("Tab");
    expect(await previewRegion.evaluate((region) => region === document.activeElement)).toBe(true);
    expect((await inSight()).source).toBeLessThan(sections - 6);
    await editor.page.keyboard.press("End");
    await expect.poll(inStep(sections - 6)).toBe("in step");

    // The draft is the editor's as always.
    await editor.pressSave();
    await expect.poll(() => editor.storedContent(id)).toBe(`${noteText}## Typed just now\n\nfresh *words*`);

    // Too narrow for two: the single pane and its switch, as without the setting.
    await editor.resize(1000, 800);
    await editor.page.getByRole("button", { name: "Preview", exact: true }).waitFor();
    expect(await previewRegion.count()).toBe(0);
    expect(await editor.textArea.isVisible()).toBe(true);
    await editor.resize(1280, 800);
    await previewRegion.waitFor();
  });
});
