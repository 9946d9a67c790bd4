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
  const figure = (key, scale = 1) => {
    const xs = runs.map((r) => r[key] / scale);
    return `${Math.min(...xs).toFixed(0)} / ${median(xs).toFixed(0)}`;
  };
  rows.push([file.replace(/\.jsonl$/, ""), runs.length, figure("map_ms"), figure("paint_ms"), figure("rss_kb", 1024), figure("pss_kb", 1024)]);
}
console.log("| program | runs | map ms (min / median) | first paint ms | tree RSS MB | tree PSS MB |");
console.log("|---|---|---|---|---|---|");
for (const r of rows) console.log(`| ${r.join(" | ")} |`);
