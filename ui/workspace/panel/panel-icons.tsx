import type { SVGProps } from "react";
import { LineIcon } from "../../icons/line-icon";

// Filled pictures on a 16-unit frame, 1rem square.
function FilledIcon({ children, ...props }: SVGProps<SVGSVGElement>) {
  return (
    <svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" aria-hidden="true" focusable="false" className="size-4" {...props}>
      {children}
    </svg>
  );
}

export function ChevronIcon({ expanded }: { expanded: boolean }) {
  return (
    <FilledIcon className="size-4 fill-(--primary)" data-expanded={expanded}>
      <path d={expanded ? "M2.5 5.5h11L8 11.5z" : "M5.5 2.5v11l6-5.5z"} />
    </FilledIcon>
  );
}

export function ThreeDotsIcon({ className }: { className: string }) {
  return (
    <FilledIcon className={`size-4 ${className}`}>
      <circle cx="8" cy="3" r="1.5" />
      <circle cx="8" cy="8" r="1.5" />
      <circle cx="8" cy="13" r="1.5" />
    </FilledIcon>
  );
}

// Three lines while the folder column is hidden, a cross while it is shown.
export function MenuToggleIcon({ open }: { open: boolean }) {
  return (
    <LineIcon className="size-6">
      <path d={open ? "M6 18L18 6M6 6l12 12" : "M4 6h16M4 12h16M4 18h16"} />
    </LineIcon>
  );
}
