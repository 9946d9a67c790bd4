import { LineIcon } from "../icons/line-icon";

// Two arrows meeting: the mark of a note changed on both sides. A picture
// only; whoever shows it names it.
export function ConflictIcon({ className = "size-4" }: { className?: string }) {
  return (
    <LineIcon className={`shrink-0 ${className}`}>
      <path d="M4 7h12l-3-3M20 17H8l3 3" />
    </LineIcon>
  );
}
