import { describe, expect, it } from "vitest";
import { lowContrast } from "../support/axe";
import { EditorPage } from "../support/pages/editor-page";
import { drawnColours, publishedColours } from "../support/syntax-colours";
import { uiSession } from "../support/ui-session";
import { syntaxThemes } from "../../../ui/workspace/preview/syntax-themes";

const session = uiSession();

// Notes stay in the database between the tests of this file: each test
// opens a note of its own.
let notes = 0;

async function openEditor(content: string) {
  const title = `Draft ${++notes}`;
  const editor = await session.page(EditorPage);
  await editor.open("/");
  const id = await editor.addNote("Work", title, content);
  await editor.reload();
  await editor.openNote("Work", title);
  return { editor, id, title };
}

describe("note editor", () => {
  it("saves with Ctrl+S and finds the saved text after a reload", async () => {
    const { editor, id, title } = await openEditor("first line");
    expect(await editor.saveButton.isDisabled()).toBe(true);
    await editor.typeAtEnd("\nsecond line");
    expect(await editor.saveButton.isEnabled()).toBe(true);
    await editor.pressSave();
    await expect.poll(() => editor.storedContent(id)).toBe("first line\nsecond line");
    expect(await editor.saveButton.isDisabled()).toBe(true);
    await editor.reload();
    await editor.openNote("Work", title);
    expect(await editor.textArea.inputValue()).toBe("first line\nsecond line");
  });

  it("updates the counts while typing", async () => {
    const { editor } = await openEditor("");
    expect(await editor.headerWordCount()).toBe("0 words");
    await editor.typeAtEnd("one two");
    expect(await editor.headerWordCount()).toBe("2 words");
    await editor.typeAtEnd(" three");
    expect(await editor.headerWordCount()).toBe("3 words");
    expect(await editor.statusText()).toContain("13 characters");
  });

  it("previews the draft with highlighted code in the chosen theme, kept after a reload", async () => {
    const { editor, title } = await openEditor("# Title\n\n```python\ndef f():\n    return 1\n```\n");
    await editor.typeAtEnd("\nUnsaved *words*");
    await editor.showPreview();
    await editor.waitForHighlighting(1);
    expect(await editor.preview.locator("h1").textContent()).toBe("Title");
    expect(await editor.preview.locator("em").textContent()).toBe("words");
    const background = () => editor.preview.locator("pre > div").evaluate((block) => getComputedStyle(block).backgroundColor);
    const nord = await background();
    await editor.chooseTheme("VS");
    expect(await background()).not.toBe(nord);
    expect(await editor.storage("syntaxTheme")).toBe("vs");

    await editor.reload();
    await editor.openNote("Work", title);
    await editor.showPreview();
    await editor.waitForHighlighting(1);
    expect(await editor.storage("syntaxTheme")).toBe("vs");
    expect(await background()).not.toBe(nord);
  });

  it("draws a long note's first screen at once and colours far blocks when they come near", async () => {
    const blocks = Array.from(
      { length: 60 },
      (_, n) => `## Part ${n}\n\n${"Words to fill the part. ".repeat(40)}\n\n\`\`\`js\nconst part = ${n};\n\`\`\`\n`,
    );
    const { editor } = await openEditor(`${blocks.join("\n")}\nThe end.\n`);
    const warnings: string[] = [];
    editor.page.on("console", (message) => {
      if (message.type() === "warning") warnings.push(message.text());
    });
    await editor.showPreview();
    await editor.preview.locator(".token").first().waitFor();
    await expect.poll(() => editor.preview.locator("pre > div > code").count()).toBe(60);
    expect(await editor.preview.textContent()).toContain("The end.");
    const tokens = (n: number) => editor.preview.locator("pre > div > code").nth(n).locator(".token").count();
    expect(await tokens(0)).toBeGreaterThan(0);
    expect(await tokens(59)).toBe(0);
    await editor.preview.locator("pre").nth(59).scrollIntoViewIfNeeded();
    await expect.poll(() => tokens(59)).toBeGreaterThan(0);
    const workerFetched = await editor.page.evaluate(() =>
      performance.getEntriesByType("resource").some((entry) => entry.name.includes("note-tree.worker")),
    );
    expect(workerFetched).toBe(true);
    expect(warnings).toEqual([]);
  });

  it("inverts the document colours with the dark appearance", async () => {
    const { editor, title } = await openEditor("plain body text");
    await editor.showPreview();
    const bodyColour = () => editor.preview.evaluate((box) => getComputedStyle(box).color);
    const light = await bodyColour();
    await editor.page.evaluate(() => localStorage.setItem("theme", "dark"));
    await editor.reload();
    await editor.openNote("Work", title);
    await editor.showPreview();
    expect(await bodyColour()).not.toBe(light);
  });

  it("draws every theme with its published colours in both appearances", async () => {
    const { editor, title } = await openEditor("```python\ndef total(items):\n    return sum(items)\n```\n");
    const bodies: string[] = [];
    for (const appearance of ["light", "dark"]) {
      await editor.page.evaluate((value) => localStorage.setItem("theme", value), appearance);
      await editor.reload();
      await editor.openNote("Work", title);
      await editor.showPreview();
      for (const theme of syntaxThemes) {
        await editor.chooseTheme(theme.display);
        await editor.preview.locator(".token").first().waitFor();
        // Polled: the new colours are drawn with the next render.
        const drawn = () => editor.page.evaluate(drawnColours, publishedColours(theme.name));
        await expect
          .poll(async () => {
            const { block, keyword, expectedBlock, expectedKeyword } = await drawn();
            return [theme.name, block === expectedBlock ? "block" : block, keyword === expectedKeyword ? "keyword" : keyword];
          })
          .toEqual([theme.name, "block", "keyword"]);
        bodies.push((await drawn()).body);
      }
    }
    expect(bodies[0]).not.toBe(bodies.at(-1));
  });

  it("keeps a block without a language readable in both appearances", async () => {
    const { editor, title } = await openEditor("```\nplain block\n```\n");
    for (const appearance of ["light", "dark"]) {
      await editor.page.evaluate((value) => localStorage.setItem("theme", value), appearance);
      await editor.reload();
      await editor.openNote("Work", title);
      await editor.showPreview();
      expect([appearance, await lowContrast(editor.page, "[data-testid=markdown-preview] pre")]).toEqual([appearance, []]);
    }
  });
});
