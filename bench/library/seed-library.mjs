// Writes SQL that fills app.db with a library of code notes: FOLDERS folders
// of NOTES notes of about BYTES bytes of Markdown each, prose with a Zipf
// spread of words and fenced code. Deterministic, so runs compare.
//   node bench/library/seed-library.mjs FOLDERS NOTES [BYTES] | sqlite3 app.db
// Planted words, for search benchmarks: "quetzalcoatl" in 3 notes (rare),
// "useEffect" in about 1 note of 100 (a code identifier); "the" is in
// nearly every note (common) and "vec" is a fragment of "vector".
const [folders = 1000, notesPerFolder = 10, bytes = 2048] = process.argv.slice(2).map(Number);

let state = 0x9e3779b9;
const random = () => {
  state ^= state << 13;
  state ^= state >>> 17;
  state ^= state << 5;
  return (state >>> 0) / 2 ** 32;
};
const pick = (list) => list[Math.floor(random() * list.length)];

const syllables = "ka lo mi ra te su no vi pe da ri go ba ne lu fo ti sa me ko".split(" ");
const common = "the of and to in is it that for on with as this be are by or from at an not".split(" ");
const vocabulary = [...common];
while (vocabulary.length < 8000) {
  let word = "";
  for (let n = 1 + Math.floor(random() * 3); n >= 0; n--) word += pick(syllables);
  vocabulary.push(word);
}
// Zipf: the word of rank r comes with weight 1/r.
const weights = vocabulary.map((_, rank) => 1 / (rank + 1));
const total = weights.reduce((a, b) => a + b, 0);
const cumulative = [];
weights.reduce((sum, weight, i) => (cumulative[i] = sum + weight / total), 0);
const word = () => {
  const target = random();
  let low = 0;
  let high = cumulative.length - 1;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (cumulative[mid] < target) low = mid + 1;
    else high = mid;
  }
  return vocabulary[low];
};
const codeLines = [
  "#include <vector>",
  "std::vector<int> values{1, 2, 3};",
  "for (auto& value : values) total += value;",
  "let snake_case_name = parse_args(argv);",
  "git push --force-with-lease origin main",
  "const [state, setState] = useState(null);",
  "def read_config(path): return json.load(open(path))",
  "SELECT id, title FROM note WHERE folder_id = $1;",
  "fn main() { println!(\"hello\"); }",
  "docker run --rm -it debian:12 bash",
];
const sentence = () => {
  const words = Array.from({ length: 6 + Math.floor(random() * 10) }, word);
  words[0] = words[0][0].toUpperCase() + words[0].slice(1);
  return words.join(" ") + ".";
};
const quote = (text) => `'${text.replaceAll("'", "''")}'`;

let noteNumber = 0;
const note = () => {
  noteNumber++;
  const title = `${word()} ${word()} ${noteNumber}`;
  let text = `# ${title}\n\n`;
  if (noteNumber % 100 === 7) text += "The hook useEffect runs after paint.\n\n";
  if (noteNumber === 17 || noteNumber === 4242 || noteNumber === 9001) text += "A note about quetzalcoatl.\n\n";
  while (text.length < bytes * 0.7) text += Array.from({ length: 4 }, sentence).join(" ") + "\n\n";
  text += "```cpp\n";
  while (text.length < bytes) text += pick(codeLines) + "\n";
  text += "```\n";
  return { title, text };
};

const out = [];
out.push("BEGIN;");
for (let f = 1; f <= folders; f++) {
  out.push(`INSERT INTO folders (name, date_created) VALUES ('Folder ${String(f).padStart(5, "0")}', datetime('now', '+${f} seconds'));`);
  for (let n = 1; n <= notesPerFolder; n++) {
    const { title, text } = note();
    out.push(
      `INSERT INTO note (title, content, date_created, folder_id) VALUES (${quote(title)}, ${quote(text)}, datetime('now', '+${n} seconds'), last_insert_rowid_folder);`,
    );
  }
  if (out.length > 2000) flush();
}
out.push("COMMIT;");
flush();

function flush() {
  process.stdout.write(out.join("\n").replaceAll("last_insert_rowid_folder", "(SELECT max(id) FROM folders)") + "\n");
  out.length = 0;
}
