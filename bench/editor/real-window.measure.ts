import { describe, it } from "vitest";
import { freshUserFolders } from "../../tests/e2e/support/user-folders";
import { hasDisplay, startWebDriver, waitFor, WebDriverSession } from "../../tests/e2e/support/real-window";
import { benchFolder } from "../support/bench-folder";
import { treeRssMb } from "../support/process-tree";
import { sampleNote } from "./sample-notes";

// The real window with a 1 MB note of 500 fenced blocks in 8 languages:
// time from switching to Preview to the blocks being drawn, and the process
// tree's RSS 30 s later against its figures on the home screen and with the
// note open in Edit.

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

describe.skipIf(!hasDisplay)("a 1 MB note in the real window", () => {
  it("previews and settles", async () => {
    const folders = freshUserFolders();
    const driver = await startWebDriver(folders);
    try {
      await benchFolder(driver.base, folders, [{ title: "Big", text: sampleNote(1_000_000, 500, 8) }]);
      const session = await WebDriverSession.start(driver.base);
      const folderReady = () =>
        session.execute<boolean>(
          `return !!document.querySelector("[aria-label='Folders'][aria-busy='false'] [title='Bench']") || undefined`,
        );
      await waitFor(folderReady, "the folder");
      await sleep(1000);
      await waitFor(folderReady, "the folder after the first load settled");
      await sleep(5000);
      const home = treeRssMb(folders.env.XDG_CONFIG_HOME);
      await session.click("//*[@title='Bench']//button[1]");
      await sleep(500);
      await session.click("//button[normalize-space()='Big']");
      await waitFor(() => session.execute<boolean>("return !!document.querySelector('textarea') || undefined"), "the editor");
      await sleep(5000);
      const idle = treeRssMb(folders.env.XDG_CONFIG_HOME);

      await session.click("//button[normalize-space()='Preview']");
      const started = Date.now();
      await waitFor(
        () => session.execute<boolean>("return !!document.querySelector('[data-testid=markdown-preview] .token') || undefined"),
        "the first screen of the preview",
        60_000,
      );
      const shownMs = Date.now() - started;
      await waitFor(
        () =>
          session.execute<boolean>(
            "return !!document.querySelector('[data-testid=markdown-preview][aria-busy=false]') || undefined",
          ),
        "the preview",
        60_000,
      );
      const wholeMs = Date.now() - started;
      await sleep(30_000);
      const settled = treeRssMb(folders.env.XDG_CONFIG_HOME);
      console.log(
        `real window, 1 MB / 500 blocks: preview shown after ${shownMs} ms, the whole note after ${wholeMs} ms; tree RSS ${home.toFixed(0)} MB idle on the home screen, ` +
          `${idle.toFixed(0)} MB with the note open in Edit, ${settled.toFixed(0)} MB 30 s after Preview ` +
          `(${(settled / idle).toFixed(2)}x the Edit figure, ${(settled / home).toFixed(2)}x the home screen's)`,
      );
      await session.end();
    } finally {
      await driver.stop();
      folders.dispose();
    }
  });
});
