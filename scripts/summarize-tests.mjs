// Sums the test results of every layer into one closing line,
// "N passed, N failed, N skipped", and exits non-zero on any failure. A
// layer that left no result file (it crashed or did not build) counts as
// one failure.
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";

const dir = process.argv[2];
const skipSanitizers = process.env.LUMRA_SKIP_SANITIZERS === "1";
const layers = [
  { file: "host.json", kind: "gtest" },
  ...(skipSanitizers ? [] : [{ file: "host-asan.json", kind: "gtest" }, { file: "host-tsan.json", kind: "gtest" }]),
  { file: "unit.json", kind: "vitest" },
  { file: "e2e.json", kind: "vitest" },
];

let passed = 0;
let failed = 0;
let skipped = 0;
for (const layer of layers) {
  const file = path.join(dir, layer.file);
  if (!existsSync(file)) {
    console.log(`${layer.file}: no results (the layer did not run to the end)`);
    failed += 1;
    continue;
  }
  const report = JSON.parse(readFileSync(file, "utf8"));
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
  console.log(`${layer.file}: ${p} passed, ${f} failed, ${s} skipped`);
  passed += p;
  failed += f;
  skipped += s;
}
console.log(`${passed} passed, ${failed} failed, ${skipped} skipped`);
process.exit(failed > 0 ? 1 : 0);
