import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import type { Locator, Page } from "playwright-core";
import { describe, it } from "vitest";
import { countWords, isWhiteSpace } from "../../ui/workspace/editor/count-words";
import { launchBrowser, newPage } from "../../tests/e2e/support/browser";
import { startDevhost } from "../../tests/e2e/support/devhost";
import { EditorPage } from "../../tests/e2e/support/pages/editor-page";
import { median } from "../support/figures";
import { sampleNote } from "./sample-notes";

// The editor and the preview in Debian's Chromium against lumra-devhost:
// switching to Preview until the highlighted document is on screen, the
// counts over a megabyte, and keystroke frames in a megabyte-long note.
// Figures only; nothing here asserts on time.
const RUNS = 10;

const ms = (value: number) => `${value.toFixed(1)} ms`;

// Clicks Preview and times two frames: the first that shows the rendered
// note with its visible code coloured, and the first drawn from the whole
// note's tree (a long note's opening comes first).
const previewOnce = `async () => {
  const button = [...document.querySelectorAll("header button")].find((b) => b.textContent === "Preview");
  const start = performance.now();
  const preview = () => document.querySelector("[data-testid=markdown-preview]");
  const shown = () => preview()?.querySelector(".token");
  const whole = () => preview()?.getAttribute("aria-busy") === "false" && shown();
  const frameAfter = (ready) =>
    new Promise((resolve) => {
      const check = () => {
        if (!ready()) return false;
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start), 0));
        return true;
      };
      if (check()) return;
      const observer = new MutationObserver(() => check() && observer.disconnect());
      observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ["aria-busy"] });
    });
  const first = frameAfter(shown);
  const all = frameAfter(whole);
  button.click();
  return [await first, await all];
}`;

async function timePreview(editor: EditorPage, runs = RUNS) {
  const times: number[][] = [];
  for (let run = 0; run <= runs; run++) {
    times.push(await editor.page.evaluate(`(${previewOnce})()`));
    await editor.showEditor();
  }
  const warm = times.slice(1);
  return {
    cold: times[0],
    shown: median(warm.map(([shown]) => shown)),
    whole: median(warm.map(([, whole]) => whole)),
  };
}

// Types 30 characters at the end of the text area, each timed from its
// key-down to the frame after it.
async function keystrokeFrames(page: Page, textArea: Locator): Promise<number[]> {
  await textArea.click();
  await page.keyboard.press("Control+End");
  await page.evaluate(() => {
    const frames: number[] = [];
    (window as any).__frames = frames;
    window.addEventListener(
      "keydown",
      () => {
        const start = performance.now();
        requestAnimationFrame(() => setTimeout(() => frames.push(performance.now() - start), 0));
      },
      { capture: true },
    );
  });
  for (let key = 0; key < 30; key++) {
    await page.keyboard.press("a");
    await page.waitForTimeout(50);
  }
  return page.evaluate(() => (window as any).__frames as number[]);
}

describe("editor and preview in Chromium", () => {
  it("measures", async () => {
    const devhost = await startDevhost();
    const browser = await launchBrowser();
    try {
      const { page } = await newPage(browser, { locale: "en-US", width: 1280, height: 900 });
      const editor = new EditorPage(page, devhost.origin);
      await editor.open("/");
      const small = sampleNote(100_000, 50, 10);
      const large = sampleNote(1_000_000, 500, 8);
      await editor.addNote("Bench", "100 KB", small);
      await editor.addNote("Bench", "1 MB", large);
      await editor.reload();

      await editor.openNote("Bench", "100 KB");
      const preview = await timePreview(editor);
      console.log(
        `preview, ${(small.length / 1000).toFixed(0)} KB with 50 blocks in 10 languages: median ${ms(preview.shown)} to the first rendered frame, ` +
          `${ms(preview.whole)} to the whole note, of ${RUNS}; the first time ${ms(preview.cold[0])} and ${ms(preview.cold[1])} (fetches the pipeline and grammars)`,
      );

      const counts = await page.evaluate(
        `(() => {
          ${isWhiteSpace.toString()}
          const countWords = ${countWords.toString()};
          const text = ${JSON.stringify(large)};
          const times = [];
          let words = 0;
          let characters = 0;
          for (let run = 0; run < ${RUNS}; run++) {
            const start = performance.now();
            words = countWords(text);
            characters = text.length;
            times.push(performance.now() - start);
          }
          times.sort((a, b) => a - b);
          return { words, characters, median: times[Math.floor(times.length / 2)] };
        })()`,
      );
      const { words, characters, median: countTime } = counts as { words: number; characters: number; median: number };
      console.log(`word and character count of ${words} words, ${characters} characters: median ${ms(countTime)} of ${RUNS}`);

      await editor.openNote("Bench", "1 MB");
      const app = await keystrokeFrames(page, editor.textArea);
      const previews = await page.locator("[data-testid=markdown-preview]").count();
      // The same text in a bare text area of the same size and style, for the
      // engine's own share: in a blank page, and in a page of its own served
      // over HTTP like the app (the engine does more per key stroke there).
      const box = await editor.textArea.boundingBox();
      const bareArea = `<textarea spellcheck="false" style="width:${box!.width}px;height:${box!.height}px;padding:1.5rem;font:0.875rem monospace;white-space:pre-wrap;resize:none"></textarea>`;
      const server = createServer((_, response) => response.end(`<!doctype html><html><body>${bareArea}</body></html>`));
      await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
      const baselines: Record<string, number[]> = {};
      for (const [name, address] of [["blank page", undefined], ["page over HTTP", `http://127.0.0.1:${(server.address() as AddressInfo).port}/`]]) {
        const bare = await browser.newPage({ viewport: { width: 1280, height: 900 } });
        if (address) await bare.goto(address);
        else await bare.setContent(bareArea);
        await bare.locator("textarea").evaluate((area, text) => ((area as HTMLTextAreaElement).value = text), large);
        baselines[name!] = await keystrokeFrames(bare, bare.locator("textarea"));
        await bare.close();
      }
      server.close();
      const frames = (values: number[]) => `median ${ms(median(values))}, worst ${ms(Math.max(...values))}`;
      console.log(
        `keystroke to frame in a ${(large.length / 1e6).toFixed(2)} MB note: ${frames(app)} of ${app.length}; ` +
          Object.entries(baselines)
            .map(([name, values]) => `bare text area with the same text in a ${name}: ${frames(values)}`)
            .join("; ") +
          `; previews drawn while typing: ${previews}`,
      );

      const largePreview = await timePreview(editor, 3);
      console.log(
        `preview, 1 MB with 500 blocks in 8 languages: median ${ms(largePreview.shown)} to the first rendered frame, ${ms(largePreview.whole)} to the whole note, of 3`,
      );
    } finally {
      await browser.close();
      await devhost.stop();
      devhost.folders.dispose();
    }
  });
});
