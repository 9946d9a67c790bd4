import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser } from "playwright-core";
import { startDevhost, type Devhost } from "../support/devhost";
import { launchBrowser, newPage } from "../support/browser";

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

// The policy travels as a header (a policy in a meta element cannot forbid
// framing), so another page cannot put the app under its own controls.
describe("framing", () => {
  it("refuses to draw the document inside another page's frame", async () => {
    const { page, context } = await newPage(browser);
    try {
      await page.setContent(`<iframe src="${devhost.origin}"></iframe>`);
      const frame = await (await page.waitForSelector("iframe")).contentFrame();
      await frame!.waitForLoadState("load");
      // A refused frame holds the browser's error page, never the document.
      await new Promise((resolve) => setTimeout(resolve, 500));
      const root = await frame!.evaluate(() => document.getElementById("root") !== null).catch(() => false);
      expect(root).toBe(false);
    } finally {
      await context.close();
    }
  });
});
