// Notes of a given size made of prose and fenced blocks, the languages taken
// in turn, for the editor and preview measurements.
const samples: Record<string, string> = {
  javascript: "export function total(items) {\n  return items.reduce((sum, item) => sum + item.price * item.count, 0);\n}\n",
  python: "def total(items):\n    return sum(item.price * item.count for item in items)\n\nclass Cart:\n    pass\n",
  cpp: "#include <vector>\nint total(const std::vector<int>& v) {\n  int sum = 0;\n  for (int x : v) sum += x;\n  return sum;\n}\n",
  java: "public final class Cart {\n  private final List<Item> items = new ArrayList<>();\n  public int size() { return items.size(); }\n}\n",
  go: "func Total(items []Item) (sum int) {\n\tfor _, it := range items {\n\t\tsum += it.Price * it.Count\n\t}\n\treturn\n}\n",
  rust: "fn total(items: &[Item]) -> u64 {\n    items.iter().map(|i| i.price * i.count).sum()\n}\n",
  sql: "SELECT f.name, COUNT(n.id) AS notes\nFROM folders f LEFT JOIN note n ON n.folder_id = f.id\nGROUP BY f.id ORDER BY notes DESC;\n",
  bash: 'for f in *.md; do\n  wc -w "$f" | awk \'{ print $1 }\'\ndone\n',
  json: '{\n  "name": "lumra",\n  "version": "1.1.0",\n  "private": true,\n  "list": [1, 2, 3]\n}\n',
  css: ".note > h1 {\n  color: var(--on-surface);\n  margin: 0 0 1rem;\n}\n",
};

export const languages = Object.keys(samples);

export function sampleNote(bytes: number, blocks: number, languageCount: number): string {
  const perBlock = Math.floor(bytes / blocks);
  const parts: string[] = [];
  for (let block = 0; block < blocks; block++) {
    const language = languages[block % languageCount];
    let code = "";
    while (code.length < perBlock / 2) code += samples[language];
    let prose = `## Section ${block + 1}\n\nSome **notes** about the code below, with \`inline\` code and a [link](https://example.com).`;
    while (prose.length < perBlock / 2 - 20) prose += " More words follow here to fill the paragraph.";
    parts.push(`${prose}\n\n\`\`\`${language}\n${code}\`\`\`\n`);
  }
  return parts.join("\n");
}
