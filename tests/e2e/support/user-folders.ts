import { mkdtempSync, mkdirSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";

// A fresh set of per-user folders (config, data, cache, runtime, home), as a
// new user account would have, removed by `dispose`.
export interface UserFolders {
  root: string;
  env: Record<string, string>;
  configDir: string; // $XDG_CONFIG_HOME/com.app.lumra
  dispose(): void;
}

export function freshUserFolders(): UserFolders {
  const root = mkdtempSync(path.join(os.tmpdir(), "lumra-user-"));
  const runtime = path.join(root, "run");
  mkdirSync(runtime, { mode: 0o700 });
  const env = {
    HOME: root,
    XDG_CONFIG_HOME: path.join(root, "config"),
    XDG_DATA_HOME: path.join(root, "data"),
    XDG_CACHE_HOME: path.join(root, "cache"),
    XDG_RUNTIME_DIR: runtime,
  };
  return {
    root,
    env,
    configDir: path.join(env.XDG_CONFIG_HOME, "com.app.lumra"),
    // Engine helper processes may still be flushing into the folders as they exit.
    dispose: () => rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }),
  };
}
