// Prints min and median of each figure per program from the probe's JSON lines.
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";

const dir = process.argv[2];
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const rows = [];
for (const file of readdirSync(dir).filter((f) => f.endsWith(".jsonl")).sort()) {
  const runs = readFileSync(path.join(dir, file), "utf8").trim().split("\n").filter(Boolean).map((l) => JSON.parse(l)).filter((r) => r.paint_ms >= 0);
  const figure = (key, scale = 1, of = runs) => {
    const xs = of.map((r) => r[key] / scale);
    return `${Math.min(...xs).toFixed(0)} / ${median(xs).toFixed(0)}`;
  };
  // Lines from before the probe read CPU times have none.
  const timed = runs.filter((r) => r.map_cpu_ms >= 0);
  const cpu = timed.length ? `${figure("map_cpu_ms", 1, timed)} (${median(timed.map((r) => r.map_wait_ms)).toFixed(0)})` : "-";
  rows.push([file.replace(/\.jsonl$/, ""), runs.length, figure("map_ms"), cpu, figure("paint_ms"), figure("rss_kb", 1024), figure("pss_kb", 1024)]);
}
console.log("| program | runs | map ms (min / median) | CPU ms to map (min / median) (median ms waiting for a CPU) | first paint ms | tree RSS MB | tree PSS MB |");
console.log("|---|---|---|---|---|---|---|");
for (const r of rows) console.log(`| ${r.join(" | ")} |`);
