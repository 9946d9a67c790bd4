import { readdirSync, readFileSync } from "node:fs";

function processes(): { pid: number; ppid: number; comm: string }[] {
  return readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name))
    .flatMap((name) => {
      try {
        const stat = readFileSync(`/proc/${name}/stat`, "utf8");
        const rest = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        return [{ pid: Number(name), ppid: Number(rest[1]), comm: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")) }];
      } catch {
        return [];
      }
    });
}

function startedFor(pid: number, configHome: string): boolean {
  try {
    return readFileSync(`/proc/${pid}/environ`, "utf8").includes(`XDG_CONFIG_HOME=${configHome}\0`);
  } catch {
    return false;
  }
}

// Every process started with these folders: the program and the engine's
// helpers, which may outlive it for a moment.
export const processesFor = (configHome: string) => processes().filter((p) => startedFor(p.pid, configHome));

// The RSS of the lumra process started for these folders, with its web and
// network processes. The folders tell two programs running at once apart.
export function treeRssMb(configHome: string): number {
  const all = processes();
  const app = all.find((p) => p.comm === "lumra" && startedFor(p.pid, configHome));
  if (!app) throw new Error("lumra is not running");
  const tree = new Set([app.pid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const p of all) if (tree.has(p.ppid) && !tree.has(p.pid)) (tree.add(p.pid), (grew = true));
  }
  let kb = 0;
  for (const pid of tree) {
    const rss = /^Rss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
    kb += Number(rss?.[1] ?? 0);
  }
  return kb / 1024;
}
