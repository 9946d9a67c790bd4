import { describe, expect, it } from "vitest";
import { EditorPage } from "../support/pages/editor-page";
import { uiSession } from "../support/ui-session";

const session = uiSession();

describe("front matter as properties", () => {
  it("shows a table in the preview and saves the note's text byte for byte", async () => {
    const editor = await session.page(EditorPage);
    await editor.open("/");
    await editor.page.evaluate(() => localStorage.setItem("frontMatterProperties", "shown"));
    const text = '---\ntitle: "Deploying"\ntags:\n  - ops\t \n...\n# Steps\n';
    const id = await editor.addNote("Front", "Deploy", text);
    await editor.reload();
    await editor.openNote("Front", "Deploy");
    await editor.showPreview();
    const table = editor.preview.getByRole("table", { name: "Front matter properties" });
    expect(await table.getByRole("row").allInnerTexts()).toEqual(["title\tDeploying", "tags\t- ops"]);
    expect(await editor.preview.getByRole("heading").allInnerTexts()).toEqual(["Steps"]);

    await editor.showEditor();
    await editor.typeAtEnd("x");
    await expect.poll(() => editor.sourceText()).toBe(`${text}x`);
    await editor.pressSave();
    await expect.poll(() => editor.storedContent(id)).toBe(`${text}x`);
  });
});
