import { spawn, type ChildProcess } from "node:child_process";
import { createInterface } from "node:readline";
import { devhostBinary } from "./paths";
import { freshUserFolders, type UserFolders } from "./user-folders";

export interface Devhost {
  origin: string; // "http://127.0.0.1:PORT/"
  folders: UserFolders;
  process: ChildProcess;
  stderr: () => string;
  // SIGTERM, then the exit code.
  stop(): Promise<number | null>;
  // SIGKILL, as a crash or a power cut would end it; resolves once it is gone.
  kill(): Promise<void>;
}

// Starts lumra-devhost on a free port with fresh per-user folders (or the
// given ones, to restart on the same data); another build's binary may be
// given, for comparisons, and more arguments (the folders an export or an
// import goes to). `syncFolder` is synced from start-up (made when missing),
// as if the user had chosen it.
export interface DevhostOptions {
  syncFolder?: string;
}

export async function startDevhost(
  folders: UserFolders = freshUserFolders(),
  binary = devhostBinary,
  more: string[] = [],
  options: DevhostOptions = {},
): Promise<Devhost> {
  const sync = options.syncFolder ? ["--sync-folder", options.syncFolder] : [];
  const child = spawn(binary, ["--port", "0", ...more, ...sync], {
    env: { ...process.env, ...folders.env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let errors = "";
  child.stderr!.on("data", (chunk) => (errors += chunk));
  const exited = new Promise<number | null>((resolve) => child.once("exit", (code) => resolve(code)));
  const firstLine = await new Promise<string>((resolve, reject) => {
    const lines = createInterface({ input: child.stdout! });
    lines.once("line", (line) => resolve(line));
    child.once("exit", (code) => reject(new Error(`lumra-devhost exited with ${code}: ${errors}`)));
  });
  return {
    origin: firstLine.trim(),
    folders,
    process: child,
    stderr: () => errors,
    async stop() {
      if (child.exitCode === null) child.kill("SIGTERM");
      return exited;
    },
    async kill() {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
      await exited;
    },
  };
}
