import { spawn, type ChildProcess } from "node:child_process";
import { readdirSync } from "node:fs";
import path from "node:path";
import { describe, it } from "vitest";
import { launchBrowser, newPage } from "../../tests/e2e/support/browser";
import { startDevhost } from "../../tests/e2e/support/devhost";
import { appBinary, buildDir } from "../../tests/e2e/support/paths";
import { hasDisplay, startWebDriver, waitFor, WebDriverSession } from "../../tests/e2e/support/real-window";
import { freshUserFolders } from "../../tests/e2e/support/user-folders";
import { benchFolder } from "../support/bench-folder";
import { median } from "../support/figures";
import { changelogNote } from "./changelog-notes";

// Long package CHANGELOGs (142 KB and 270 KB) in the real window: from
// pressing Preview to the first screen drawn and to the whole note drawn,
// the longest frame gap meanwhile (requestAnimationFrame timestamps, so a
// frozen window shows as one long gap), and Edit <-> Preview switches. Every
// run is a fresh window, so "first" is the first preview after start; then
// Edit, Preview again and Edit again in the same window. Medians of
// LUMRA_BENCH_RUNS (5) windows, on a quiet machine and with two processes
// burning the CPU (LUMRA_BENCH_LOAD=quiet|busy|both, both by default).
// With LUMRA_BASELINE set to an earlier build folder, that build is measured
// too, taking turns with this one.
//   xvfb-run -a npx vitest run --config bench/vitest.bench.config.ts changelog

const runs = Number(process.env.LUMRA_BENCH_RUNS ?? 5);
const loads = (process.env.LUMRA_BENCH_LOAD ?? "both") === "both" ? ["quiet", "busy"] : [process.env.LUMRA_BENCH_LOAD!];
const builds: [string, string][] = [["this build", appBinary]];
if (process.env.LUMRA_BASELINE) builds.push(["baseline", path.join(path.resolve(process.env.LUMRA_BASELINE), "lumra")]);
const notes = [
  { title: "CHANGELOG 142 KB", text: changelogNote(142_000) },
  { title: "CHANGELOG 270 KB", text: changelogNote(270_000, 2) },
];

interface Switch {
  shown: number;
  whole: number;
  longestFrame: number;
}

// Presses the header's `label` button and follows the frames until what it
// shows is drawn: the first screen (the preview's first heading, or the
// source editor's lines) and, for the preview, the whole note (not busy).
// Resolves 300 ms after that with the times and the longest frame gap.
const switchScript = `
  const [label, done] = arguments;
  const preview = () => document.querySelector("[data-testid=markdown-preview]");
  const shownNow = label === "Preview"
    ? () => !!preview()?.querySelector("h1, h2")
    : () => !!document.querySelector("[data-source-editor][data-ready] .cm-line")?.offsetParent;
  const wholeNow = label === "Preview" ? () => shownNow() && preview().getAttribute("aria-busy") === "false" : shownNow;
  const button = [...document.querySelectorAll("header button")].find((b) => b.textContent === label);
  const start = performance.now();
  let last = start, longest = 0, shown, whole;
  const frame = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
    if (shown === undefined && shownNow()) shown = now - start;
    if (whole === undefined && wholeNow()) whole = now - start;
    if (whole !== undefined && now - start > whole + 300) return done({ shown, whole, longestFrame: longest });
    if (now - start > 30000) return done({ shown: -1, whole: -1, longestFrame: longest });
    requestAnimationFrame(frame);
  };
  button.click();
  requestAnimationFrame(frame);
`;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// Two processes that keep both cores busy, as another program would.
function burnCpu(): ChildProcess[] {
  return [0, 1].map(() => spawn(process.execPath, ["-e", "for(;;){}"], { stdio: "ignore" }));
}

