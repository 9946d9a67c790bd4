// Which items of a list, by their heights in pixels, to draw for a view of
// `screen` pixels scrolled to `top`: those within `drawnScreens` screens of
// it, above and below, and always at least one.
export function rangeAround(heights: number[], top: number, screen: number, drawnScreens: number): [number, number] {
  const from = top - drawnScreens * screen;
  const to = top + screen + drawnScreens * screen;
  let start = 0;
  let position = 0;
  while (start < heights.length && position + heights[start] < from) position += heights[start++];
  let end = start;
  while (end < heights.length && position < to) position += heights[end++];
  return [start, Math.max(end, Math.min(start + 1, heights.length))];
}

export function sumOf(heights: number[], from: number, to: number): number {
  let total = 0;
  for (let index = from; index < to; index++) total += heights[index];
  return total;
}
