import type { Browser, BrowserContext } from "playwright-core";
import { afterAll, afterEach, beforeAll, expect } from "vitest";
import { launchBrowser, newPage } from "./browser";
import { startDevhost, type Devhost } from "./devhost";
import type { AppPage } from "./pages/app-page";

type PageClass<P extends AppPage> = new (...args: ConstructorParameters<typeof AppPage>) => P;

// One devhost and one browser per test file; every page gets a fresh
// profile, and a test fails if its page logged an error (a refused script
// or style under the content-security policy shows up here too).
export function uiSession() {
  let devhost: Devhost;
  let browser: Browser;
  let open: { context: BrowserContext; consoleErrors: string[]; expected?: RegExp }[] = [];

  beforeAll(async () => {
    devhost = await startDevhost();
    browser = await launchBrowser();
  });

  afterEach(async () => {
    const errors = open.flatMap((entry) => entry.consoleErrors.filter((error) => !entry.expected?.test(error)));
    await Promise.all(open.map((entry) => entry.context.close()));
    open = [];
    expect(errors).toEqual([]);
  });

  afterAll(async () => {
    await browser?.close();
    await devhost?.stop();
    devhost?.folders.dispose();
  });

  return {
    // The running devhost, for its per-user folders.
    get devhost() {
      return devhost;
    },
    // `expectedErrors` names console errors the test provokes on purpose.
    async page<P extends AppPage>(
      Kind: PageClass<P>,
      { expectedErrors, ...options }: { width?: number; height?: number; locale?: string; expectedErrors?: RegExp } = {},
    ) {
      const { context, page, consoleErrors } = await newPage(browser, { locale: "en-US", ...options });
      open.push({ context, consoleErrors, expected: expectedErrors });
      return new Kind(page, devhost.origin);
    },
  };
}
