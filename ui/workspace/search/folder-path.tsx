import { shortPath } from "./short-path";

// The folder a found note is in, its end kept in sight; the whole path on
// hover.
export function FolderPath({ path, className }: { path: string; className: string }) {
  return (
    <span title={path} className={`${className} shrink-0 truncate text-xs text-(--on-surface-variant)`}>
      {shortPath(path)}
    </span>
  );
}
