import { describe, expect, it } from "vitest";
import { EditorPage } from "../support/pages/editor-page";
import { uiSession } from "../support/ui-session";

const session = uiSession();

const longTitle = "A rather long note title about shell scripts and their quoting rules";
const manyWords = "word ".repeat(123_456);

// The header's controls at the window widths users have, in every language,
// with a draft unsaved (all of them shown): all inside the window, none over
// another, and the title still readable.
describe("the editor header", () => {
  it.each([600, 800, 1280].flatMap((width) => ["en-US", "fr-FR", "de-DE"].map((locale) => ({ width, locale }))))(
    "fits at $width px in $locale",
    async ({ width, locale }) => {
      const editor = await session.page(EditorPage, { width, height: 700, locale });
      await editor.open("/");
      const folder = `Layout ${width} ${locale}`;
      await editor.addNote(folder, longTitle, manyWords);
      await editor.reload();
      const narrow = width < 768;
      const panelToggle = editor.page.locator("button[aria-label]:not([aria-controls])").filter({ has: editor.page.locator("svg") }).first();
      if (narrow) await panelToggle.click();
      const folderRow = editor.page.locator(`[title="${folder}"]`);
      await folderRow.getByRole("button").first().click();
      await folderRow.locator("..").getByRole("button", { name: longTitle, exact: true }).click();
      await editor.page.locator("header h1").filter({ hasText: longTitle }).waitFor();
      if (narrow) await panelToggle.click();
      // Unsaved: Discard joins the controls, in space kept for it, so the
      // note's text does not move down under the typing.
      const textTop = () => editor.page.locator(".cm-scroller").evaluate((element) => element.getBoundingClientRect().top);
      const topBefore = await textTop();
      await editor.typeAtEnd("!");
      await editor.page.locator("main header").getByRole("button", { name: /^(Discard changes|Annuler les modifications|Änderungen verwerfen)$/ }).waitFor();
      await editor.page.waitForTimeout(350);
      expect(await textTop()).toBe(topBefore);

      const boxes = await editor.page.locator("main header").evaluate((header) =>
        [...header.querySelectorAll("button, h1, span.text-sm")].map((element) => {
          const box = element.getBoundingClientRect();
          return { what: element.textContent || element.getAttribute("aria-label"), left: box.left, right: box.right, top: box.top, bottom: box.bottom };
        }),
      );
      const outside = boxes.filter((box) => box.left < 0 || box.right > width);
      expect(outside).toEqual([]);
      const title = boxes.find((box) => box.what === longTitle)!;
      expect(title.right - title.left).toBeGreaterThan(60);
      const overlapping = boxes.flatMap((a, i) =>
        boxes
          .slice(i + 1)
          .filter((b) => a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1)
          .map((b) => `${a.what} / ${b.what}`),
      );
      expect(overlapping).toEqual([]);
    },
  );
});

// The find bar once took three rows at 800 px: finding now takes one and
// replacing the next, with the number of matches beside the field.
describe("the find bar", () => {
  it.each(["en-US", "fr-FR", "de-DE"])("takes two rows at 800 px in %s and counts the matches", async (locale) => {
    const editor = await session.page(EditorPage, { width: 800, height: 700, locale });
    await editor.open("/");
    const folder = `Find ${locale}`;
    await editor.addNote(folder, "Sums", "sum one\nsum two\nsum three\n");
    await editor.reload();
    await editor.openNote(folder, "Sums");
    await editor.textArea.click();
    await editor.page.keyboard.press("Control+f");
    const bar = editor.page.locator(".cm-panel.cm-search");
    await bar.locator("input[name=search]").pressSequentially("sum");
    await bar.locator("input[name=search]").press("Enter");
    await expect.poll(() => bar.locator("[role=status]").textContent()).toMatch(/^1 \D+ 3$/);
    // Controls whose middles lie within 10 px of each other share a row.
    const rows = await bar.evaluate((panel) => {
      const middles = [...panel.querySelectorAll("input, button")]
        .map((control) => control.getBoundingClientRect())
        .map((box) => (box.top + box.bottom) / 2)
        .sort((a, b) => a - b);
      return middles.filter((middle, index) => index === 0 || middle - middles[index - 1] > 10).length;
    });
    expect(rows).toBeLessThanOrEqual(2);
  });
});

