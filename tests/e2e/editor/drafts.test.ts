import { describe, expect, it } from "vitest";
import { EditorPage } from "../support/pages/editor-page";
import { uiSession } from "../support/ui-session";

const session = uiSession();

let notes = 0;

async function openEditor(content: string, others: string[] = []) {
  const title = `Typed ${++notes}`;
  const editor = await session.page(EditorPage);
  await editor.open("/");
  const id = await editor.addNote("Drafts", title, content);
  for (const other of others) await editor.addNote("Drafts", other, `# ${other}`);
  await editor.reload();
  await editor.openNote("Drafts", title);
  return { editor, id, title };
}

describe("the source editor", () => {
  it("keeps typed text per note through a note switch, a visit to settings and a reload; Discard gives the saved text back", async () => {
    const { editor, id, title } = await openEditor("saved", ["Elsewhere"]);
    await editor.typeAtEnd(" and typed");
    // Straight on to another note: the draft is written at once, not after its delay.
    await editor.page.getByRole("button", { name: "Elsewhere", exact: true }).click();
    await expect.poll(() => editor.storedDraft(id)).toBe("saved and typed");
    expect(await editor.draftMark(title).isVisible()).toBe(true);

    await editor.openNote("Drafts", title);
    await expect.poll(() => editor.sourceText()).toBe("saved and typed");
    expect(await editor.saveButton.isEnabled()).toBe(true);

    await editor.typeAtEnd(", more");
    await editor.goTo("Settings");
    await editor.goTo("Home");
    await editor.openNote("Drafts", title);
    await expect.poll(() => editor.sourceText()).toBe("saved and typed, more");

    await editor.reload();
    expect(await editor.draftMark(title).count()).toBe(0); // its folder is collapsed
    await editor.openNote("Drafts", title);
    await expect.poll(() => editor.sourceText()).toBe("saved and typed, more");
    expect(await editor.draftMark(title).isVisible()).toBe(true);
    expect(await editor.storedContent(id)).toBe("saved");

    await editor.page.getByRole("button", { name: "Discard changes" }).click();
    await expect.poll(() => editor.sourceText()).toBe("saved");
    expect(await editor.saveButton.isDisabled()).toBe(true);
    await expect.poll(() => editor.storedDraft(id)).toBeNull();
    expect(await editor.draftMark(title).count()).toBe(0);
  });

  it("saves a draft with Ctrl+S, which drops it", async () => {
    const { editor, id, title } = await openEditor("start");
    await editor.typeAtEnd(" typed");
    await expect.poll(() => editor.storedDraft(id), { timeout: 5000 }).toBe("start typed");
    await editor.pressSave();
    await expect.poll(() => editor.storedContent(id)).toBe("start typed");
    await expect.poll(() => editor.storedDraft(id)).toBeNull();
    expect(await editor.draftMark(title).count()).toBe(0);
  });

  // The editor reads a typed character only once its frame is painted; what
  // comes straight after it, in the same frame, must still see it.
  it.each([
    ["Ctrl+S", "content"],
    ["a press on another note", "draft"],
  ] as const)("keeps a key stroke that %s follows at once", async (next, kept) => {
    const neighbour = `After ${next}`;
    const { editor, id } = await openEditor("start", [neighbour]);
    await editor.typeAtEnd("ab");
    await expect.poll(() => editor.storedDraft(id), { timeout: 5000 }).toBe("startab");
    const row = await editor.page.getByRole("button", { name: neighbour, exact: true }).boundingBox();
    const cdp = await editor.page.context().newCDPSession(editor.page);
    const sent = [
      cdp.send("Input.dispatchKeyEvent", { type: "keyDown", key: "c", code: "KeyC", text: "c", windowsVirtualKeyCode: 67 }),
      cdp.send("Input.dispatchKeyEvent", { type: "keyUp", key: "c", code: "KeyC", windowsVirtualKeyCode: 67 }),
    ];
    if (next === "Ctrl+S") {
      const ctrlS = { key: "s", code: "KeyS", windowsVirtualKeyCode: 83, modifiers: 2 };
      sent.push(cdp.send("Input.dispatchKeyEvent", { type: "rawKeyDown", ...ctrlS }), cdp.send("Input.dispatchKeyEvent", { type: "keyUp", ...ctrlS }));
    } else {
      const at = { x: row!.x + row!.width / 2, y: row!.y + row!.height / 2, button: "left" as const, clickCount: 1 };
      sent.push(cdp.send("Input.dispatchMouseEvent", { type: "mousePressed", ...at }), cdp.send("Input.dispatchMouseEvent", { type: "mouseReleased", ...at }));
    }
    await Promise.all(sent);
    await expect.poll(() => (kept === "content" ? editor.storedContent(id) : editor.storedDraft(id))).toBe("startabc");
  });

  it("indents with Tab, finds with Ctrl+F, and colours Markdown and fenced code", async () => {
    const { editor, id } = await openEditor("# Title\n\n```python\ndef total(items):\nreturn sum(items)\n```\n");
    const page = editor.page;
    // Onto the line "return ...", then Tab.
    await editor.textArea.click();
    await page.keyboard.press("Control+End");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Home");
    await page.keyboard.press("Tab");
    await expect.poll(() => editor.sourceText()).toContain("\n    return sum(items)\n");
    expect(await editor.textArea.evaluate((element) => element.contains(document.activeElement))).toBe(true);
    await page.keyboard.press("Shift+Tab");
    await expect.poll(() => editor.sourceText()).toContain("\nreturn sum(items)\n");
    // Escape, then Tab moves the focus on instead.
    await page.keyboard.press("Escape");
    await page.keyboard.press("Tab");
    expect(await editor.textArea.evaluate((element) => element.contains(document.activeElement))).toBe(false);

    await editor.textArea.click();
    await page.keyboard.press("Control+f");
    const find = page.getByRole("textbox", { name: "Find" });
    await find.waitFor();
    await find.pressSequentially("sum");
    await page.keyboard.press("Enter");
    await expect.poll(() => page.locator(".cm-searchMatch-selected").allTextContents()).toEqual(["sum"]);
    await page.keyboard.press("Escape");
    expect(await find.count()).toBe(0);

    // The heading and the Python keyword are drawn in colours of their own:
    // the colour of the element right around the text, which is what shows.
    const colourOf = (text: string) =>
      page.evaluate((wanted) => {
        const walker = document.createTreeWalker(document.querySelector(".cm-content")!, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          if (node.textContent === wanted) return getComputedStyle(node.parentElement!).color;
        }
        return null;
      }, text);
    const plain = await editor.textArea.evaluate((element) => getComputedStyle(element).color);
    await expect.poll(() => colourOf("def")).not.toBeNull();
    expect(await colourOf("def")).not.toBe(plain);
    expect(await page.evaluate(() => getComputedStyle(document.querySelector(".cm-line")!.firstElementChild!).color)).not.toBe(plain);

    await editor.pressSave();
    await expect.poll(() => editor.storedContent(id)).toBe("# Title\n\n```python\ndef total(items):\nreturn sum(items)\n```\n");
  });
});
