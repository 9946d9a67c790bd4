// A package CHANGELOG of about a given size, as conventional-changelog
// writes them: a `##` heading per version (a compare link and a date), `###`
// groups of bullet points with scopes in bold, inline code, issue and commit
// links, now and then a fenced example under breaking changes, and the
// `<a name>` anchors older releases carry. Seeded, so every run measures the
// same text.
const scopes = ["parser", "cli", "config", "types", "resolver", "cache", "watch", "deps", "docs", "reporter"];
const verbs = ["handle", "support", "respect", "normalise", "avoid", "allow", "expose", "skip", "retry", "validate"];
const things = [
  "`null` in `parseOptions()`",
  "trailing slashes in `baseUrl`",
  "symlinked `node_modules`",
  "the `--watch` flag on Windows",
  "empty `include` globs",
  "`exports` maps with conditions",
  "BOM at the start of `package.json`",
  "`process.env.CI` set to `false`",
  "circular `extends` in configs",
  "ESM loaders in workers",
  "`Symbol.asyncIterator` on streams",
  "a missing `types` field",
];
const examples = [
  "```js\nconst { createParser } = require('pkg');\n\nconst parser = createParser({ strict: true, plugins: [yaml()] });\nparser.parse(source, { filename: 'config.yml' });\n```",
  "```ts\nexport interface Options {\n  cwd?: string;\n  ignore?: readonly string[];\n  onWarning?(message: string): void;\n}\n```",
  "```diff\n- module.exports = { preset: 'legacy' };\n+ export default { preset: 'modern', cache: true };\n```",
  "```sh\nnpx pkg migrate --from 4 --to 5 ./src\n```",
];

export function changelogNote(bytes: number, seed = 1): string {
  let state = seed;
  const next = (below: number) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    // The low bits of this generator repeat quickly; the high ones do not.
    return Math.floor(state / 65536) % below;
  };
  const pick = <T>(items: T[]) => items[next(items.length)];
  const hex = (length: number) => Array.from({ length }, () => "0123456789abcdef"[next(16)]).join("");
  const repo = "https://github.com/acme/pkg";
  const parts = [
    "# Changelog\n\nAll notable changes to this project will be documented in this file. " +
      "See [standard-version](https://github.com/conventional-changelog/standard-version) for commit guidelines.\n",
  ];
  let size = parts[0].length;
  let [major, minor, patch] = [40, 9, 9];
  let day = 20_000;
  while (size < bytes) {
    const version = `${major}.${minor}.${patch}`;
    const date = new Date(day * 86_400_000).toISOString().slice(0, 10);
    let section = patch === 0 ? `<a name="${version}"></a>\n` : "";
    section += `## [${version}](${repo}/compare/v${version}...v${major}.${minor}.${patch + 1}) (${date})\n`;
    for (const group of ["Bug Fixes", "Features", "Performance Improvements"].slice(0, 1 + next(3))) {
      section += `\n### ${group}\n\n`;
      for (let item = 0, items = 2 + next(7); item < items; item++) {
        const commit = hex(40);
        const issue = 100 + next(9000);
        section +=
          `* **${pick(scopes)}:** ${pick(verbs)} ${pick(things)} ` +
          `([#${issue}](${repo}/issues/${issue})) ([${commit.slice(0, 7)}](${repo}/commit/${commit}))\n`;
      }
    }
    if (next(6) === 0) {
      section += `\n### ⚠ BREAKING CHANGES\n\n* **${pick(scopes)}:** the \`legacy\` option is gone; write it as below instead:\n\n${pick(examples)}\n`;
    }
    parts.push(section);
    size += section.length + 1;
    day -= 3 + next(40);
    if (patch > 0) patch--;
    else if (minor > 0) [minor, patch] = [minor - 1, 9];
    else [major, minor, patch] = [major - 1, 9, 9];
  }
  return parts.join("\n");
}
