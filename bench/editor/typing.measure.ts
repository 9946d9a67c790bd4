import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { brotliCompressSync, constants } from "node:zlib";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, describe, it } from "vitest";
import { launchBrowser, newPage } from "../../tests/e2e/support/browser";
import { startDevhost } from "../../tests/e2e/support/devhost";
import { repoRoot } from "../../tests/e2e/support/paths";
import { hasDisplay, startWebDriver, WebDriverSession } from "../../tests/e2e/support/real-window";
import { userFoldersWith } from "../library/library-files";
import { baselineBuild, closeRealWindow, currentBuild, documentIn, interactiveProbe, type Build } from "../library/program-pages";
import { median, medianOfRuns } from "../support/figures";
import { pressKeys } from "../support/webdriver-keys";
import { sampleNote } from "./sample-notes";

// Typing into the note editor and opening a long note, in the real window
// (WebKitGTK through WebKitWebDriver) and in Chromium against the devhost,
// for this build and the previous one (LUMRA_BASELINE, its build folder)
// in the same run:
//
//   LUMRA_BASELINE=<baseline>/build xvfb-run -a -s "-screen 0 1280x1024x24" \
//     npx vitest run --config bench/vitest.bench.config.ts typing
//
// Key stroke: with a note of 10 KB, 100 KB and 1 MB open, 30 printable
// characters typed at its end, one at a time. Each is timed in the page from
// its keydown event's time stamp (falling back to the time a capturing
// listener on the window saw it) to the frame after it: the listener asks
// for an animation frame and, from that frame's callback, a zero timeout,
// which runs once the frame that holds the key's change is painted. The next
// key goes only once that time is in, after a short typist's pause. The
// character count in the status bar and the text at the end of the editing
// surface must show all 30 characters, or the figures are marked void.
//
// Each build is measured in LUMRA_BENCH_WINDOWS fresh windows (3 unless
// set), the builds taking turns; a row gives the median and worst of every
// key in every window, then each window's own median, as one window's
// median moves by a millisecond or two from one run to the next.
//
// Opening: a click on the 1 MB note's row until the frame after the editing
// surface shows the note's first line, from a small note each time.
//
// The editing surface is whatever the build has: a contenteditable text box
// (CodeMirror's .cm-content) or a text area. Figures only; nothing here
// asserts on time.

const TYPED = "the quick brown fox jumps over"; // 30 characters
const PAUSE_MS = 50;
const OPENS = 5;
const WINDOWS = Number(process.env.LUMRA_BENCH_WINDOWS ?? 3);
const TIMEOUT_MS = 60_000;
const FOLDER = "Bench";
const SMALL = { title: "Small", content: "# Small\n\nA few words to switch to.\n" };
const SIZES = [
  { label: "10 KB", title: "Ten KB", bytes: 10_000, blocks: 5 },
  { label: "100 KB", title: "Hundred KB", bytes: 100_000, blocks: 50 },
  { label: "1 MB", title: "One MB", bytes: 1_000_000, blocks: 500 },
];
const LARGEST = SIZES[SIZES.length - 1];
// Every note starts with its title as a heading, which tells them apart on screen.
const noteContent = (size: (typeof SIZES)[number]) => `# ${size.title}\n\n${sampleNote(size.bytes, size.blocks, 8)}`;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// The word after the character count in the status bar, in every language.
const charactersWords = readdirSync(path.join(repoRoot, "ui/public/locales")).flatMap((language) => {
  const catalogue = JSON.parse(readFileSync(path.join(repoRoot, "ui/public/locales", language, "translation.json"), "utf8"));
  return catalogue.editor?.characters ? [catalogue.editor.characters as string] : [];
});

