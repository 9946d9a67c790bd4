// Sums the test results of every layer into one closing line,
// "N passed, N failed, N skipped", and exits non-zero on any failure. A
// layer that left no result file (it crashed or did not build) counts as
// one failure. A sanitized run also leaves its exit status (NAME.status) and
// output (NAME.log): a report at exit, such as a leak, comes after the
// results were written, so a non-zero status whose tests all passed counts
// as one more failure, and the report is shown. Each fuzz target counts as
// one test, passed when it ran its time out with nothing found.
import { existsSync, readFileSync, readdirSync } from "node:fs";
import path from "node:path";

const dir = process.argv[2];
const skipSanitizers = process.env.LUMRA_SKIP_SANITIZERS === "1";
const layers = [
  { file: "host.json", kind: "gtest" },
  ...(skipSanitizers
    ? []
    : [
        { file: "host-asan.json", kind: "gtest", recorded: "host-asan" },
        { file: "host-tsan.json", kind: "gtest", recorded: "host-tsan" },
      ]),
  { file: "unit.json", kind: "vitest" },
  { file: "e2e.json", kind: "vitest" },
];

const read = (name) => {
  const file = path.join(dir, name);
  return existsSync(file) ? readFileSync(file, "utf8") : undefined;
};

// The exit status a recorded run left, or undefined when it left none.
const statusOf = (name) => {
  const text = read(`${name}.status`);
  return text === undefined ? undefined : Number(text.trim());
};

// The sanitizer's or fuzzer's report in a run's output: from its first
// line to at most 60 lines on, or the output's last lines.
const reportStart =
  /^==\d+==(ERROR|WARNING)|^WARNING: ThreadSanitizer|runtime error:|^SUMMARY: |^INFO: (a leak|libFuzzer: out-of-memory)|==\d+== ERROR: libFuzzer|^ALARM: working on the last Unit/;
function showReport(name) {
  const lines = (read(`${name}.log`) ?? "").split("\n");
  const start = lines.findIndex((line) => reportStart.test(line));
  const shown = start >= 0 ? lines.slice(start, start + 60) : lines.slice(-30);
  console.log(`--- ${name}: report (whole output in ${path.join(dir, `${name}.log`)})`);
  for (const line of shown) console.log(`    ${line}`);
}

let passed = 0;
let failed = 0;
let skipped = 0;
function count(label, p, f, s) {
  console.log(`${label}: ${p} passed, ${f} failed, ${s} skipped`);
  passed += p;
  failed += f;
  skipped += s;
}

for (const layer of layers) {
  const text = read(layer.file);
  const status = layer.recorded ? statusOf(layer.recorded) : 0;
  if (layer.recorded && status !== 0 && status !== undefined) showReport(layer.recorded);
  if (text === undefined) {
    console.log(`${layer.file}: no results (the layer did not run to the end)`);
    failed += 1;
    continue;
  }
  const report = JSON.parse(text);
  let p = 0;
  let f = 0;
  let s = 0;
  if (layer.kind === "gtest") {
    for (const suite of report.testsuites ?? []) {
      for (const test of suite.testsuite ?? []) {
        if (test.result === "SKIPPED" || test.status === "NOTRUN") s += 1;
        else if (test.failures?.length) f += 1;
        else p += 1;
      }
    }
  } else {
    p = report.numPassedTests ?? 0;
    f = report.numFailedTests ?? 0;
    s = (report.numPendingTests ?? 0) + (report.numTodoTests ?? 0);
    // A file that failed to load has no failed test but did not succeed.
    if (report.success === false && f === 0) f = 1;
  }
  if (layer.recorded && status !== 0 && f === 0) {
    console.log(`${layer.file}: every test passed, but the program ended with status ${status ?? "unknown"}`);
    f = 1;
  }
  count(layer.file, p, f, s);
}

if (!skipSanitizers) {
  const names = existsSync(dir)
    ? readdirSync(dir)
        .filter((file) => /^fuzz-.+\.status$/.test(file) && file !== "fuzz-build.status")
        .map((file) => file.slice(0, -".status".length))
        .sort()
    : [];
  if (statusOf("fuzz-build") !== undefined) {
    console.log("fuzz: the targets did not build");
    failed += 1;
  } else if (names.length === 0) {
    console.log("fuzz: no target ran");
    failed += 1;
  }
  for (const name of names) {
    const log = read(`${name}.log`) ?? "";
    const stat = (key) => [...log.matchAll(new RegExp(`stat::${key}:\\s+(\\d+)`, "g"))].at(-1)?.[1] ?? "?";
    const status = statusOf(name);
    if (status !== 0) showReport(name);
    console.log(
      `${name}: ${status === 0 ? "nothing found" : `FOUND something (status ${status})`}; ` +
        `${stat("number_of_executed_units")} runs, ${stat("average_exec_per_sec")} per second, ` +
        `${stat("new_units_added")} new inputs`,
    );
    if (status === 0) passed += 1;
    else failed += 1;
  }
}

console.log(`${passed} passed, ${failed} failed, ${skipped} skipped`);
process.exit(failed > 0 ? 1 : 0);
