import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, it } from "vitest";
import { launchBrowser } from "../../tests/e2e/support/browser";
import { editedFile } from "../../tests/e2e/support/two-machines";
import { load, openSyncedWindow, shownAt, sleep, spread, type SyncedWindow } from "./synced-window";

// The sync folder seen from the open window, in Chromium against a devhost
// that syncs a fresh folder from start-up:
//
//   xvfb-run -a npx vitest run --config bench/vitest.bench.config.ts sync/outside-change
//
// Outside change to shown: the open note's file is rewritten in place by
// hand (its identity line kept), LUMRA_SYNC_RUNS times (10 unless set);
// each run is timed from the write to the first frame whose source editor
// holds the new line (both on the wall clock), or noted as not shown
// after 10 s. A file is taken once it has
// been seen unchanged for a second, so the figure after "stable" is that
// time less 1,000 ms.
//
// Save to file: a note that no page shows is saved through the bridge
// (the editor's statement), LUMRA_SYNC_SAVES times (1,000 unless set; the
// budget's count is 10,000), one after the other; every 50th is timed from
// the call until its file on disk holds the text, polled every 2 ms. Once
// the last save is in its file and 3 s have passed, the note's history
// must hold no change from outside and no merge: each would be an echo of
// our own write. Figures only.

const RUNS = Number(process.env.LUMRA_SYNC_RUNS ?? 10);
const SAVES = Number(process.env.LUMRA_SYNC_SAVES ?? 1_000);
const WATCHED = { title: "Watched", content: "# Watched\n\nA note open in the editor.\n" };
const SAVED = { title: "Saved", content: "# Saved\n\nA note saved again and again.\n" };

let browser: Browser;
let synced: SyncedWindow;

beforeAll(async () => {
  browser = await launchBrowser();
  synced = await openSyncedWindow(browser, [WATCHED, SAVED], WATCHED.title);
});

afterAll(async () => {
  await synced?.close();
  await browser?.close();
});

it("times an outside change to the open editor, saves to their file, and counts echoes", async () => {
  console.log(`outside change: ${load()}`);
  const file = path.join(synced.folder, synced.fileOf(WATCHED.title));
  const shown: number[] = [];
  let content = WATCHED.content;
  for (let run = 0; run < RUNS; run++) {
    const marker = `Edited by hand, run ${run}.`;
    content += `${marker}\n`;
    const seen = synced.page.evaluate<number | null>(shownAt(marker, 10_000));
    await sleep(50); // the page is watching
    writeFileSync(file, editedFile(readFileSync(file, "utf8"), content));
    const written = Date.now();
    const at = await seen;
    if (at === null) {
      console.log(`outside change: run ${run} not shown in the open editor within 10 s`);
      break;
    }
    shown.push(at - written);
    await sleep(300);
  }
  console.log(`outside change, write to shown:  ${spread(shown)}`);
  console.log(`outside change, stable to shown: ${spread(shown.map((time) => time - 1000))}`);

  console.log(`saves: ${load()}`);
  const [{ id }] = await synced.call<{ id: number }[]>("plugin:sql|select", {
    db: "sqlite:app.db",
    query: "SELECT id FROM note WHERE title = $1",
    values: [SAVED.title],
  });
  const onDisk: number[] = [];
  let text = SAVED.content;
  for (let save = 1; save <= SAVES; save++) {
    text = `${SAVED.content}Save ${save}.\n`;
    const start = performance.now();
    await synced.sql("UPDATE note SET content = $1 WHERE id = $2", [text, id]);
    if (save % 50 === 0 || save === SAVES) {
      await synced.fileHolds(SAVED.title, text, 10_000);
      onDisk.push(performance.now() - start);
    }
  }
  await synced.fileHolds(SAVED.title, text);
  await sleep(3000);
  const [echoes] = await synced.call<{ n: number }[]>("plugin:sql|select", {
    db: "sqlite:app.db",
    query:
      "SELECT (SELECT count(*) FROM note_version WHERE note_id = $1 AND reason IN ('changed outside', 'merged')) + " +
      "(SELECT count(*) FROM note WHERE id = $1 AND change_reason IN ('changed outside', 'merged')) AS n",
    values: [id],
  });
  console.log(`save to file on disk: ${spread(onDisk)}`);
  console.log(`echoes over ${SAVES} saves: ${echoes.n}`);
}, 1_800_000);
