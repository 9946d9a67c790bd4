import type { Browser } from "playwright-core";
import { afterAll, beforeAll, describe, it } from "vitest";
import { launchBrowser, newPage } from "../../tests/e2e/support/browser";
import { startDevhost } from "../../tests/e2e/support/devhost";
import { appBinary, devhostBinary } from "../../tests/e2e/support/paths";
import { hasDisplay, startWebDriver, waitFor, WebDriverSession } from "../../tests/e2e/support/real-window";
import { processesFor, treeRssMb } from "../support/process-tree";
import type { UserFolders } from "../../tests/e2e/support/user-folders";
import { userFoldersWith } from "./library-files";

// One program showing one library, in Chromium through the devhost or in
// the real window through WebKitWebDriver, behind the same few calls. Every
// time is taken inside the page, so neither driver's latency counts.

export interface Build {
  name: string;
  devhost: string;
  app: string;
  // The page's signal that every folder is listed, as a script expression.
  everyFolderListed: (folders: number) => string;
  // And that every note is in the panel's copy.
  everyNoteIn: string;
}

export const currentBuild: Build = {
  name: "new",
  devhost: devhostBinary,
  app: appBinary,
  // The list may be drawn a screen at a time, so it says how many it holds.
  everyFolderListed: (folders) =>
    `document.querySelector("ul[data-folder-count]")?.getAttribute("data-folder-count") === "${folders}"`,
  // The column is in use with the folders; the list is busy until the notes are in.
  everyNoteIn: `!!document.querySelector("ul[data-folder-count][aria-busy='false']")`,
};

// The previous main, built elsewhere: LUMRA_BASELINE is its build folder.
// It draws every folder's row, each with its options button.
export const baselineBuild: Build | undefined = process.env.LUMRA_BASELINE
  ? {
      name: "baseline",
      devhost: `${process.env.LUMRA_BASELINE}/lumra-devhost`,
      app: `${process.env.LUMRA_BASELINE}/lumra`,
      everyFolderListed: (folders) => `document.querySelectorAll(".three-dots-button").length === ${folders}`,
      // Its column was busy until every note was in.
      everyNoteIn: `!!document.querySelector("section[aria-label='Folders'][aria-busy='false']")`,
    }
  : undefined;

export interface ProgramPage {
  // Runs `source`, the text of an async function taking no argument, in the page.
  run<T>(source: string): Promise<T>;
  // Navigates to the program's document again.
  navigate(): Promise<void>;
  // The page's live JS heap after a full collection, where the engine tells it.
  heapMb(): Promise<number | undefined>;
  // The program's whole process tree, where it is a process of its own.
  rssMb(): number | undefined;
  close(): Promise<void>;
}

const interactive = `!!document.querySelector("section[aria-label='Folders'][aria-busy='false']")`;

export interface LoadTimes {
  listed: number;
  interactive: number;
  notesIn: number;
  // The signal already held when the probe started, so its time is an upper bound.
  late: boolean;
}

// Frames from the probe's start until the three signals hold, timed from
// the start of navigation (performance.now()'s origin).
export function loadProbe(build: Build, folders: number, timeoutMs: number): string {
  return `async () => {
    const listed = () => ${build.everyFolderListed(folders)};
    const interactive = () => ${interactive};
    const notesIn = () => ${build.everyNoteIn};
    const times = {};
    let late = false;
    for (let first = true; ; first = false) {
      const now = performance.now();
      if (times.listed === undefined && listed()) (times.listed = now), (late ||= first);
      if (times.interactive === undefined && interactive()) (times.interactive = now), (late ||= first);
      if (times.notesIn === undefined && notesIn()) (times.notesIn = now), (late ||= first);
      if (times.listed !== undefined && times.interactive !== undefined && times.notesIn !== undefined) return { ...times, late };
      if (now > ${timeoutMs}) throw new Error("not loaded after ${timeoutMs} ms: " + JSON.stringify(times));
      await new Promise((resolve) => requestAnimationFrame(resolve));
    }
  }`;
}

// Frames until the panel is interactive; answers the time from the start of
// navigation.
export const interactiveProbe = (timeoutMs: number) => `async () => {
  while (!(${interactive})) {
    if (performance.now() > ${timeoutMs}) throw new Error("the folder column is still busy after ${timeoutMs} ms");
    await new Promise((resolve) => requestAnimationFrame(resolve));
  }
  return performance.now();
}`;