describe.skipIf(!hasDisplay)("long CHANGELOGs previewed in the real window", () => {
  it("measures", { timeout: 7_200_000 }, async () => {
    const folders = freshUserFolders();
    const driver = await startWebDriver(folders);
    const figures = new Map<string, Switch[][]>();
    try {
      await benchFolder(driver.base, folders, notes);

      for (const load of loads) {
        const burners = load === "busy" ? burnCpu() : [];
        try {
          for (let run = 0; run < runs; run++) {
            for (const note of notes) {
              for (const [build, binary] of builds) {
                const session = await WebDriverSession.start(driver.base, binary);
                try {
                  await fetch(`${driver.base}/session/${session.id}/timeouts`, { method: "POST", body: JSON.stringify({ script: 120_000 }) });
                  await waitFor(
                    () => session.execute<boolean>(`return !!document.querySelector("[aria-label='Folders'][aria-busy='false'] [title='Bench']") || undefined`),
                    "the folder",
                  );
                  await session.click("//*[@title='Bench']//button[1]");
                  await waitFor(() => session.find(`//button[normalize-space()='${note.title}']`).catch(() => undefined), "the note");
                  await session.click(`//button[normalize-space()='${note.title}']`);
                  await waitFor(
                    () => session.execute<boolean>("return !!document.querySelector('[data-source-editor][data-ready] .cm-line') || undefined"),
                    "the editor",
                  );
                  // What the home screen fetches on its own comes first.
                  await sleep(2000);
                  const steps: Switch[] = [];
                  for (const label of ["Preview", "Edit", "Preview", "Edit"]) {
                    steps.push(await session.executeAsync<Switch>(switchScript, label));
                    await sleep(500);
                  }
                  const key = `${load}|${note.title}|${build}`;
                  console.log(key, JSON.stringify(steps));
                  figures.set(key, [...(figures.get(key) ?? []), steps]);
                } finally {
                  await session.end();
                }
              }
            }
          }
        } finally {
          for (const burner of burners) burner.kill("SIGKILL");
        }
      }
    } finally {
      await driver.stop();
      folders.dispose();
    }

    // A switch that never showed its note within the 30 s counts as "> 30 s".
    const ms = (values: number[]) => {
      const value = median(values.map((value) => (value < 0 ? Infinity : value)));
      return (Number.isFinite(value) ? `${value.toFixed(0)} ms` : "> 30 s").padStart(9);
    };
    const rows = [
      "load  | note             | build      | first screen, first time | whole, first time | longest frame, first time | Preview -> Edit | first screen, again | whole, again | longest frame, again | Preview -> Edit, again",
    ];
    for (const [key, sessions] of figures) {
      const [load, title, build] = key.split("|");
      const at = (step: number, field: keyof Switch) => ms(sessions.map((steps) => steps[step][field]));
      rows.push(
        `${load.padEnd(5)} | ${title.padEnd(16)} | ${build.padEnd(10)} | ${at(0, "shown")} | ${at(0, "whole")} | ${at(0, "longestFrame")} | ` +
          `${at(1, "shown")} | ${at(2, "shown")} | ${at(2, "whole")} | ${at(2, "longestFrame")} | ${at(3, "shown")}`,
      );
    }
    console.log(`real window, medians of ${runs} windows each (the machine may be shared):\n${rows.join("\n")}`);
  });
});

// The worker's parse a stage at a time, in WebKitGTK (the real window) and
// in Chromium (lumra-devhost), with the time the tree takes to reach the
// main thread: where the engines differ. One warm-up, then the median of
// five parses of each note, in a worker of its own.
const stagesScript = `
  const [worker, text, done] = arguments;
  const thread = new Worker(worker);
  const runs = [];
  thread.onmessage = (event) => {
    const arrived = performance.timeOrigin + performance.now();
    runs.push({ ...event.data.stages, "tree to the main thread (structured clone)": arrived - event.data.postedAt });
    if (runs.length < 6) return thread.postMessage({ id: runs.length, text, timed: true });
    thread.terminate();
    done(runs.slice(1));
  };
  thread.onerror = (event) => done(String(event.message));
  thread.postMessage({ id: 0, text, timed: true });
`;

type Stages = Record<string, number>[];

describe.skipIf(!hasDisplay)("the parse of long CHANGELOGs, stage by stage", () => {
  it("measures WebKitGTK against Chromium", { timeout: 1_800_000 }, async () => {
    const worker = `/assets/${readdirSync(path.resolve(buildDir, "../dist/assets")).find((name) => name.startsWith("note-tree.worker"))}`;
    const engines: [string, Stages[]][] = [];
    const folders = freshUserFolders();
    const driver = await startWebDriver(folders);
    try {
      const session = await WebDriverSession.start(driver.base);
      await fetch(`${driver.base}/session/${session.id}/timeouts`, { method: "POST", body: JSON.stringify({ script: 600_000 }) });
      await waitFor(() => session.execute<boolean>("return !!document.querySelector(\"[aria-label='Folders']\") || undefined"), "the window");
      const found: Stages[] = [];
      for (const note of notes) found.push(await session.executeAsync<Stages>(stagesScript, worker, note.text));
      engines.push(["WebKitGTK", found]);
      await session.end();
    } finally {
      await driver.stop();
      folders.dispose();
    }
    const devhost = await startDevhost();
    const browser = await launchBrowser();
    try {
      const { page } = await newPage(browser);
      await page.goto(devhost.origin);
      const found: Stages[] = [];
      for (const note of notes) {
        found.push(
          await page.evaluate(
            ([script, name, text]) => new Promise<Stages>((done) => new Function(script).call(null, name, text, done)),
            [stagesScript, worker, note.text] as const,
          ),
        );
      }
      engines.push(["Chromium", found]);
    } finally {
      await browser.close();
      await devhost.stop();
      devhost.folders.dispose();
    }
    const rows = [`stage${" ".repeat(45)} | ${notes.map((note) => engines.map(([engine]) => `${note.title.slice(10)} ${engine}`.padStart(18)).join(" | ")).join(" | ")}`];
    // In the order the stages run (one engine keeps the keys in that order).
    for (const stage of Object.keys(engines.at(-1)![1][0][0])) {
      const cells = notes.flatMap((_, index) => engines.map(([, found]) => `${median(found[index].map((run) => run[stage])).toFixed(0)} ms`.padStart(18)));
      rows.push(`${stage.padEnd(50)} | ${cells.join(" | ")}`);
    }
    console.log(`parse in a worker, medians of 5 (the machine may be shared):\n${rows.join("\n")}`);
  });
});
