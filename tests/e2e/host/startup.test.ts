import { spawnSync } from "node:child_process";
import { existsSync, writeFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { appBinary, devhostBinary } from "../support/paths";
import { startDevhost } from "../support/devhost";
import { freshUserFolders } from "../support/user-folders";

describe("start-up", () => {
  it.each([
    ["lumra", appBinary, []],
    ["lumra-devhost", devhostBinary, ["--port", "0"]],
  ])("%s ends with status 101 and names the failure when the database folder cannot be made", (_, binary, args) => {
    const folders = freshUserFolders();
    try {
      const blocker = path.join(folders.root, "not-a-folder");
      writeFileSync(blocker, "");
      const run = spawnSync(binary, args, {
        env: { ...process.env, ...folders.env, XDG_CONFIG_HOME: path.join(blocker, "config") },
        encoding: "utf8",
        timeout: 30_000,
      });
      expect(run.status).toBe(101);
      expect(run.stderr).toContain("Couldn't create app config dir");
    } finally {
      folders.dispose();
    }
  });

  it("creates the per-user folder and the preloaded database before serving", async () => {
    const folders = freshUserFolders();
    try {
      const run = spawnSync(devhostBinary, ["--port", "0"], {
        env: { ...process.env, ...folders.env },
        encoding: "utf8",
        timeout: 1_000, // killed right after start-up: the file must already exist
        killSignal: "SIGTERM",
      });
      expect(run.stdout).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/\n/);
      expect(existsSync(path.join(folders.configDir, "folders_lumra.db"))).toBe(true);
      expect(existsSync(path.join(folders.configDir, "app.db"))).toBe(false);
    } finally {
      folders.dispose();
    }
  });

  it.each(["SIGTERM", "SIGINT"] as const)("the devhost ends with status 0 on %s", async (signal) => {
    const devhost = await startDevhost();
    const exited = new Promise((resolve) => devhost.process.once("exit", (code) => resolve(code)));
    devhost.process.kill(signal);
    expect(await exited).toBe(0);
    devhost.folders.dispose();
  });
});
