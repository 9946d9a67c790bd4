// Markdown whose parse costs grow with the square of its size: a paragraph
// holding thousands of emphasis or link delimiters, or indentation deep
// enough to nest lists by the hundred. The preview parses such a note on a
// worker that can be stopped; the source editor edits it without Markdown
// colours, as its grammar would nest as deep as the delimiters go. Long
// notes of ordinary prose and code are quick however many paragraphs they
// have.

// Delimiters one paragraph may hold.
const mostDelimiters = 2_000;
// Leading white space of one line.
const deepestIndent = 256;

export function parsesQuickly(text: string): boolean {
  let delimiters = 0;
  let indent = 0;
  let lineStart = true;
  let blankLine = true;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 10) {
      if (blankLine) delimiters = 0; // a blank line ends the paragraph
      lineStart = true;
      blankLine = true;
      indent = 0;
      continue;
    }
    const space = c === 32 || c === 9 || c === 13;
    if (lineStart && space) {
      if (++indent >= deepestIndent) return false;
      continue;
    }
    lineStart = false;
    if (!space) blankLine = false;
    // * _ ~ [ ]
    if ((c === 42 || c === 95 || c === 126 || c === 91 || c === 93) && ++delimiters > mostDelimiters) return false;
  }
  return true;
}
