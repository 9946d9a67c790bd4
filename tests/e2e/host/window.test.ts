import { existsSync } from "node:fs";
import path from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { freshUserFolders } from "../support/user-folders";
import { hasDisplay, startApp, startWebDriver, waitFor, WebDriverSession, windowsTitled } from "../support/real-window";

// The real program under the X server the test command provides (Xvfb).
describe.skipIf(!hasDisplay)("the real window", () => {
  const folders = freshUserFolders();
  afterAll(() => folders.dispose());

  it("opens one 800x600 window titled Lumra and ends cleanly on SIGTERM", async () => {
    const app = startApp(folders);
    try {
      const sizes = await waitFor(async () => {
        const found = await windowsTitled("Lumra");
        return found.includes("800x600") ? found : undefined;
      }, "the Lumra window").catch((error) => {
        throw new Error(`${error.message}; the program wrote:\n${app.output()}`);
      });
      expect(sizes).toContain("800x600");
      expect(existsSync(path.join(folders.env.XDG_DATA_HOME, "com.app.lumra"))).toBe(true); // the web view's profile
      expect(existsSync(path.join(folders.configDir, "folders_lumra.db"))).toBe(true);
    } finally {
      app.process.kill("SIGTERM");
      expect(await app.exited).toBe(0);
    }
  });

  it("draws the document, answers the bridge and keeps the appearance and language across a restart", async () => {
    const driver = await startWebDriver(folders);
    try {
      const first = await WebDriverSession.start(driver.base);
      expect(await first.url()).toBe("lumra://localhost/");
      await waitFor(
        () => first.execute<boolean>("return document.getElementById('root').childElementCount > 0").then((drawn) => drawn || undefined),
        "the document to draw",
      );
      expect(await first.execute("return [document.title, typeof window.__HOST_BRIDGE__]")).toEqual(["Lumra", "object"]);
      const refusal = await first.executeAsync(
        "const done = arguments[0]; window.__HOST_BRIDGE__.invoke('plugin:window|set_title', { title: 'x' }).then((v) => done(['fulfilled', v]), (e) => done([typeof e, e]));",
      );
      expect(refusal).toEqual(["string", "Command plugin:window|set_title not allowed by ACL"]);
      expect(
        await first.execute(
          "window.__HOST_BRIDGE__ = null; return [Object.isFrozen(window.__HOST_BRIDGE__), typeof window.__HOST_BRIDGE__.invoke];",
        ),
      ).toEqual([true, "function"]);

      // The view never leaves the private origin.
      await first.execute("location.href = 'https://example.com/'; return true");
      await new Promise((resolve) => setTimeout(resolve, 1000));
      expect(await first.url()).toBe("lumra://localhost/");

      // The app's own preferences live in local storage and must survive a restart.
      await first.execute("localStorage.setItem('theme', 'dark'); localStorage.setItem('i18nextLng', 'fr'); return true");
      await first.end();

      const second = await WebDriverSession.start(driver.base);
      const drawn = await waitFor(
        () =>
          second
            .execute<[string, string]>("return [document.documentElement.className, document.body.textContent]")
            .then(([appearance, text]) => (text.includes("Accueil") ? [appearance, text] : undefined)),
        "the document in French after the restart",
      );
      expect(drawn[0]).toBe("dark");
      await second.end();
    } finally {
      await driver.stop();
    }
  });
});
