import type { Page } from "playwright-core";
import { describe, it } from "vitest";
import { launchBrowser, newPage } from "../../tests/e2e/support/browser";
import { startDevhost } from "../../tests/e2e/support/devhost";
import { EditorPage } from "../../tests/e2e/support/pages/editor-page";
import { median } from "../support/figures";
import { sampleNote } from "./sample-notes";

// Typing beside the preview, in Debian's Chromium against lumra-devhost:
// notes of 100 KB and 1 MB, each in the single pane and side by side (a
// fresh page each time, 1280 px wide), a phrase typed at the end at a
// typist's pace. Figures: key-down to the next frame, the main thread's
// long tasks (over 50 ms) from the first key to 3 s after the last, and, side
// by side, the last key to the preview showing the phrase. Nothing here
// asserts on time.
const RUNS = 3;
// Each run types its own words: the runs before left theirs in the note's
// draft.
const phraseOf = (run: string) => `qq${run} typed words here `;
const keyGapMs = 120;

const ms = (value: number) => `${value.toFixed(0)} ms`;

async function typeAndWatch(page: Page, side: boolean, phrase: string) {
  await page.evaluate(() => {
    const seen = { frames: [] as number[], tasks: [] as number[] };
    (window as any).__seen = seen;
    window.addEventListener(
      "keydown",
      () => {
        const start = performance.now();
        requestAnimationFrame(() => setTimeout(() => seen.frames.push(performance.now() - start), 0));
      },
      { capture: true },
    );
    new PerformanceObserver((list) => list.getEntries().forEach((entry) => seen.tasks.push(entry.duration))).observe({ type: "longtask" });
  });
  await page.keyboard.type(phrase, { delay: keyGapMs });
  const typed = Date.now();
  let previewAfter = Number.NaN;
  let asSource = 0;
  if (side) {
    await page
      .waitForFunction(
        // Drawn, or shown as its source when the worker ran out of time.
        (words) =>
          [...document.querySelectorAll("[data-testid=markdown-preview] p, [data-testid=markdown-preview] pre[data-note-source]")].some((p) =>
            p.textContent?.includes(words),
          ),
        phrase.trim(),
        { timeout: 120_000, polling: 20 },
      )
      .catch(async (error) => {
        const state = await page.evaluate(() => {
          const preview = document.querySelector("[data-testid=markdown-preview]")!;
          return { busy: preview.getAttribute("aria-busy"), failed: preview.querySelector("[data-parse-failed]")?.getAttribute("data-parse-failed"), text: preview.textContent?.slice(-80) };
        });
        throw new Error(`${error}; the preview: ${JSON.stringify(state)}`);
      });
    previewAfter = Date.now() - typed;
    asSource = await page.locator("[data-testid=markdown-preview] [data-parse-failed]").count();
  }
  await page.waitForTimeout(3000);
  const seen = (await page.evaluate(() => (window as any).__seen)) as { frames: number[]; tasks: number[] };
  return { ...seen, previewAfter, asSource };
}

describe("typing beside the preview in Chromium", () => {
  it("measures", async () => {
    const devhost = await startDevhost();
    const browser = await launchBrowser();
    try {
      const notes = [
        ["100 KB", sampleNote(100_000, 50, 10)],
        ["1 MB", sampleNote(1_000_000, 500, 8)],
      ] as const;
      {
        const { page, context } = await newPage(browser, { locale: "en-US" });
        const editor = new EditorPage(page, devhost.origin);
        await editor.open("/");
        for (const [title, text] of notes) await editor.addNote("Bench", title, text);
        await context.close();
      }
      // LUMRA_BENCH_CASES="1 MB:side" keeps to the cases named.
      const wanted = process.env.LUMRA_BENCH_CASES?.split(",");
      for (const [title, text] of notes) {
        for (const side of [false, true]) {
          if (wanted && !wanted.includes(`${title}:${side ? "side" : "single"}`)) continue;
          const runs: Awaited<ReturnType<typeof typeAndWatch>>[] = [];
          for (let run = 0; run < RUNS; run++) {
            const { page, context } = await newPage(browser, { locale: "en-US", width: 1280, height: 900 });
            const editor = new EditorPage(page, devhost.origin);
            await editor.open("/");
            if (side) await page.evaluate(() => localStorage.setItem("sideBySide", "shown"));
            await editor.reload();
            await editor.openNote("Bench", title);
            await editor.textArea.waitFor();
            if (side) await page.waitForSelector("[data-testid=markdown-preview][aria-busy=false]", { timeout: 120_000 });
            await editor.textArea.click();
            await page.keyboard.press("Control+End");
            // A paragraph of its own after the last code block.
            await page.keyboard.press("Enter");
            await page.keyboard.press("Enter");
            await page.waitForTimeout(1500);
            runs.push(await typeAndWatch(page, side, phraseOf(`${title.replace(/\W/g, "")}${side ? "s" : "p"}${run}`)));
            await context.close();
          }
          const frames = runs.flatMap((run) => run.frames);
          const tasks = runs.map((run) => run.tasks);
          console.log(
            `${title} (${(text.length / 1000).toFixed(0)} KB), ${side ? "side by side" : "single pane"}, ${phraseOf("x1").length} keys ${keyGapMs} ms apart, ${RUNS} runs: ` +
              `key to frame median ${ms(median(frames))}, worst ${ms(Math.max(...frames))}; ` +
              `long tasks per run ${tasks.map((list) => list.length).join(", ")}, longest ${tasks.map((list) => ms(Math.max(0, ...list))).join(", ")}` +
              (side
                ? `; last key to the phrase in the preview ${runs.map((run) => ms(run.previewAfter) + (run.asSource ? " (as source: the worker ran out of time)" : "")).join(", ")}`
                : ""),
          );
        }
      }
    } finally {
      await browser.close();
      await devhost.stop();
      devhost.folders.dispose();
    }
  });
});