// Helpers every page script starts with.
const pageTools = `
  const surface = () => document.querySelector("[role=textbox][contenteditable=true], .cm-content, textarea");
  const textOf = (element) => (element instanceof HTMLTextAreaElement ? element.value : element.textContent);
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const afterPaint = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const characterCount = () => {
    const words = ${JSON.stringify(charactersWords)};
    for (const element of document.querySelectorAll("footer *")) {
      const text = element.textContent.trim();
      if (element.children.length === 0 && words.some((word) => text.endsWith(word)) && /\\d/.test(text)) return Number(text.replace(/\\D/g, ""));
    }
    return null;
  };
`;
const script = (body: string) => `async () => { ${pageTools} ${body} }`;

// Clicks the note's row; answers the time until the frame after the editing
// surface shows the note's heading.
const openNote = (title: string) =>
  script(`
    const heading = ${JSON.stringify(`# ${title}`)};
    const row = [...document.querySelectorAll("section[aria-label] li button")].find((button) => button.textContent.trim() === ${JSON.stringify(title)});
    if (!row) throw new Error("no row for " + heading);
    const shows = () => {
      const element = surface();
      if (!element) return false;
      // A view that draws only what is on screen holds the heading once it shows the note's top.
      return element instanceof HTMLTextAreaElement ? element.value.startsWith(heading) : element.textContent.includes(${JSON.stringify(title)});
    };
    const start = performance.now();
    row.click();
    // Checked at each frame's start: a change in by then is in that frame.
    for (;;) {
      await frame();
      if (shows()) break;
      if (performance.now() - start > ${TIMEOUT_MS}) throw new Error(heading + " not shown");
    }
    await new Promise((resolve) => setTimeout(resolve, 0));
    return performance.now() - start;
  `);

const expandFolder = script(`
  const folder = document.querySelector(${JSON.stringify(`[title='${FOLDER}']`)});
  const toggle = folder?.querySelector("button");
  if (!toggle) throw new Error("no folder ${FOLDER}");
  if (toggle.getAttribute("aria-expanded") !== "true") toggle.click();
  while (![...document.querySelectorAll("li button")].some((button) => button.textContent.trim() === ${JSON.stringify(SMALL.title)})) await frame();
`);

// Focuses the editing surface, the caret at the end where the element allows
// it directly; Control+End follows either way.
const focusSurface = script(`
  const element = surface();
  if (!element) throw new Error("no editing surface");
  element.focus();
  if (element instanceof HTMLTextAreaElement) element.setSelectionRange(element.value.length, element.value.length);
  return element instanceof HTMLTextAreaElement ? "text area" : "contenteditable " + element.className;
`);

// The editor colours what is on screen once its parse of the note reaches
// there, which in a long note takes a moment after a jump to its end: keys
// are timed only once the last block's code is coloured.
const coloured = script(`
  const start = performance.now();
  while (document.querySelector(".cm-content") && !document.querySelector(".cm-content .cm-line:nth-last-child(2) span")) {
    if (performance.now() - start > ${TIMEOUT_MS}) throw new Error("the end of the note is not coloured");
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
`);

const startRecording = script(`
  if (!window.__keyFrames) {
    const state = (window.__keyFrames = { on: false, times: [] });
    window.addEventListener("keydown", (event) => {
      if (!state.on) return;
      const seen = performance.now();
      const stamp = event.timeStamp > 0 && event.timeStamp <= seen ? event.timeStamp : seen;
      requestAnimationFrame(() => setTimeout(() => state.times.push(performance.now() - stamp), 0));
    }, { capture: true });
  }
  await afterPaint();
  await afterPaint();
  window.__keyFrames.times = [];
  window.__keyFrames.on = true;
  return characterCount();
`);

const keyFramesIn = (count: number) =>
  script(`
    const start = performance.now();
    while (window.__keyFrames.times.length < ${count}) {
      if (performance.now() - start > ${TIMEOUT_MS}) throw new Error("no frame for key ${count}");
      await new Promise((resolve) => setTimeout(resolve, 2));
    }
  `);

const stopRecording = script(`
  window.__keyFrames.on = false;
  await afterPaint();
  const element = surface();
  return { times: window.__keyFrames.times, count: characterCount(), endsTyped: !!element && textOf(element).trimEnd().endsWith(${JSON.stringify(TYPED)}) };
`);

// One program with the bench notes, in one engine.
interface EditorWindow {
  run<T>(source: string): Promise<T>;
  type(character: string): Promise<void>;
  controlEnd(): Promise<void>;
  close(): Promise<void>;
}

// app.db as each build's first display makes it, with the bench notes put
// in by sqlite3 while no program has it open.
async function seededDatabase(browser: Browser, build: Build, into: string): Promise<string> {
  const devhost = await startDevhost(userFoldersWith(undefined), build.devhost);
  try {
    const { context, page } = await newPage(browser, { locale: "en-US" });
    await page.goto(devhost.origin);
    await page.locator("section[aria-label='Folders'][aria-busy='false']").waitFor({ timeout: TIMEOUT_MS });
    await context.close();
    await devhost.stop();
    const file = path.join(into, `${build.name}.db`);
    copyFileSync(path.join(devhost.folders.configDir, "app.db"), file);
    const notes = [SMALL, ...SIZES.map((size) => ({ title: size.title, content: noteContent(size) }))];
    const statements = notes.map((note, index) => {
      const text = path.join(into, `note-${index}.md`);
      writeFileSync(text, note.content);
      return `INSERT INTO note (title, content, date_created, folder_id) SELECT '${note.title}', CAST(readfile('${text}') AS TEXT), datetime('now'), id FROM folders WHERE name = '${FOLDER}';`;
    });
    execFileSync("sqlite3", [file, `INSERT INTO folders (name, date_created) VALUES ('${FOLDER}', datetime('now'));${statements.join("")}`]);
    return file;
  } finally {
    await devhost.stop();
    devhost.folders.dispose();
  }
}

async function openInChromium(browser: Browser, build: Build, database: string): Promise<EditorWindow> {
  const devhost = await startDevhost(userFoldersWith(database), build.devhost);
  const { context, page } = await newPage(browser, { locale: "en-US", width: 1280, height: 900 });
  page.on("dialog", (dialog) => void dialog.accept());
  const program: EditorWindow = {
    run: (source) => page.evaluate(`(${source})()`),
    type: (character) => page.keyboard.type(character),
    controlEnd: () => page.keyboard.press("Control+End"),
    async close() {
      await context.close();
      await devhost.stop();
      devhost.folders.dispose();
    },
  };
  try {
    await page.goto(devhost.origin);
    await program.run(interactiveProbe(TIMEOUT_MS));
  } catch (error) {
    await program.close();
    throw error;
  }
  return program;
}

async function openInRealWindow(build: Build, database: string): Promise<EditorWindow> {
  const folders = userFoldersWith(database);
  const driver = await startWebDriver(folders);
  const session = await WebDriverSession.start(driver.base, build.app);
  const program: EditorWindow = {
    async run(source) {
      const answer = await session.executeAsync<{ value?: unknown; error?: string }>(
        `const done = arguments[arguments.length - 1];
         (${source})().then((value) => done({ value }), (error) => done({ error: String(error) }));`,
      );
      if (answer.error) throw new Error(answer.error);
      return answer.value as never;
    },
    type: (character) => pressKeys(driver.base, session.id, [character]),
    controlEnd: () => pressKeys(driver.base, session.id, ["\uE009", "\uE010"]),
    close: () => closeRealWindow(session, driver, folders),
  };
  try {
    await documentIn(driver.base, session, TIMEOUT_MS);
    await program.run(interactiveProbe(TIMEOUT_MS));
  } catch (error) {
    await program.close();
    throw error;
  }
  return program;
}

interface Typing {
  times: number[];
  // What arrived: the status bar's count went up by 30 and the text ends with the keys.
  counted: number | null;
  endsTyped: boolean;
  surface: string;
}

interface Figures {
  opens: number[];
  typing: Map<string, Typing>;
}

async function typeAtEnd(program: EditorWindow): Promise<Typing> {
  const surface = await program.run<string>(focusSurface);
  await program.controlEnd();
  await program.run(coloured);
  await sleep(300);
  const before = await program.run<number | null>(startRecording);
  for (let key = 0; key < TYPED.length; key++) {
    await program.type(TYPED[key]);
    await program.run(keyFramesIn(key + 1));
    await sleep(PAUSE_MS);
  }
  await sleep(300);
  const after = await program.run<{ times: number[]; count: number | null; endsTyped: boolean }>(stopRecording);
  return {
    times: after.times,
    counted: before !== null && after.count !== null ? after.count - before : null,
    endsTyped: after.endsTyped,
    surface,
  };
}

async function measureBuild(program: EditorWindow): Promise<Figures> {
  await program.run(expandFolder);
  // The first opening fetches what the editor needs; not counted.
  await program.run(openNote(SMALL.title));
  await program.run(openNote(LARGEST.title));
  await program.run(openNote(SMALL.title));
  const opens: number[] = [];
  for (let run = 0; run < OPENS; run++) {
    await sleep(300);
    opens.push(await program.run<number>(openNote(LARGEST.title)));
    await sleep(300);
    await program.run(openNote(SMALL.title));
  }
  const typing = new Map<string, Typing>();
  for (const size of SIZES) {
    await program.run(openNote(size.title));
    await sleep(500);
    typing.set(size.label, await typeAtEnd(program));
    // Away from the edited note, so the next one opens afresh.
    await program.run(openNote(SMALL.title));
  }
  return { opens, typing };
}

const ms = (value: number) => `${value.toFixed(1)} ms`;

// Every window's keys pooled, then each window's own median.
function typingCell(runs: (Typing | undefined)[]): string {
  const typed = runs.filter((typing): typing is Typing => typing !== undefined);
  if (!typed.length) return "-";
  const times = typed.flatMap((typing) => typing.times);
  const perWindow = typed.map((typing) => median(typing.times).toFixed(0)).join(", ");
  const figures = `${ms(median(times))} / ${ms(Math.max(...times))} (windows ${perWindow})`;
  const short = typed.filter((typing) => typing.counted !== TYPED.length || !typing.endsTyped);
  if (!short.length) return figures;
  const first = short[0];
  return `VOID (count +${first.counted ?? "?"}, text ${first.endsTyped ? "at the end" : "missing"}) ${figures}`;
}

function printTable(where: string, results: Map<Build, Figures[]>) {
  const builds = [...results.keys()];
  const rows = [
    ["note", ...builds.map((build) => `${build.name}: median / worst`)],
    ...SIZES.map((size) => [size.label, ...builds.map((build) => typingCell(results.get(build)!.map((run) => run.typing.get(size.label))))]),
  ];
  const widths = rows[0].map((_, column) => Math.max(...rows.map((row) => row[column].length)));
  const line = (row: string[]) => row.map((cell, column) => cell.padEnd(widths[column])).join(" | ");
  const surfaces = builds.map((build) => `${build.name} ${results.get(build)![0].typing.get(SIZES[0].label)?.surface}`).join(", ");
  console.log(
    [
      `typing, ${where}: key down to the frame after it, ${TYPED.length} keys at the end of the note (editing surface: ${surfaces})`,
      line(rows[0]),
      widths.map((width) => "-".repeat(width)).join("-|-"),
      ...rows.slice(1).map(line),
      ...builds.map((build) => `opening the 1 MB note, ${where}, ${build.name}: ${medianOfRuns(results.get(build)!.flatMap((run) => run.opens))}`),
    ].join("\n"),
  );
  // LUMRA_BENCH_VERBOSE=1: every key's time, in the order typed.
  if (process.env.LUMRA_BENCH_VERBOSE)
    for (const build of builds)
      for (const [window, run] of results.get(build)!.entries())
        for (const [label, typing] of run.typing)
          console.log(`${where}, ${build.name}, window ${window + 1}, ${label}: ${typing.times.map((time) => time.toFixed(0)).join(" ")}`);
}

// The first-paint script and the chunks that hold an editor view (those
// that draw CodeMirror's .cm-content), brotli at quality 11 as the asset
// table stores them.
function scriptSizes(distDir: string) {
  const assets = path.join(distDir, "assets");
  const chunks = readdirSync(assets)
    .filter((name) => name.endsWith(".js"))
    .map((name) => {
      const bytes = readFileSync(path.join(assets, name));
      return { bytes, entry: /^index-[\w-]{8}\.js$/.test(name), editor: bytes.includes("cm-content") };
    })
    .filter((chunk) => chunk.entry || chunk.editor)
    .map((chunk) => ({ ...chunk, brotli: brotliCompressSync(chunk.bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length }));
  const sum = (list: typeof chunks) => list.reduce((total, chunk) => total + chunk.brotli, 0);
  const editorChunks = chunks.filter((chunk) => chunk.editor && !chunk.entry);
  return {
    firstPaint: sum(chunks.filter((chunk) => chunk.entry)),
    editorInFirstPaint: chunks.some((chunk) => chunk.entry && chunk.editor),
    editorChunks: editorChunks.length,
    editorBrotli: sum(editorChunks),
  };
}

const builds = [...(baselineBuild ? [baselineBuild] : []), currentBuild];
const distDirs = new Map<Build, string>([
  [currentBuild, process.env.LUMRA_DIST_DIR ?? path.join(repoRoot, "dist")],
  ...(baselineBuild ? [[baselineBuild, process.env.LUMRA_BASELINE_DIST ?? path.resolve(process.env.LUMRA_BASELINE!, "../dist")] as const] : []),
]);

describe("typing in the note editor", () => {
  let browser: Browser;
  let workDir: string;
  const databases = new Map<Build, string>();
  beforeAll(async () => {
    browser = await launchBrowser();
    workDir = mkdtempSync(path.join(os.tmpdir(), "lumra-bench-typing-"));
    for (const build of builds) databases.set(build, await seededDatabase(browser, build, workDir));
  }, 300_000);
  afterAll(async () => {
    await browser?.close();
    if (workDir) rmSync(workDir, { recursive: true, force: true });
  });

  it("script sizes", () => {
    const kb = (bytes: number) => `${(bytes / 1024).toFixed(1)} KB`;
    for (const build of builds) {
      const dist = distDirs.get(build)!;
      if (!existsSync(path.join(dist, "assets"))) {
        console.log(`script sizes, ${build.name}: no web build at ${dist}`);
        continue;
      }
      const sizes = scriptSizes(dist);
      console.log(
        `script sizes, ${build.name} (${dist}): first-paint script ${kb(sizes.firstPaint)} brotli` +
          `${sizes.editorInFirstPaint ? " (holds the editor view)" : ""}; editor view chunks ${sizes.editorChunks}, ${kb(sizes.editorBrotli)} brotli`,
      );
    }
  });

  const measure = async (where: string, open: (build: Build, database: string) => Promise<EditorWindow>) => {
    const results = new Map<Build, Figures[]>(builds.map((build) => [build, []]));
    for (let window = 0; window < WINDOWS; window++)
      for (const build of builds) {
        const program = await open(build, databases.get(build)!);
        try {
          results.get(build)!.push(await measureBuild(program));
        } finally {
          await program.close();
        }
      }
    printTable(where, results);
  };

  it.skipIf(!hasDisplay)("in the real window", { timeout: 2_700_000 }, () => measure("real window", openInRealWindow));

  it("in Chromium against the devhost", { timeout: 2_700_000 }, () =>
    measure("Chromium", (build, database) => openInChromium(browser, build, database)));
});
