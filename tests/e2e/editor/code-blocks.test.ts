import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { lowContrast } from "../support/axe";
import { EditorPage } from "../support/pages/editor-page";
import { uiSession } from "../support/ui-session";
import { syntaxThemes } from "../../../ui/workspace/preview/syntax-themes";

const session = uiSession();

let notes = 0;

async function openPreview(content: string, appearance = "light") {
  const title = `Blocks ${++notes}`;
  const editor = await session.page(EditorPage);
  await editor.open("/");
  await editor.page.evaluate((value) => localStorage.setItem("theme", value), appearance);
  await editor.addNote("Work", title, content);
  await editor.reload();
  await editor.openNote("Work", title);
  await editor.showPreview();
  return editor;
}

// One block with a language and spaces at the ends of its lines, one
// without a language and with a tab.
const blocks = [
  { fenced: "```python\ndef total(items):   \n    return sum(items)  \n```", text: "def total(items):   \n    return sum(items)  ", language: "python" },
  { fenced: "```\nplain line  \n\tindented\n```", text: "plain line  \n\tindented", language: null },
];
const twoBlocks = ["Two blocks to copy.", ...blocks.map((block) => block.fenced)].join("\n\n");

const focusedButtonName = (editor: EditorPage) => editor.page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? "");

describe("code blocks in the preview", () => {
  it.each(["light", "dark"])("in the %s appearance are labelled and copied exactly from the keyboard", async (appearance) => {
    const editor = await openPreview(twoBlocks, appearance);
    await editor.page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: editor.origin });
    await editor.waitForHighlighting(1);
    const frames = editor.preview.locator("pre");
    const labels = await frames.evaluateAll((pres) => pres.map((pre) => pre.querySelector("[title='Code language']")?.textContent ?? null));
    expect(labels).toEqual(blocks.map((block) => block.language));
    expect(await lowContrast(editor.page, "[data-testid=markdown-preview] pre > span")).toEqual([]);

    for (const [index, block] of blocks.entries()) {
      for (let presses = 0; presses < 20 && (await focusedButtonName(editor)) !== "Copy code"; presses++) {
        await editor.page.keyboard.press("Tab");
      }
      const button = frames.nth(index).getByRole("button", { name: "Copy code" });
      expect(await button.evaluate((element) => element === document.activeElement)).toBe(true);
      await editor.page.keyboard.press("Enter");
      await frames.nth(index).getByRole("status").getByText("Copied").waitFor();
      expect(await editor.page.evaluate(() => navigator.clipboard.readText())).toBe(block.text);
      if (index === 0) await editor.page.screenshot({ path: join(tmpdir(), `code-blocks-${appearance}.png`) });
      // The next Tab goes on from the button that was pressed.
      await editor.page.keyboard.press("Tab");
    }
  });

  it("draws code at one size in every theme", async () => {
    const editor = await openPreview(twoBlocks);
    const sizes: string[] = [];
    for (const theme of syntaxThemes) {
      await editor.chooseTheme(theme.display);
      await editor.waitForHighlighting(1);
      const drawn = await editor.preview.evaluate((preview) =>
        [...preview.querySelectorAll("pre code, pre code .token")].map((element) => {
          const style = getComputedStyle(element);
          return `${style.fontSize}/${style.lineHeight}`;
        }),
      );
      sizes.push(...[...new Set(drawn)].map((size) => `${theme.name} ${size}`));
    }
    expect(sizes).toEqual(syntaxThemes.map((theme) => `${theme.name} 13px/20px`));
  });

  it("draws inline code without backticks, in text, headings, tables and links", async () => {
    const editor = await openPreview("Run `npm ci` first.\n\n## The `build` step\n\n| a |\n|---|\n| `cell` |\n\n[`linked`](https://example.com)");
    await editor.preview.locator("a code").waitFor();
    const marks = await editor.preview.evaluate((preview) =>
      [...preview.querySelectorAll("code")].map((code) =>
        [getComputedStyle(code, "::before").content, getComputedStyle(code, "::after").content].join(" "),
      ),
    );
    expect(marks).toEqual(["none none", "none none", "none none", "none none"]);
  });

  it("draws the toolbar of a block far down before it is coloured, and colouring moves nothing", async () => {
    const paragraphs = Array.from({ length: 120 }, (_, n) => `Paragraph ${n}.`);
    const editor = await openPreview([...paragraphs, "```js\nconst far = 1;\n```"].join("\n\n"));
    const frame = editor.preview.locator("pre");
    const box = () => frame.evaluate((pre) => [pre.getBoundingClientRect().height, pre.querySelector("code")!.getBoundingClientRect().height]);
    await frame.getByRole("button", { name: "Copy code" }).waitFor();
    expect(await frame.getByTitle("Code language").textContent()).toBe("js");
    expect(await frame.locator(".token").count()).toBe(0);
    const uncoloured = await box();
    await frame.scrollIntoViewIfNeeded();
    await frame.locator(".token").first().waitFor();
    expect(await box()).toEqual(uncoloured);
  });
});