// Waits for the first display; a program that fails to show it is closed.
async function opened(program: ProgramPage, timeoutMs: number, prepare: () => Promise<unknown>) {
  try {
    await prepare();
    await program.run(interactiveProbe(timeoutMs));
  } catch (error) {
    await program.close();
    throw error;
  }
}

export async function openInChromium(browser: Browser, build: Build, library: string | undefined, timeoutMs: number): Promise<ProgramPage> {
  const devhost = await startDevhost(userFoldersWith(library), build.devhost);
  const { context, page } = await newPage(browser, { locale: "en-US" });
  const program: ProgramPage = {
    run: (source) => page.evaluate(`(${source})()`),
    async navigate() {
      await page.goto("about:blank");
      await page.goto(devhost.origin, { waitUntil: "commit" });
    },
    async heapMb() {
      const cdp = await context.newCDPSession(page);
      await cdp.send("Performance.enable");
      await cdp.send("HeapProfiler.collectGarbage");
      const { metrics } = await cdp.send("Performance.getMetrics");
      await cdp.detach();
      return metrics.find((metric) => metric.name === "JSHeapUsedSize")!.value / 2 ** 20;
    },
    rssMb: () => undefined,
    async close() {
      await context.close();
      await devhost.stop();
      devhost.folders.dispose();
    },
  };
  await opened(program, timeoutMs, () => page.goto(devhost.origin));
  return program;
}

export async function openInRealWindow(build: Build, library: string | undefined, timeoutMs: number): Promise<ProgramPage> {
  const folders = userFoldersWith(library);
  const driver = await startWebDriver(folders);
  const session = await WebDriverSession.start(driver.base, build.app);
  const program: ProgramPage = {
    run: async (source) => {
      const answer = await session.executeAsync<{ value?: unknown; error?: string }>(
        `const done = arguments[arguments.length - 1];
         (${source})().then((value) => done({ value }), (error) => done({ error: String(error) }));`,
      );
      if (answer.error) throw new Error(answer.error);
      return answer.value as never;
    },
    navigate: () => session.navigate("lumra://localhost/"),
    heapMb: async () => undefined,
    rssMb: () => treeRssMb(folders.env.XDG_CONFIG_HOME),
    close: () => closeRealWindow(session, driver, folders),
  };
  await opened(program, timeoutMs, () => documentIn(driver.base, session, timeoutMs));
  return program;
}

// Opens a build over a library (none: an empty one) in one of the engines.
// Ends the session and the driver, then removes the user's folders once the
// program's processes are gone: helpers still writing into them would bring
// them back.
export async function closeRealWindow(session: WebDriverSession, driver: { stop: () => Promise<void> }, folders: UserFolders) {
  await session.end();
  await driver.stop();
  const home = folders.env.XDG_CONFIG_HOME;
  await waitFor(async () => processesFor(home).length === 0 || undefined, "the program's processes to end", 10_000).catch(() => undefined);
  folders.dispose();
}

// Waits for the real window's document, with the session's script timeout
// raised past `timeoutMs` (the default, 30 s, is shorter than a slow load).
// An async script started before the document is in would end with the
// page it ran in.
export async function documentIn(base: string, session: WebDriverSession, timeoutMs: number) {
  await fetch(`${base}/session/${session.id}/timeouts`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ script: timeoutMs + 10_000 }),
  });
  await waitFor(
    () => session.execute<boolean>("return (document.readyState === 'complete' && typeof window.__HOST_BRIDGE__ === 'object') || undefined"),
    "the program's document",
  );
}

export type Open = (build: Build, library: string | undefined) => Promise<ProgramPage>;

// One measure in both engines: Chromium against the devhost, and the real
// window where there is a display.
export function inBothEngines(title: string, timeoutMs: number, measure: (where: string, open: Open) => Promise<void>) {
  describe(title, () => {
    let browser: Browser;
    beforeAll(async () => {
      browser = await launchBrowser();
    });
    afterAll(() => browser?.close());

    it("in Chromium against the devhost", { timeout: 3_600_000 }, async () => {
      await measure("Chromium", (build, library) => openInChromium(browser, build, library, timeoutMs));
    });

    it.skipIf(!hasDisplay)("in the real window", { timeout: 3_600_000 }, async () => {
      await measure("real window", (build, library) => openInRealWindow(build, library, timeoutMs));
    });
  });
}
