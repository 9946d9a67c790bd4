import { closesFence, fenceOpening } from "./fences";

// Deep nesting costs the parsers time and stack for every level: a few
// kilobytes of ">" or "<div>" would overflow the stack or hold a thread for
// minutes. Before a note is parsed, its nesting is limited here; what lies
// deeper is kept as plain text, so nothing of the note goes missing.

// Block quotes and list items opened on one line.
export const deepestContainers = 32;
// Raw HTML elements open at once, across the whole note.
export const deepestElements = 64;

const containerMarker = /^(?:>|[-+*](?=[ \t]|$)|\d{1,9}[.)](?=[ \t]|$))/;
// A start or end tag of raw HTML: whether it ends, its name, whether it
// closes itself; and the elements that never hold anything.
export const tag = /<(\/?)([A-Za-z][A-Za-z0-9-]*)\b[^<>]*?(\/?)>/g;
export const voidElements = new Set([
  "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr",
]);

// The line's container prefix, as the offsets of its markers, and where
// the line's content begins.
function containerMarkers(line: string): { markers: number[]; content: number } {
  const markers: number[] = [];
  let at = 0;
  for (;;) {
    let start = at;
    while (start < line.length && start - at < 4 && (line[start] === " " || line[start] === "\t")) start++;
    const marker = containerMarker.exec(line.slice(start, start + 11));
    if (!marker) return { markers, content: at };
    markers.push(start);
    at = start + marker[0].length;
  }
}

// The raw HTML tags of a line outside code spans, with the open-element
// count carried over from the lines before; tags that would open an element
// past the limit become text.
function limitElements(line: string, open: { count: number }): string {
  const spans = [...line.matchAll(/(`+)[\s\S]*?\1/g)].map((span) => [span.index, span.index + span[0].length]);
  const inSpan = (at: number) => spans.some(([start, end]) => at >= start && at < end);
  return line.replace(tag, (whole, closing: string, name: string, selfClosing: string, at: number) => {
    if (inSpan(at)) return whole;
    if (closing) {
      open.count = Math.max(0, open.count - 1);
      return whole;
    }
    if (selfClosing || voidElements.has(name.toLowerCase())) return whole;
    if (open.count >= deepestElements) return `&lt;${whole.slice(1)}`;
    open.count++;
    return whole;
  });
}

export function limitNesting(text: string): string {
  const lines = text.split("\n");
  const open = { count: 0 };
  let fence: string | undefined;
  for (let index = 0; index < lines.length; index++) {
    let line = lines[index];
    const { markers, content } = containerMarkers(line);
    if (fence) {
      if (closesFence(fence, line.slice(content))) fence = undefined;
      continue;
    }
    fence = fenceOpening(line.slice(content));
    if (fence) continue;
    if (markers.length > deepestContainers) {
      // The backslash goes before the marker's punctuation: "\\>", "\\-", "1\\.".
      let cut = markers[deepestContainers];
      while (/\d/.test(line[cut])) cut++;
      line = `${line.slice(0, cut)}\\${line.slice(cut)}`;
    }
    if (line.includes("<")) line = limitElements(line, open);
    lines[index] = line;
  }
  return lines.join("\n");
}
