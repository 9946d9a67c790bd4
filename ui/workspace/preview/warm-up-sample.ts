// Markdown of the kinds real notes are made of (headings, lists with bold
// and inline code, links, emphasis, a table, fenced code, an HTML anchor, a
// footnote), about `length` characters of it. Parsing it before the first
// preview lets a just-in-time compiler make the parser's code fast before a
// long note needs it: cold, the first parse of a note in WebKitGTK takes
// several times as long as the next ones.
const part = (n: number) => `<a name="v${n}"></a>
## [${n}.0.0](https://example.com/compare/v${n}...v${n + 1}) (2024-01-${(n % 28) + 1})

### Bug Fixes

* **parser:** handle \`null\` in \`parseOptions()\` ([#${n}](https://example.com/issues/${n})) ([abc${n}](https://example.com/commit/abc${n}))
* **cli:** respect _trailing_ slashes in \`baseUrl\`, see www.example.com/docs and ann@example.com
* ~~removed~~ the *legacy* option[^n${n}]

1. first
2. second with [a link][ref${n}]

| option | default |
|:-------|--------:|
| \`cwd\` | \`process.cwd()\` |

\`\`\`js
const parser = createParser({ strict: true });
\`\`\`

> A quote with **strong** text and a <kbd>key</kbd>.

[ref${n}]: https://example.com/ref "Title"
[^n${n}]: A footnote.
`;

export function warmUpSample(length: number): string {
  let text = "# Changelog\n\n";
  for (let n = 1; text.length < length; n++) text += part(n);
  return text;
}
