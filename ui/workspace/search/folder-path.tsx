import { shortPath } from "./short-path";

// The folder a found note is in, its end kept in sight: cut at a slash
// when long, and from the left by the engine where even that does not fit
// (right to left, with the path itself kept left to right). The whole path
// on hover.
export function FolderPath({ path, className }: { path: string; className: string }) {
  return (
    <span title={path} dir="rtl" className={`${className} shrink-0 truncate text-xs text-(--on-surface-variant)`}>
      <bdi dir="ltr">{shortPath(path)}</bdi>
    </span>
  );
}
