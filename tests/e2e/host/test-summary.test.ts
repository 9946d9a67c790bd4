import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { afterAll, describe, expect, it } from "vitest";

// The test command's closing line: a sanitized run whose tests all passed
// but whose program then reported (a leak, at exit) is a failure, and its
// report is shown.
const script = path.resolve(__dirname, "../../../scripts/summarize-tests.mjs");
const folders: string[] = [];
afterAll(() => folders.forEach((folder) => rmSync(folder, { recursive: true, force: true })));

const gtest = (tests: number) =>
  JSON.stringify({ testsuites: [{ testsuite: Array.from({ length: tests }, () => ({ result: "COMPLETED" })) }] });
const vitest = (tests: number) => JSON.stringify({ numPassedTests: tests, numFailedTests: 0, success: true });
const leak = "==123==ERROR: LeakSanitizer: detected memory leaks\nDirect leak of 64 byte(s) in 1 object(s) allocated from:";

function summarize(asanStatus: string, fuzzStatus: string) {
  const dir = mkdtempSync(path.join(os.tmpdir(), "lumra-summary-"));
  folders.push(dir);
  const files: Record<string, string> = {
    "host.json": gtest(3),
    "host-asan.json": gtest(3),
    "host-asan.status": asanStatus,
    "host-asan.log": asanStatus === "0" ? "" : leak,
    "host-tsan.json": gtest(3),
    "host-tsan.status": "0",
    "unit.json": vitest(2),
    "e2e.json": vitest(2),
    "fuzz-bridge_message.status": fuzzStatus,
    "fuzz-bridge_message.log": "stat::number_of_executed_units: 1000\nstat::average_exec_per_sec: 33\nstat::new_units_added: 4\n",
  };
  for (const [name, text] of Object.entries(files)) writeFileSync(path.join(dir, name), text);
  const run = spawnSync(process.execPath, [script, dir], { encoding: "utf8", env: { ...process.env, LUMRA_SKIP_SANITIZERS: "" } });
  return { status: run.status, output: run.stdout };
}

describe("the test command's summary", () => {
  it.each([
    ["every run clean", "0", "0", 0, "14 passed, 0 failed, 0 skipped"],
    ["a leak reported at exit", "1", "0", 1, "14 passed, 1 failed, 0 skipped"],
    ["a fuzzer finding", "0", "77", 1, "13 passed, 1 failed, 0 skipped"],
  ])("%s", (_, asan, fuzz, status, line) => {
    const summary = summarize(asan, fuzz);
    expect(summary.status).toBe(status);
    expect(summary.output.trim().split("\n").at(-1)).toBe(line);
    if (asan !== "0") expect(summary.output).toContain("Direct leak of 64 byte(s)");
  });
});
