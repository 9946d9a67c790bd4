import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { describe, it } from "vitest";
import { launchBrowser, newPage } from "../../tests/e2e/support/browser";
import { startDevhost } from "../../tests/e2e/support/devhost";
import { EditorPage } from "../../tests/e2e/support/pages/editor-page";
import { waitFor } from "../../tests/e2e/support/real-window";
import { freshUserFolders } from "../../tests/e2e/support/user-folders";
import { median } from "../support/figures";
import { sampleNote } from "../editor/sample-notes";

// A note open in Chromium against a devhost that syncs a folder; its file is
// edited by hand, one line at a time, `EDITS` times. For each edit: the
// write to the "notes-changed" event reaching the page (the engine's wait
// for the file to be stable is most of it), and that event to the new text
// in the editor (the page's own part). Printed, never asserted.

const EDITS = Number(process.env.LUMRA_BENCH_EDITS ?? 10);

// Before the page's scripts: the time each "notes-changed" event arrives,
// read off the page's poll of the host's channel.
function recordEvents() {
  const arrivals: number[] = [];
  (window as unknown as { arrivals: number[] }).arrivals = arrivals;
  const define = Object.defineProperty;
  Object.defineProperty = function (target: object, name: PropertyKey, descriptor: PropertyDescriptor) {
    if (target === window && name === "__HOST_BRIDGE__") {
      const real = descriptor.value;
      descriptor = {
        ...descriptor,
        value: {
          invoke: (command: string, args: unknown, options: unknown) => {
            const answer = real.invoke(command, args, options);
            if (command === "plugin:events|next")
              answer.then((page: { events?: { kind: string }[] }) => {
                if (page?.events?.some((event) => event.kind === "notes-changed")) arrivals.push(performance.timeOrigin + performance.now());
              }, () => {});
            return answer;
          },
        },
      };
    }
    return define.call(Object, target, name, descriptor);
  } as typeof Object.defineProperty;
}

describe("sync folder: an outside change to the open note", () => {
  it(`${EDITS} hand edits of a 20 KB note`, async () => {
    const folders = freshUserFolders();
    const syncFolder = path.join(folders.root, "Sync");
    mkdirSync(syncFolder);
    const devhost = await startDevhost(folders, undefined, ["--sync-folder", syncFolder]);
    const browser = await launchBrowser();
    try {
      const { page } = await newPage(browser, { locale: "en-US" });
      await page.addInitScript(recordEvents);
      const editor = new EditorPage(page, devhost.origin);
      await editor.open("/");
      await editor.addNote("bench", "Measured", sampleNote(20_000, 8, 3));
      const file = path.join(syncFolder, "bench", "Measured.md");
      await waitFor(async () => { try { return readFileSync(file, "utf8") ? true : undefined; } catch { return undefined; } }, "the note's file");
      await editor.reload();
      await editor.openNote("bench", "Measured");
      const toEvent: number[] = [];
      const toFrame: number[] = [];
      for (let edit = 0; edit < EDITS; edit++) {
        const marker = `edited outside ${edit}`;
        // Polls the editor's text every 2 ms for the marker (a headless
        // page's frames are throttled).
        const shown = page.evaluate(
          (text) =>
            new Promise<number>((resolve) => {
              // As sourceViewScript finds the editor's view (no eval under
              // the page's content-security policy).
              const look = () => {
                const content = document.querySelector("[data-source-editor] .cm-content") as unknown as { cmTile?: { root?: { view?: { state: { doc: object } } } } };
                if (content?.cmTile?.root?.view?.state.doc.toString().includes(text)) resolve(performance.timeOrigin + performance.now());
                else setTimeout(look, 2);
              };
              look();
            }),
          marker,
        );
        const before = await page.evaluate(() => (window as unknown as { arrivals: number[] }).arrivals.length);
        const written = Date.now();
        const text = readFileSync(file, "utf8");
        writeFileSync(file, `${text}${text.endsWith("\n") ? "" : "\n"}${marker}\n`);
        const frame = await shown;
        const arrival = await page.evaluate((index) => (window as unknown as { arrivals: number[] }).arrivals[index], before);
        toEvent.push(arrival - written);
        toFrame.push(frame - arrival);
      }
      const figures = (values: number[]) => `median ${median(values).toFixed(0)} ms, worst ${Math.max(...values).toFixed(0)} ms`;
      console.log(`write → notes-changed in the page: ${figures(toEvent)}`);
      console.log(`notes-changed → text in the editor: ${figures(toFrame)}`);
    } finally {
      await browser.close();
      await devhost.stop();
      folders.dispose();
    }
  });
});
