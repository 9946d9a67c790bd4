import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { startDevhost } from "../support/devhost";
import { appBinary, buildDir } from "../support/paths";

// The version has one source, CMake's project(); the program and the web
// document (built by another tool, beside a package.json that also has a
// version field) must state that one.
const cmakeVersion = /^CMAKE_PROJECT_VERSION:STATIC=(.*)$/m.exec(readFileSync(path.join(buildDir, "CMakeCache.txt"), "utf8"))?.[1];

describe("the version", () => {
  it("is CMake's project version in `lumra --version` and in the document the host serves", async () => {
    expect(cmakeVersion).toMatch(/^\d+\.\d+\.\d+$/);
    const run = spawnSync(appBinary, ["--version"], { encoding: "utf8", env: { ...process.env, DISPLAY: "" } });
    expect({ status: run.status, stdout: run.stdout }).toEqual({ status: 0, stdout: `lumra ${cmakeVersion}\n` });

    const devhost = await startDevhost();
    try {
      const html = await (await fetch(devhost.origin)).text();
      expect(/<meta name="application-version" content="([^"]*)"/.exec(html)?.[1]).toBe(cmakeVersion);
    } finally {
      await devhost.stop();
    }
  });
});
