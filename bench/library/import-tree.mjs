// Writes a folder of Markdown files shaped like a real package tree for the
// import benchmarks:
//   node bench/library/import-tree.mjs DIR collection   2,769 files, 17.7 MB, ten levels deep,
//                                                         many README/CHANGELOG files up to ~270 KB
//   node bench/library/import-tree.mjs DIR large        100,000 notes, 1 GB, 1,000 folders
// Deterministic (a fixed-seed generator), so runs compare.
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";

let seed = 0x2545f491;
const random = () => {
  seed ^= seed << 13;
  seed ^= seed >>> 17;
  seed ^= seed << 5;
  return (seed >>> 0) / 2 ** 32;
};
const pick = (list) => list[Math.floor(random() * list.length)];

const words = (
  "the a install configure option value module package import export function return const let await async " +
  "error warning build test run release fix feature change update breaking deprecated support node browser " +
  "typescript types options plugin config default path file folder cache server client request response"
).split(" ");
const code = [
  "```js\nconst { readFile } = require('fs');\nmodule.exports = function plugin(options = {}) {\n  return options;\n};\n```\n",
  "```sh\nnpm install --save-dev some-package@^2.3.1\n```\n",
  "```ts\nexport interface Options { cwd?: string; verbose: boolean }\n```\n",
];

// About `bytes` of Markdown: headings, prose, lists and code.
function markdown(title, bytes) {
  let text = `# ${title}\n\n`;
  while (text.length < bytes) {
    const r = random();
    if (r < 0.1) text += `## ${pick(words)} ${pick(words)}\n\n`;
    else if (r < 0.2) text += pick(code) + "\n";
    else if (r < 0.35) text += `- ${pick(words)} ${pick(words)} \`${pick(words)}()\`\n`;
    else {
      let line = "";
      for (let i = 0; i < 14; i++) line += pick(words) + " ";
      text += line.trim() + ".\n\n";
    }
  }
  return text.slice(0, bytes);
}

function collection(root) {
  // Packages nested as node_modules trees are: scope/package/sub/... up to
  // ten levels, each with a README, many with a CHANGELOG and docs.
  const target = 2769;
  const sizes = () => {
    const r = random();
    if (r < 0.01) return 150_000 + Math.floor(random() * 120_000);
    if (r < 0.1) return 12_000 + Math.floor(random() * 30_000);
    return 500 + Math.floor(random() * 4_000);
  };
  let files = 0;
  let bytes = 0;
  const folders = [[]];
  while (files < target) {
    const parent = pick(folders);
    const dir = parent.length >= 10 || random() < 0.35 ? pick(folders.filter((f) => f.length < 10)) : parent;
    const here = [...dir, `${pick(words)}-${pick(words)}${folders.length}`];
    folders.push(here);
    const full = path.join(root, ...here);
    mkdirSync(full, { recursive: true });
    for (const name of ["README.md", "CHANGELOG.md", "docs.markdown", "NOTES.MD", "license.txt"]) {
      if (files >= target) break;
      if (name !== "README.md" && random() < 0.45) continue;
      const size = sizes();
      const text = markdown(name, size);
      writeFileSync(path.join(full, name), text);
      files += 1;
      bytes += Buffer.byteLength(text);
    }
  }
  return { files, bytes, depth: Math.max(...folders.map((f) => f.length)) };
}

function large(root) {
  let files = 0;
  let bytes = 0;
  for (let f = 0; f < 1000; f++) {
    const dir = path.join(root, `group-${Math.floor(f / 100)}`, `folder-${f}`);
    mkdirSync(dir, { recursive: true });
    for (let n = 0; n < 100; n++) {
      const text = markdown(`note ${f}-${n}`, 10_000);
      writeFileSync(path.join(dir, `note ${n}.md`), text);
      files += 1;
      bytes += text.length;
    }
  }
  return { files, bytes, depth: 2 };
}

const [root, shape = "collection"] = process.argv.slice(2);
if (!root) {
  console.error("usage: node bench/library/import-tree.mjs DIR [collection|large]");
  process.exit(2);
}
mkdirSync(root, { recursive: true });
const made = shape === "large" ? large(root) : collection(root);
console.log(JSON.stringify(made));
