import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchBrowser, newPage } from "../support/browser";
import { startDevhost, type Devhost } from "../support/devhost";
import { EditorPage } from "../support/pages/editor-page";
import { sourceViewScript } from "../support/source-editor";
import { waitFor } from "../support/real-window";
import { freshUserFolders } from "../support/user-folders";

// The open window and the sync folder: a devhost syncing its library with
// a folder from start-up, and a user editing that folder's files by hand.

const identityLine = /^lumra-id: [0-9a-f]{32}\n/;
// The file as a person reads it: its text without the identity line.
const readNoteFile = (file: string) => {
  try {
    return readFileSync(file, "utf8").replace(/^---\n([\s\S]*?)---\n/, (block, inner: string) => {
      const rest = inner.replace(identityLine, "").replace(/(^|\n)lumra-id: [0-9a-f]{32}\n/, "$1");
      return rest ? `---\n${rest}---\n` : "";
    });
  } catch {
    return undefined;
  }
};
// A hand edit that keeps the identity line where the engine put it.
function editByHand(file: string, from: string, to: string) {
  const text = readFileSync(file, "utf8");
  if (!text.includes(from)) throw new Error(`${from} is not in ${file}`);
  writeFileSync(file, text.replace(from, to));
}

describe("a note changed in the sync folder while it is open", () => {
  let browser: Browser;
  let devhost: Devhost;
  let syncFolder: string;
  beforeAll(async () => {
    const folders = freshUserFolders();
    syncFolder = path.join(folders.root, "Sync");
    mkdirSync(syncFolder);
    devhost = await startDevhost(folders, undefined, ["--sync-folder", syncFolder]);
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
    await devhost?.stop();
    devhost?.folders.dispose();
  });

  // A new note in "rust", open once the engine has written its file.
  async function openNewNote(title: string, content: string) {
    const { context, page, consoleErrors } = await newPage(browser, { locale: "en-US" });
    const editor = new EditorPage(page, devhost.origin);
    await editor.open("/");
    const id = await editor.addNote("rust", title, content);
    const file = path.join(syncFolder, "rust", `${title}.md`);
    await waitFor(async () => readNoteFile(file), "the note's file");
    await editor.reload();
    await editor.openNote("rust", title);
    return { context, editor, consoleErrors, id, file };
  }
  const caret = (editor: EditorPage) => editor.page.evaluate(`${sourceViewScript}.state.selection.main.head`) as Promise<number>;

  it("shows a hand edit in the open note, its caret where it was, nothing unsaved", { timeout: 60_000 }, async () => {
    const { context, editor, consoleErrors, file } = await openNewNote("Borrowing", "line one\nline two\nline three\n");
    await editor.page.evaluate(`${sourceViewScript}.dispatch({ selection: { anchor: 12 } })`);

    editByHand(file, "line one\n", "line zero\nline one\n");
    await waitFor(async () => ((await editor.sourceText()) === "line zero\nline one\nline two\nline three\n" ? true : undefined), "the edit in the editor", 10_000);
    expect(await caret(editor)).toBe(22);
    expect(await editor.saveButton.isDisabled()).toBe(true);
    expect(consoleErrors).toEqual([]);
    await context.close();
  });

  it("marks a change that meets unsaved typing as a conflict, and keeps the folder's text when asked", { timeout: 60_000 }, async () => {
    const { context, editor, consoleErrors, id, file } = await openNewNote("Lifetimes", "a\nb\nc\n");
    await editor.typeAtEnd("typed here");
    await waitFor(async () => ((await editor.storedDraft(id)) === "a\nb\nc\ntyped here" ? true : undefined), "the draft kept");

    editByHand(file, "c\n", "c from the folder\n");
    const mark = editor.page.locator("li", { has: editor.page.getByRole("button", { name: "Lifetimes", exact: true }) }).getByRole("img", {
      name: "Changed here and in the sync folder",
    });
    await mark.waitFor({ timeout: 10_000 });
    // The typing stays in the editor.
    expect(await editor.sourceText()).toBe("a\nb\nc\ntyped here");

    await editor.page.getByRole("button", { name: "Compare" }).click();
    const view = editor.page.getByRole("region", { name: "Conflict" });
    await view.locator("[data-merge][data-ready]").waitFor();
    await view.getByRole("button", { name: "Keep the folder's text" }).click();
    await view.waitFor({ state: "detached" });
    await waitFor(async () => ((await editor.sourceText()) === "a\nb\nc from the folder\n" ? true : undefined), "the folder's text in the editor");
    await mark.waitFor({ state: "detached" });
    expect(await editor.storedContent(id)).toBe("a\nb\nc from the folder\n");
    expect(await editor.storedDraft(id)).toBeNull();
    expect(readNoteFile(file)).toBe("a\nb\nc from the folder\n");
    expect(consoleErrors).toEqual([]);
    await context.close();
  });
});
