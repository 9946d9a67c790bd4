import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { EditorPage } from "../support/pages/editor-page";
import { consentedPictures, remoteRoutesNote, startPictureServer, type PictureServer } from "../support/picture-server";
import { uiSession } from "../support/ui-session";

// The engine refuses what the document's policy does not allow (and an SVG
// filter from another origin on its own), and says so in the console:
// expected here, where the note asks for it on purpose.
const session = uiSession();
const policyRefusal = /Content Security Policy|Unsafe attempt to load URL/;

let server: PictureServer;
beforeAll(async () => {
  server = await startPictureServer();
});
afterAll(() => server?.stop());

describe("remote pictures", () => {
  it("reach no server, by any road a note can name them, until the user allows the note's pictures; then the host brings them in", async () => {
    const editor = await session.page(EditorPage, { expectedErrors: policyRefusal });
    const refusals: string[] = [];
    editor.page.on("console", (message) => {
      if (policyRefusal.test(message.text())) refusals.push(message.text());
    });
    await editor.open("/");
    await editor.addNote("Corpus", "Remote", remoteRoutesNote(server.origin));
    await editor.reload();
    await editor.openNote("Corpus", "Remote");
    await editor.showPreview();
    await editor.preview.getByText("END-OF-NOTE").waitFor();
    await editor.preview.getByText("g", { exact: true }).hover();
    await editor.page.waitForTimeout(1000);
    expect(server.requested()).toEqual([]);
    // The roads through CSS were tried and refused by the engine itself.
    expect(refusals.length).toBeGreaterThan(0);

    await editor.preview.getByRole("button", { name: "Load remote images" }).click();
    const plain = editor.preview.locator("img[alt=plain]");
    await expect.poll(() => plain.evaluate((image: HTMLImageElement) => image.complete && image.naturalWidth)).toBe(1);
    expect(await plain.getAttribute("src")).toMatch(/^blob:/);
    expect(await editor.preview.locator("img[alt=img]").getAttribute("src")).toMatch(/^blob:/);
    await editor.preview.getByText("g", { exact: true }).hover();
    await editor.page.waitForTimeout(1000);
    expect([...new Set(server.requested())].sort()).toEqual(consentedPictures);
    expect(await editor.preview.locator("[data-remote-images-bar]").count()).toBe(0);
  });

  // Drawn where the picture would be: a badge written with its size keeps
  // that size and shows as much of its text as fits.
  it("are drawn until then as their text, cut with an ellipsis when longer than the picture's box", async () => {
    const editor = await session.page(EditorPage);
    const before = server.requested().length;
    await editor.open("/");
    const alt = "build passing on every platform we ship for";
    await editor.addNote("Corpus", "Badge", `<img src="${server.origin}/badge.svg" alt="${alt}" width="60" height="20"> ![coverage 97%](${server.origin}/coverage.svg)`);
    await editor.reload();
    await editor.openNote("Corpus", "Badge");
    await editor.showPreview();
    const badge = editor.preview.getByRole("img", { name: alt });
    await badge.waitFor();
    const drawn = await badge.evaluate((element: HTMLElement) => {
      const style = getComputedStyle(element);
      const box = element.getBoundingClientRect();
      return {
        width: Math.round(box.width),
        fitsOneLine: box.height <= 22,
        cut: element.scrollWidth > element.clientWidth,
        ellipsis: style.textOverflow,
        text: element.textContent,
        title: element.title,
      };
    });
    expect(drawn).toEqual({ width: 60, fitsOneLine: true, cut: true, ellipsis: "ellipsis", text: alt, title: alt });
    // One without a size shows its whole text.
    const short = editor.preview.getByRole("img", { name: "coverage 97%" });
    expect(await short.evaluate((element: HTMLElement) => element.scrollWidth <= element.clientWidth)).toBe(true);
    expect(server.requested().slice(before)).toEqual([]);
  });
});
