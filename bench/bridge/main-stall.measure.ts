import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { describe, it } from "vitest";
import { buildDir } from "../../tests/e2e/support/paths";
import { hasDisplay, startWebDriver, waitFor, WebDriverSession } from "../../tests/e2e/support/real-window";
import { LIBRARY_SIZES, noteCount, seededLibrary, userFoldersWith } from "../library/library-files";

// The real window's main thread, probed by build/liblumra-main-stall-probe.so
// (see its header): its longest stall, and how many stalls of 16 ms or more
// (a dropped frame), while
//   - the Data tab exports a 10,000-note library (the probe answers the
//     folder chooser), and
//   - the page sends five calls of 8 MB each (a long note's save is one).
// Compare builds interleaved, on the same load:
//   LUMRA_STALL_BINARIES=/tmp/before/lumra,build/lumra LUMRA_STALL_ROUNDS=3 \
//     xvfb-run -a npx vitest run --config bench/vitest.bench.config.ts main-stall
// (each binary must be named "lumra": the probe only wakes in that program).

const binaries = (process.env.LUMRA_STALL_BINARIES ?? path.join(buildDir, "lumra")).split(",").map((b) => path.resolve(b));
const rounds = Number(process.env.LUMRA_STALL_ROUNDS ?? 1);
const probe = path.join(buildDir, "liblumra-main-stall-probe.so");
const size = LIBRARY_SIZES[0];
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const nowUs = () => Number(process.hrtime.bigint() / 1000n);

const bigCalls = `const done = arguments[arguments.length - 1];
  (async () => {
    const big = "x".repeat(8_000_000);
    for (let i = 0; i < 5; i++) {
      await window.__HOST_BRIDGE__.invoke("plugin:sql|select", { db: "sqlite:app.db", query: "SELECT length(?) AS n", values: [big] });
    }
  })().then(() => done("ok"), (e) => done(String(e)));`;

interface Stalls {
  longestMs: number;
  framesDropped: number;
}

function stallsBetween(file: string, from: number, to: number): Stalls {
  const gaps = readFileSync(file, "utf8")
    .split("\n")
    .filter(Boolean)
    .map((line) => line.split(" ").map(Number))
    .filter(([gap, end]) => end > from && end - gap < to)
    .map(([gap]) => gap / 1000);
  return { longestMs: Math.max(0, ...gaps), framesDropped: gaps.filter((gap) => gap >= 16).length };
}

async function measure(binary: string, library: string): Promise<{ exportMs: number; export: Stalls; big: Stalls }> {
  const folders = userFoldersWith(library);
  const scratch = mkdtempSync(path.join(os.tmpdir(), "lumra-stall-"));
  const stallFile = path.join(scratch, "stalls.txt");
  Object.assign(folders.env, {
    LD_PRELOAD: probe,
    LUMRA_STALL_FILE: stallFile,
    LUMRA_STALL_CHOSEN_FOLDER: scratch,
  });
  const driver = await startWebDriver(folders);
  try {
    const session = await WebDriverSession.start(driver.base, binary);
    await session.navigate("lumra://localhost/settings");
    await waitFor(() => session.execute<boolean>("return !!document.querySelector('[role=tab]') || undefined"), "settings");
    await session.click("//*[@role='tab' and normalize-space()='Data']");
    await sleep(3000); // the library's first load settles
    const exportFrom = nowUs();
    await session.click("//button[normalize-space()='Export notes…']");
    await waitFor(
      () => session.execute<boolean>("return !!document.querySelector('[data-data-outcome=exported], [data-data-outcome=failed]') || undefined"),
      "the export",
      300_000,
    );
    const exportTo = nowUs();
    if (await session.execute<boolean>("return !!document.querySelector('[data-data-outcome=failed]')")) {
      throw new Error("the export failed");
    }
    await sleep(1000);
    const bigFrom = nowUs();
    const sent = await session.executeAsync<string>(bigCalls);
    const bigTo = nowUs();
    if (sent !== "ok") throw new Error(`the large calls failed: ${sent}`);
    await sleep(200); // the probe's last gap is written
    const result = {
      exportMs: (exportTo - exportFrom) / 1000,
      export: stallsBetween(stallFile, exportFrom, exportTo),
      big: stallsBetween(stallFile, bigFrom, bigTo),
    };
    await session.end();
    return result;
  } finally {
    await driver.stop();
    folders.dispose();
    rmSync(scratch, { recursive: true, force: true });
  }
}

describe.skipIf(!hasDisplay)("the main thread during long work", () => {
  it(`stalls during a ${noteCount(size).toLocaleString("en")}-note export and 8 MB calls`, async () => {
    const library = await seededLibrary(size);
    for (let round = 1; round <= rounds; round++) {
      for (const binary of binaries) {
        const figures = await measure(binary, library);
        console.log(
          `${binary} round ${round}: export ${figures.exportMs.toFixed(0)} ms, longest stall ${figures.export.longestMs.toFixed(1)} ms, ` +
            `${figures.export.framesDropped} stalls >= 16 ms; 5 x 8 MB calls: longest stall ${figures.big.longestMs.toFixed(1)} ms, ` +
            `${figures.big.framesDropped} stalls >= 16 ms`,
        );
      }
    }
  }, 60_000 + rounds * binaries.length * 240_000);
});
