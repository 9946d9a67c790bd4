import { describe, expect, it } from "vitest";
import { harmlessNotes, hostileNotes } from "../../../ui/workspace/preview/note-corpus.fixture";
import { EditorPage } from "../support/pages/editor-page";
import { uiSession } from "../support/ui-session";
import { wholeAtOnce } from "../../../ui/workspace/preview/use-note-tree";

const session = uiSession();

// Every hostile note at once, each in its own block, followed by a marker
// that shows the whole note was drawn.
const hostileText = [...hostileNotes.map((note) => note.markdown), "END-OF-NOTE"].join("\n\n");
// The same after enough prose that the window draws the opening first and
// the hostile part only arrives with the whole note, parsed on a worker.
const longHostileText = [
  ...Array.from({ length: Math.ceil((2 * wholeAtOnce) / 50) }, (_, n) => `Harmless paragraph number ${n} of the padding.`),
  hostileText,
].join("\n\n");

describe("untrusted notes in the preview", () => {
  it.each([
    ["in a short note", "Hostile", hostileText],
    ["at the end of a long note", "Long hostile", longHostileText],
  ])("run nothing, reach nothing and leave the window as it was, %s", async (_, title, text) => {
    const editor = await session.page(EditorPage);
    await editor.open("/");
    const id = await editor.addNote("Corpus", title, text);
    await editor.reload();
    await editor.openNote("Corpus", title);
    const address = editor.page.url();
    await editor.showPreview();
    // A long note is drawn a few screens at a time: go to its end.
    await editor.page.locator("[data-testid=markdown-preview][aria-busy=false]").waitFor();
    for (let tries = 0; (await editor.preview.getByText("END-OF-NOTE").count()) === 0 && tries < 20; tries++) {
      await editor.preview.evaluate((box) => box.scrollTo(0, box.scrollHeight));
      await editor.page.waitForTimeout(100);
    }
    await editor.preview.getByText("END-OF-NOTE").waitFor();

    // Activate everything a user could: every link and summary. In a long
    // note, what scrolling to one takes out of the drawn part is skipped.
    for (const link of await editor.preview.locator("a, summary").elementHandles()) {
      if (await link.evaluate((element) => element.isConnected)) await link.click();
    }
    await editor.page.waitForTimeout(500);

    const state = await editor.page.evaluate(() => {
      const preview = document.querySelector("[data-testid=markdown-preview]")!;
      const header = document.querySelector("header")!.getBoundingClientRect();
      const atHeader = document.elementFromPoint(header.left + header.width / 2, header.top + header.height / 2);
      return {
        pwned: (window as any).__pwned,
        active: preview.querySelectorAll("script, style, iframe, frame, object, embed, meta, base, link, form, svg, math").length,
        headerOnTop: !!atHeader?.closest("header"),
        rootVisible: getComputedStyle(document.getElementById("root")!).visibility === "visible",
      };
    });
    expect(state).toEqual({ pwned: undefined, active: 0, headerOnTop: true, rootVisible: true });
    expect(editor.page.url()).toBe(address);
    expect(editor.page.frames()).toHaveLength(1);
    expect(editor.alerts).toEqual([]);
    expect(await editor.preview.getByText("END-OF-NOTE").isVisible()).toBe(true);
    // A script that reached the bridge would have emptied the note table.
    expect(await editor.storedContent(id)).toBe(text);
    // The open draft survived: the document was never reloaded.
    await editor.showEditor();
    await expect.poll(() => editor.sourceText()).toBe(text);
  });

  it("render the harmless HTML notes use", async () => {
    const editor = await session.page(EditorPage);
    // Remote images answer empty instead of reaching the network.
    await editor.page.route(/^https?:\/\/(?!127\.0\.0\.1)/, (route) => route.fulfill({ status: 200, contentType: "image/png", body: "" }));
    await editor.open("/");
    await editor.addNote("Corpus", "Harmless", harmlessNotes.map((note) => note.markdown).join("\n\n"));
    await editor.reload();
    await editor.openNote("Corpus", "Harmless");
    await editor.showPreview();
    for (const note of harmlessNotes) {
      const element = editor.preview.locator(note.selector).first();
      expect(await element.count(), note.name).toBe(1);
      if (note.text !== undefined) expect(await element.textContent(), note.name).toBe(note.text);
    }
  });

  it("show a note that is slow to parse as its source at once, keep the window answering, and end the parse within its budget", async () => {
    const editor = await session.page(EditorPage);
    await editor.open("/");
    const text = `${"*".repeat(10_000)}slow${"*".repeat(10_000)}`;
    await editor.addNote("Corpus", "Slow", text);
    await editor.reload();
    await editor.openNote("Corpus", "Slow");
    await editor.showPreview();
    const source = editor.preview.locator("pre[data-note-source]");
    await source.waitFor();
    expect(await source.textContent()).toBe(text);
    // The window answers while the worker parses.
    await editor.showEditor();
    await editor.showPreview();
    await editor.page.locator("[data-testid=markdown-preview][aria-busy=false]").waitFor({ timeout: 20_000 });
    expect(await editor.preview.textContent()).toContain("slow");
  }, 40_000);
});
