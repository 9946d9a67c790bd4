// A folder path cut from the left when long, at a slash, so that its end
// (the folder the note is in) stays in sight: "…/packages/prismjs".
export function shortPath(path: string, atMost = 36): string {
  if (path.length <= atMost) return path;
  const tail = path.slice(path.length - atMost + 1);
  const slash = tail.indexOf("/");
  return `…${slash >= 0 && slash < tail.length - 1 ? tail.slice(slash) : tail}`;
}
