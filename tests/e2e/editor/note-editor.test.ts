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
    await expect.poll(() => editor.sourceText()).toBe("first line\nsecond line");
  });

  it("updates the counts while typing", async () => {
    const { editor } = await openEditor("");
    expect(await editor.headerWordCount()).toBe("0 words");
    // The counts follow each key stroke once its frame is painted.
    await editor.typeAtEnd("one two");
    await expect.poll(() => editor.headerWordCount()).toBe("2 words");
    await editor.typeAtEnd(" three");
    await expect.poll(() => editor.headerWordCount()).toBe("3 words");
    await expect.poll(() => editor.statusText()).toContain("13 characters");
  });

  it("types over a selection, takes an input method's text once, and undoes and redoes the typing", async () => {
    const { editor } = await openEditor("alpha beta");
    const page = editor.page;
    await editor.textArea.click();
    // "beta" selected, then typed over.
    await page.keyboard.press("Control+End");
    for (let i = 0; i < 4; i++) await page.keyboard.press("Shift+ArrowLeft");
    await page.keyboard.type("gamma");
    await expect.poll(() => editor.sourceText()).toBe("alpha gamma");
    // A composition (an input method, a dead key) is committed once, as composed.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Input.imeSetComposition", { text: "e", selectionStart: 1, selectionEnd: 1 });
    await cdp.send("Input.imeSetComposition", { text: "é", selectionStart: 1, selectionEnd: 1 });
    await cdp.send("Input.insertText", { text: "é" });
    await page.keyboard.type("!");
    await expect.poll(() => editor.sourceText()).toBe("alpha gammaé!");
    await page.keyboard.press("Control+z");
    await page.keyboard.press("Control+z");
    await expect.poll(() => editor.sourceText()).toBe("alpha beta");
    await page.keyboard.press("Control+Shift+z");
    await expect.poll(() => editor.sourceText()).not.toBe("alpha beta");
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

  it("draws a long note a few screens at a time, coloured as it comes near, with links into it working", async () => {
    const blocks = Array.from(
      { length: 60 },
      (_, n) => `## Part ${n}\n\n${"Words to fill the part. ".repeat(40)}\n\n\`\`\`js\nconst part = ${n};\n\`\`\`\n`,
    );
    const { editor } = await openEditor(`See the note[^end].\n\n${blocks.join("\n")}\nThe end.\n\n[^end]: Far below.\n`);
    const warnings: string[] = [];
    editor.page.on("console", (message) => {
      if (message.type() === "warning") warnings.push(message.text());
    });
    await editor.showPreview();
    await editor.preview.locator(".token").first().waitFor();
    await editor.page.locator("[data-testid=markdown-preview][aria-busy=false]").waitFor();
    const drawnBlocks = () => editor.preview.locator("pre > div > code").count();
    expect(await drawnBlocks()).toBeGreaterThan(0);
    expect(await drawnBlocks()).toBeLessThan(30);

    // The footnote link draws its far target and goes there.
    await editor.preview.locator("sup a").click();
    const note = editor.preview.locator("[id='user-content-fn-end']");
    await note.waitFor();
    await expect.poll(() => note.evaluate((item) => item.getBoundingClientRect().top)).toBeLessThan(900);
    expect(await editor.preview.textContent()).toContain("Far below.");
    expect(await editor.preview.textContent()).not.toContain("See the note");

    // Scrolling up from there, into parts never drawn, never makes what is
    // on screen jump, although their guessed heights are corrected.
    const jumps = await editor.preview.evaluate(async (box) => {
      const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      const found: number[] = [];
      for (let step = 0; step < 120; step++) {
        const { left, top, width } = box.getBoundingClientRect();
        // Something drawn near the top, not the gaps between blocks.
        let probe = box;
        for (let y = 60; probe === box && y < 400; y += 20) probe = document.elementFromPoint(left + width / 2, top + y) as HTMLElement;
        const before = probe.getBoundingClientRect().top;
        const scrolled = box.scrollTop;
        box.scrollBy(0, -150);
        await frame();
        // What is on screen moves down by what was scrolled, whatever the
        // drawn part above it turned out to measure.
        const asked = Math.min(150, scrolled);
        if (probe.isConnected && Math.abs(probe.getBoundingClientRect().top - (before + asked)) > 1) found.push(step);
      }
      return found;
    });
    expect(jumps).toEqual([]);

    // Scrolling back to the top draws the opening again, in place.
    await editor.preview.evaluate((box) => box.scrollTo(0, 0));
    await editor.preview.getByText("See the note").waitFor();
    expect(await drawnBlocks()).toBeLessThan(30);
    const part = (n: number) => editor.preview.locator("pre > div > code").filter({ hasText: `const part = ${n};` });
    expect(await part(0).locator(".token").count()).toBeGreaterThan(0);

    // Scrolled down step by step, every part is drawn and coloured on its way.
    for (let n = 0; n < 60; n += 10) {
      while ((await part(n).count()) === 0) await editor.preview.evaluate((box) => box.scrollBy(0, box.clientHeight / 2));
      await part(n).scrollIntoViewIfNeeded();
      await expect.poll(() => part(n).locator(".token").count()).toBeGreaterThan(0);
    }
    const workerFetched = await editor.page.evaluate(() =>
      performance.getEntriesByType("resource").some((entry) => entry.name.includes("note-tree.worker")),
    );
    expect(workerFetched).toBe(true);
    expect(warnings).toEqual([]);
  });

  it("says that a long note is still being drawn, reserves its room, and ends with its last block", async () => {
    const versions = Array.from(
      { length: 300 },
      (_, n) => `## [1.${n}.0](https://example.com/compare/v1.${n}.0) (2024-01-01)\n\n### Bug Fixes\n\n${"* **core:** handle `null` in [parse()](https://example.com/x)\n".repeat(3)}`,
    );
    const { editor } = await openEditor(`# Changelog\n\n${versions.join("\n")}\nThe *last* block.\n`);
    // Every status the preview shows on its way, with the room the
    // scroller holds meanwhile.
    await editor.page.evaluate(() => {
      const seen: { text: string; room: number }[] = [];
      (window as unknown as { seen: typeof seen }).seen = seen;
      new MutationObserver(() => {
        const preview = document.querySelector("[data-testid=markdown-preview]");
        const status = preview?.querySelector("[role=status]");
        if (preview && status) seen.push({ text: status.textContent ?? "", room: preview.scrollHeight });
      }).observe(document.body, { childList: true, subtree: true });
    });
    await editor.showPreview();
    await editor.page.locator("[data-testid=markdown-preview][aria-busy=false]").waitFor();
    const seen = await editor.page.evaluate(() => (window as unknown as { seen: { text: string; room: number }[] }).seen);
    expect(seen.map(({ text }) => text)).toContain("Rendering the rest of the note…");
    const wholeRoom = await editor.preview.evaluate((box) => box.scrollHeight);
    // The opening alone is a few screens; the reserved room stands for the note.
    expect(Math.max(...seen.map(({ room }) => room))).toBeGreaterThan(wholeRoom / 3);
    expect(await editor.preview.getByRole("status").count()).toBe(0);

    const last = editor.preview.getByText("The last block.", { exact: false });
    for (let tries = 0; (await last.count()) === 0 && tries < 40; tries++) {
      await editor.preview.evaluate((box) => box.scrollTo(0, box.scrollHeight));
      await editor.page.waitForTimeout(100);
    }
    expect(await last.evaluate((block) => [block.tagName, block.innerHTML.replace(/ class="[^"]*"/g, "")])).toEqual([
      "P",
      "The <em>last</em> block.",
    ]);
    expect(await editor.preview.evaluate((box) => Math.abs(box.scrollTop + box.clientHeight - box.scrollHeight) < 2)).toBe(true);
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
