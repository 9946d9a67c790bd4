// Fenced code as markdown-it reads it, for the scans that run over a note's
// lines before it is parsed (the nesting limit, the cut of a long note's
// opening part): each must agree with the parser on which lines are code.

// A line that opens a block: three or more backticks or tildes after at
// most three spaces (four make indented code), and no backtick in the info
// string of a backtick fence (that is a code span). The fence, or undefined.
export function fenceOpening(line: string): string | undefined {
  const found = /^ {0,3}(`{3,}|~{3,})(.*)/.exec(line);
  if (!found || (found[1][0] === "`" && found[2].includes("`"))) return undefined;
  return found[1];
}

// Whether `line` ends the block that `fence` opened: the same character, at
// least as many, and nothing after them but spaces ("```js" is still code;
// a line's "\r" counts as a space). Any indentation counts, as a list
// item's lines stand further in: a block taken to end early only has its
// lines scanned as if they were text.
export function closesFence(fence: string, line: string): boolean {
  const found = /^[ \t]*(`{3,}|~{3,})[ \t\r]*$/.exec(line);
  return !!found && found[1][0] === fence[0] && found[1].length >= fence.length;
}
