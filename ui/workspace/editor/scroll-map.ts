import type { PreviewBlock } from "../preview";

// Matching places of the source and the preview: the preview's blocks by the
// line each starts on, and between two blocks' starts the lines and the
// pixels in proportion. Lines are fractional (10.5 is halfway down line 10);
// the note's start and end meet the preview's top and bottom.

// The blocks as points of a rising line: those out of order (a block that
// starts above the previous one's line, or is drawn above it) are left out.
function pointsOf(blocks: PreviewBlock[], lastLine: number, height: number): PreviewBlock[] {
  const points: PreviewBlock[] = [{ line: 1, top: 0 }];
  for (const block of blocks) {
    const previous = points.at(-1)!;
    if (block.line >= previous.line && block.top >= previous.top && block.line <= lastLine) points.push(block);
  }
  points.push({ line: lastLine + 1, top: Math.max(height, points.at(-1)!.top) });
  return points;
}

function interpolate(points: PreviewBlock[], value: number, from: keyof PreviewBlock, to: keyof PreviewBlock): number {
  let at = 0;
  while (at < points.length - 2 && points[at + 1][from] <= value) at++;
  const a = points[at];
  const b = points[at + 1];
  const span = b[from] - a[from];
  const share = span > 0 ? Math.min(1, Math.max(0, (value - a[from]) / span)) : 0;
  return a[to] + share * (b[to] - a[to]);
}

// The source line at `top` pixels down the preview's content, whose height
// is `height`, for a note of `lastLine` lines.
export function lineAtTop(blocks: PreviewBlock[], top: number, lastLine: number, height: number): number {
  return interpolate(pointsOf(blocks, lastLine, height), top, "top", "line");
}

// Where the source line `line` is drawn in the preview's content.
export function topOfLine(blocks: PreviewBlock[], line: number, lastLine: number, height: number): number {
  return interpolate(pointsOf(blocks, lastLine, height), line, "line", "top");
}
