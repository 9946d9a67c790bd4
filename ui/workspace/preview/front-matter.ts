// YAML front matter: a "---" line at the very start of a note, up to the
// next "---" or "..." line. Read line by line, without a YAML parser: a
// top-level "key: value" line starts a property; anything below it that is
// indented, a list item or blank belongs to its value, kept as written.
// Display only: the note's text is never changed.

export interface FrontMatterProperty {
  key: string;
  value: string;
}

export interface FrontMatter {
  properties: FrontMatterProperty[];
  // The note after the closing line.
  body: string;
}

const opening = /^---[ \t]*\r?\n/;
const closing = /^(?:---|\.\.\.)[ \t]*$/;
const keyLine = /^([^\s#:-][^:]*?|"[^"]*"|'[^']*'):(?:[ \t]+(.*))?$/;

// A one-line value loses the quotes YAML puts around it.
function unquoted(value: string): string {
  const match = /^(["'])(.*)\1$/.exec(value);
  return match ? match[2] : value;
}

export function frontMatterOf(text: string): FrontMatter | null {
  const start = opening.exec(text);
  if (!start) return null;
  let position = start[0].length;
  const lines: string[] = [];
  while (position <= text.length) {
    const end = text.indexOf("\n", position);
    const lineEnd = end < 0 ? text.length : end;
    const line = text.slice(position, lineEnd).replace(/\r$/, "");
    if (closing.test(line)) {
      return { properties: propertiesOf(lines), body: end < 0 ? "" : text.slice(end + 1) };
    }
    if (end < 0) break;
    lines.push(line);
    position = end + 1;
  }
  return null;
}

function propertiesOf(lines: string[]): FrontMatterProperty[] {
  const properties: { key: string; lines: string[] }[] = [];
  for (const line of lines) {
    const property = /^\S/.test(line) && !line.startsWith("- ") ? keyLine.exec(line) : null;
    if (property) {
      properties.push({ key: unquoted(property[1].trim()), lines: property[2] ? [property[2]] : [] });
    } else if (properties.length > 0) {
      properties.at(-1)!.lines.push(line);
    } else if (line.trim()) {
      // Text before the first key (a comment, a bare value) is shown as it is.
      properties.push({ key: "", lines: [line] });
    }
  }
  return properties.map(({ key, lines }) => {
    const value = lines.join("\n").replace(/\s+$/, "");
    return { key, value: lines.length === 1 ? unquoted(value.trim()) : dedented(value) };
  });
}

// A nested value without the indentation its lines share.
function dedented(value: string): string {
  const lines = value.split("\n");
  const indents = lines.filter((line) => line.trim()).map((line) => /^[ \t]*/.exec(line)![0].length);
  const common = indents.length ? Math.min(...indents) : 0;
  return lines
    .map((line) => line.slice(Math.min(common, /^[ \t]*/.exec(line)![0].length)))
    .join("\n")
    .replace(/^\n+/, "");
}
