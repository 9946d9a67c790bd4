import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, it } from "vitest";
import { launchBrowser } from "../../tests/e2e/support/browser";
import { load, openSyncedWindow, sleep, spread, TIMEOUT_MS, type SyncedWindow } from "./synced-window";

// A key to its frame in the open editor while the sync folder brings in
// 1,000 new notes, against the same with nothing coming in, in Chromium
// against a devhost that syncs a fresh folder:
//
//   xvfb-run -a npx vitest run --config bench/vitest.bench.config.ts sync/typing-during-sync
//
// Keys are typed at the end of a small open note, one every 50 ms; each is
// timed in the page from its keydown event's time stamp to the frame after
// it (a capturing listener asks for an animation frame and, from it, a zero
// timeout). Idle: 60 keys. During the sync: 1,000 note files (about 200
// bytes each) are written into a new directory of the folder at once, as an
// engine delivering another machine's work would, and keys go on until the
// library holds all 1,000 notes; the time until then is given too. The
// rounds alternate LUMRA_SYNC_ROUNDS times (2 unless set), after 20 keys
// that are not counted. Figures only.

const ROUNDS = Number(process.env.LUMRA_SYNC_ROUNDS ?? 2);
const FILES = 1_000;
const IDLE_KEYS = 60;
const PAUSE_MS = 50;
const TYPED = { title: "Typed", content: "# Typed\n\nKeys go at the end of this note.\n" };

let browser: Browser;
let synced: SyncedWindow;

beforeAll(async () => {
  browser = await launchBrowser();
  synced = await openSyncedWindow(browser, [TYPED], TYPED.title);
  await synced.editor.textArea.click();
  await synced.page.keyboard.press("Control+End");
  await synced.page.evaluate(() => {
    const state = ((window as any).__keyFrames = { on: false, times: [] as number[] });
    addEventListener(
      "keydown",
      (event) => {
        if (!state.on) return;
        const seen = performance.now();
        const stamp = event.timeStamp > 0 && event.timeStamp <= seen ? event.timeStamp : seen;
        requestAnimationFrame(() => setTimeout(() => state.times.push(performance.now() - stamp), 0));
      },
      { capture: true },
    );
  });
});

afterAll(async () => {
  await synced?.close();
  await browser?.close();
});

async function typeWhile(going: () => boolean): Promise<number[]> {
  await synced.page.evaluate(() => {
    (window as any).__keyFrames.times = [];
    (window as any).__keyFrames.on = true;
  });
  for (let key = 0; going(); key++) {
    await synced.page.keyboard.type("abcdefghij"[key % 10]);
    await sleep(PAUSE_MS);
  }
  await sleep(300);
  return synced.page.evaluate(() => {
    (window as any).__keyFrames.on = false;
    return (window as any).__keyFrames.times as number[];
  });
}

async function incomingCount(directory: string): Promise<number> {
  const [row] = await synced.call<{ n: number }[]>("plugin:sql|select", {
    db: "sqlite:app.db",
    query: "SELECT count(*) AS n FROM note JOIN folders ON folders.id = note.folder_id WHERE folders.name = $1",
    values: [directory],
  });
  return row.n;
}

it("times keys while 1,000 files come in, and without", async () => {
  // The first keys load what typing needs and start the draft's writes: not counted.
  let warm = 0;
  await typeWhile(() => warm++ < 20);
  const idle: number[] = [];
  const during: number[] = [];
  const landed: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    console.log(`round ${round + 1}: ${load()}`);
    let typed = 0;
    idle.push(...(await typeWhile(() => typed++ < IDLE_KEYS)));

    const directory = `Incoming ${round + 1}`;
    mkdirSync(path.join(synced.folder, directory));
    const start = performance.now();
    for (let i = 0; i < FILES; i++) {
      const title = `Note ${String(i).padStart(4, "0")}`;
      writeFileSync(path.join(synced.folder, directory, `${title}.md`), `# ${title}\n\n${"Delivered by the engine. ".repeat(7)}\n`);
    }
    let done = false;
    const watching = (async () => {
      while ((await incomingCount(directory)) < FILES) {
        if (performance.now() - start > TIMEOUT_MS * 3) throw new Error(`${directory}: not every note came in`);
        await sleep(100);
      }
      landed.push(performance.now() - start);
    })().finally(() => (done = true));
    during.push(...(await typeWhile(() => !done)));
    await watching;
  }
  console.log(`key to frame, idle:                  ${spread(idle)}`);
  console.log(`key to frame, while 1,000 come in:   ${spread(during)}`);
  console.log(`1,000 files written to all in the library: ${landed.map((time) => `${(time / 1000).toFixed(1)} s`).join(", ")}`);
}, 1_800_000);
