// Navigation-to-first-paint of the document in Debian's Chromium against
// lumra-devhost, median of N runs, beside the bare skeleton (the same page
// with its script answered empty) as the baseline. Also prints the sizes of
// the first-paint script and style sheet, raw and brotli.
//
//   node bench/web/first-paint.mjs [runs]
//
// LUMRA_BUILD_DIR (default build/) and LUMRA_DIST_DIR (default dist/) name
// the devhost's build and the web build; LUMRA_BENCH_VERBOSE=1 prints every
// sample with its resource timings.
import { spawn } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants } from "node:zlib";
import { chromium } from "playwright-core";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const buildDir = process.env.LUMRA_BUILD_DIR ?? path.join(repo, "build");
const distDir = process.env.LUMRA_DIST_DIR ?? path.join(repo, "dist");
const runs = Number(process.argv[2] ?? 10);

function sizes() {
  const assets = path.join(distDir, "assets");
  return readdirSync(assets).map((name) => {
    const bytes = readFileSync(path.join(assets, name));
    const brotli = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
    return { name, raw: bytes.length, brotli };
  });
}

async function startDevhost(home) {
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: `${home}/config`,
    XDG_DATA_HOME: `${home}/data`,
    XDG_CACHE_HOME: `${home}/cache`,
  };
  const child = spawn(path.join(buildDir, "lumra-devhost"), ["--port", "0"], { env, stdio: ["ignore", "pipe", "inherit"] });
  const origin = await new Promise((resolve) => createInterface({ input: child.stdout }).once("line", resolve));
  return { origin: origin.trim(), stop: () => child.kill("SIGTERM") };
}

// Paint timings of one fresh navigation, in ms from navigation start; `drawn`
// is when the application first put something into #root.
async function measure(browser, origin, skeletonOnly) {
  const context = await browser.newContext({
    viewport: { width: 1024, height: 768 },
    locale: "en-US",
    // The devhost's HTTP library compresses answers on the fly when asked;
    // LUMRA_BENCH_IDENTITY=1 asks for plain bytes, as the real window gets.
    ...(process.env.LUMRA_BENCH_IDENTITY ? { extraHTTPHeaders: { "Accept-Encoding": "identity" } } : {}),
  });
  const page = await context.newPage();
  if (skeletonOnly) await page.route("**/assets/*.js", (route) => route.fulfill({ contentType: "text/javascript", body: "" }));
  await page.addInitScript(() => {
    new MutationObserver((_, observer) => {
      if (document.getElementById("root")?.childElementCount) {
        window.__drawn = performance.now();
        observer.disconnect();
      }
    }).observe(document, { childList: true, subtree: true });
  });
  await page.goto(origin, { waitUntil: "networkidle" });
  if (!skeletonOnly) await page.waitForFunction(() => window.__drawn !== undefined);
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  const timing = await page.evaluate(() => {
    const paint = Object.fromEntries(performance.getEntriesByType("paint").map((entry) => [entry.name, entry.startTime]));
    return {
      firstPaint: paint["first-paint"],
      firstContentfulPaint: paint["first-contentful-paint"],
      drawn: window.__drawn,
      resources: performance
        .getEntriesByType("resource")
        .map((entry) => `${new URL(entry.name).pathname} ${entry.startTime.toFixed(0)}-${entry.responseEnd.toFixed(0)} ms`),
    };
  });
  await context.close();
  return timing;
}

const median = (values) => {
  const known = values.filter((value) => typeof value === "number").sort((a, b) => a - b);
  if (known.length === 0) return "n/a";
  const middle = Math.floor(known.length / 2);
  return (known.length % 2 ? known[middle] : (known[middle - 1] + known[middle]) / 2).toFixed(1);
};

const home = mkdtempSync(path.join(os.tmpdir(), "lumra-bench-"));
const devhost = await startDevhost(home);
const browser = await chromium.launch({
  executablePath: process.env.LUMRA_CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
try {
  for (const { name, raw, brotli } of sizes()) console.log(`${name}: ${raw} B raw, ${brotli} B brotli`);
  for (const [label, skeletonOnly] of [["skeleton only", true], ["application", false]]) {
    await measure(browser, devhost.origin, skeletonOnly); // warm-up, not counted
    const samples = [];
    for (let run = 0; run < runs; run++) samples.push(await measure(browser, devhost.origin, skeletonOnly));
    if (process.env.LUMRA_BENCH_VERBOSE) for (const sample of samples) console.log(sample);
    console.log(
      `${label}: first paint ${median(samples.map((s) => s.firstPaint))} ms, ` +
        `first contentful paint ${median(samples.map((s) => s.firstContentfulPaint))} ms, ` +
        `drawn ${median(samples.map((s) => s.drawn))} ms (median of ${runs})`,
    );
  }
} finally {
  await browser.close();
  devhost.stop();
  rmSync(home, { recursive: true, force: true });
}
