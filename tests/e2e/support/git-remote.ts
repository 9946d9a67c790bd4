import { execFile } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

// A bare repository and two clones of it, as a user who carries the sync
// folder with git has on two machines. Everything is done by script: the
// author is set through the environment and no user or system
// configuration is read, so the machine's git setup changes nothing.
export interface GitClone {
  name: string;
  dir: string;
  git(...args: string[]): Promise<string>;
  // Stages everything and commits it; false when there was nothing to commit.
  commit(message: string): Promise<boolean>;
  // Merges the remote's branch; the paths left in conflict (empty when it merged).
  pull(): Promise<string[]>;
  push(): Promise<void>;
  // The other side's text of a path left in conflict by pull (its "theirs" blob).
  theirs(relative: string): Promise<string>;
}

export interface GitPair {
  bare: string;
  a: GitClone;
  b: GitClone;
  stop(): Promise<void>;
}

const branch = "main";

function gitEnv(name: string): NodeJS.ProcessEnv {
  return {
    PATH: process.env.PATH,
    HOME: os.tmpdir(),
    LANG: "C.UTF-8",
    GIT_CONFIG_NOSYSTEM: "1",
    GIT_CONFIG_GLOBAL: "/dev/null",
    GIT_TERMINAL_PROMPT: "0",
    GIT_AUTHOR_NAME: `Lumra test ${name}`,
    GIT_AUTHOR_EMAIL: `${name}@lumra.invalid`,
    GIT_COMMITTER_NAME: `Lumra test ${name}`,
    GIT_COMMITTER_EMAIL: `${name}@lumra.invalid`,
  };
}

async function git(dir: string, name: string, args: string[]): Promise<string> {
  try {
    const { stdout } = await run("git", ["-c", `init.defaultBranch=${branch}`, "-c", "core.quotePath=false", ...args], {
      cwd: dir,
      env: gitEnv(name),
    });
    return stdout;
  } catch (error) {
    const failed = error as Error & { stdout?: string; stderr?: string };
    throw Object.assign(new Error(`git ${args.join(" ")} in ${dir}: ${failed.stderr ?? failed.message}`), {
      stdout: failed.stdout,
    });
  }
}

async function clone(root: string, bare: string, name: string): Promise<GitClone> {
  const dir = path.join(root, name);
  await git(root, name, ["clone", "--quiet", bare, dir]);
  // A clone of an empty repository starts on the remote's unborn branch; say which.
  await git(dir, name, ["symbolic-ref", "HEAD", `refs/heads/${branch}`]);
  const inClone = (...args: string[]) => git(dir, name, args);
  return {
    name,
    dir,
    git: inClone,
    async commit(message) {
      await inClone("add", "--all");
      const staged = await inClone("status", "--porcelain");
      if (!staged.trim()) return false;
      await inClone("commit", "--quiet", "-m", message);
      return true;
    },
    async pull() {
      try {
        await inClone("pull", "--quiet", "--no-rebase", "--no-edit", "origin", branch);
        return [];
      } catch (error) {
        const conflicted = await inClone("diff", "--name-only", "--diff-filter=U");
        const paths = conflicted.split("\n").filter(Boolean);
        if (paths.length === 0) throw error;
        return paths;
      }
    },
    async push() {
      await inClone("push", "--quiet", "origin", `HEAD:refs/heads/${branch}`);
    },
    theirs: (relative) => inClone("show", `:3:${relative}`),
  };
}

export async function startGitPair(): Promise<GitPair> {
  const root = mkdtempSync(path.join(os.tmpdir(), "lumra-git-"));
  const bare = path.join(root, "remote.git");
  await git(root, "setup", ["init", "--quiet", "--bare", `--initial-branch=${branch}`, bare]);
  return {
    bare,
    a: await clone(root, bare, "a"),
    b: await clone(root, bare, "b"),
    async stop() {
      rmSync(root, { recursive: true, force: true });
    },
  };
}
