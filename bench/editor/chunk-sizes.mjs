// Sizes of what the editor fetches on demand, raw and brotli (quality 11,
// as the asset table stores them): the first-paint script for comparison,
// the preview pipeline, the worker that parses long notes, the source
// editor's view (any chunk that draws CodeMirror's .cm-content) and the
// grammar chunks.
//
//   node bench/editor/chunk-sizes.mjs
//
// LUMRA_DIST_DIR (default dist/) names the web build.
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants } from "node:zlib";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const assets = path.join(process.env.LUMRA_DIST_DIR ?? path.join(repo, "dist"), "assets");

const chunks = readdirSync(assets)
  .filter((name) => name.endsWith(".js"))
  .map((name) => {
    const bytes = readFileSync(path.join(assets, name));
    const brotli = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
    return { name, stem: name.replace(/-[\w-]{8}\.js$/, ""), raw: bytes.length, brotli, editor: bytes.includes("cm-content") };
  });

const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
const show = (label, chunk) => console.log(`${label.padEnd(28)} ${kb(chunk.raw).padStart(10)} raw ${kb(chunk.brotli).padStart(9)} brotli  (${chunk.name})`);

const entry = chunks.filter((chunk) => chunk.stem === "index");
const pipeline = chunks.filter((chunk) => chunk.stem === "markdown-document");
const worker = chunks.filter((chunk) => chunk.stem === "note-tree.worker");
const editor = chunks.filter((chunk) => chunk.editor && !entry.includes(chunk));
const grammars = chunks.filter((chunk) => ![...entry, ...pipeline, ...worker, ...editor].includes(chunk));
for (const chunk of entry) show(chunk.editor ? "first-paint script + editor" : "first-paint script", chunk);
for (const chunk of editor) show("source editor view", chunk);
for (const chunk of pipeline) show("preview pipeline", chunk);
for (const chunk of worker) show("long-note parser worker", chunk);

const sorted = [...grammars].sort((a, b) => a.brotli - b.brotli);
const total = grammars.reduce((sum, chunk) => sum + chunk.brotli, 0);
console.log(
  `grammar chunks: ${grammars.length}, brotli smallest ${kb(sorted[0].brotli)}, median ${kb(sorted[Math.floor(sorted.length / 2)].brotli)}, largest ${kb(sorted.at(-1).brotli)} (${sorted.at(-1).stem}), all ${kb(total)}`,
);
for (const stem of ["javascript", "python", "cpp", "c", "clike", "bash", "sql", "css", "markup"]) {
  const chunk = grammars.find((candidate) => candidate.stem === stem);
  if (chunk) show(`  grammar ${stem}`, chunk);
}
