import { describe, it } from "vitest";
import { startDevhost } from "../../tests/e2e/support/devhost";
import { launchBrowser, newPage } from "../../tests/e2e/support/browser";
import { freshUserFolders } from "../../tests/e2e/support/user-folders";
import { hasDisplay, startWebDriver, waitFor, WebDriverSession } from "../../tests/e2e/support/real-window";

// 1,000 sequential invokes of a command that fails fast on a worker thread
// (a database URL that is not one), timed in the page.
const CALLS = 1000;
const measure = `async (done) => {
    const times = [];
    const began = performance.now();
    for (let i = 0; i < ${CALLS}; i++) {
      const start = performance.now();
      await window.__HOST_BRIDGE__.invoke("plugin:sql|load", { db: "bogus" }).catch(() => undefined);
      times.push(performance.now() - start);
    }
    const total = performance.now() - began;
    times.sort((a, b) => a - b);
    done({ mean: total / times.length, median: times[Math.floor(times.length / 2)], p99: times[Math.floor(times.length * 0.99)] });
}`;

// WebKit rounds performance.now() to whole milliseconds, so the mean over
// all calls is the finer figure there.
function report(where: string, figures: { mean: number; median: number; p99: number }) {
  console.log(
    `bridge round trip, ${where}: mean ${figures.mean.toFixed(3)} ms, median ${figures.median.toFixed(3)} ms, p99 ${figures.p99.toFixed(3)} ms (${CALLS} calls)`,
  );
}

describe("bridge round trip", () => {
  it("in Chromium against the devhost", async () => {
    const devhost = await startDevhost();
    const browser = await launchBrowser();
    try {
      const { page } = await newPage(browser);
      await page.goto(devhost.origin);
      report("devhost + Chromium", await page.evaluate(`new Promise((resolve) => (${measure})(resolve))`));
    } finally {
      await browser.close();
      await devhost.stop();
      devhost.folders.dispose();
    }
  });

  it.skipIf(!hasDisplay)("in the real window", async () => {
    const folders = freshUserFolders();
    const driver = await startWebDriver(folders);
    try {
      const session = await WebDriverSession.start(driver.base);
      await waitFor(() => session.execute<boolean>("return typeof window.__HOST_BRIDGE__ === 'object' || undefined"), "the bridge");
      report("real window (WebKitGTK)", await session.executeAsync(`(${measure})(arguments[arguments.length - 1])`));
      await session.end();
    } finally {
      await driver.stop();
      folders.dispose();
    }
  });
});
