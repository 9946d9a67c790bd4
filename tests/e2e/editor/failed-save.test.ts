import type { Browser } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import { launchBrowser, newPage } from "../support/browser";
import { startDevhost, type Devhost } from "../support/devhost";
import { EditorPage } from "../support/pages/editor-page";

// On its own devhost: the failure is made by taking the note table away,
// and the home screen logs it, which the shared session counts as a fault.
let devhost: Devhost;
let browser: Browser;

beforeAll(async () => {
  devhost = await startDevhost();
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await devhost?.stop();
  devhost?.folders.dispose();
});

it("enables Save again after a failed save, keeping the draft", async () => {
  const { page, consoleErrors } = await newPage(browser, { locale: "en-US" });
  const editor = new EditorPage(page, devhost.origin);
  await editor.open("/");
  await editor.addNote("Work", "Draft", "text");
  await editor.reload();
  await editor.openNote("Work", "Draft");
  await editor.typeAtEnd(" more");
  await editor.breakNoteTable();
  await editor.pressSave();
  await expect.poll(() => editor.alerts).toEqual(["Failed to save note"]);
  await expect.poll(() => editor.saveButton.isEnabled()).toBe(true);
  await expect.poll(() => editor.sourceText()).toBe("text more");
  // The failure is logged; nothing else is.
  expect(consoleErrors.length).toBeGreaterThan(0);
  // The text stays a draft; keeping it fails too, with the table gone, and says so.
  expect(consoleErrors.filter((line) => !/^Failed to (update note|keep the draft): /.test(line))).toEqual([]);
  await expect.poll(() => editor.page.getByRole("status").filter({ hasText: "Unsaved changes could not be kept" }).count()).toBe(1);
});
