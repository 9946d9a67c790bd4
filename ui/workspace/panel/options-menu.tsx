import type { CSSProperties, Ref } from "react";

export interface MenuEntry {
  label: string;
  tone: "plain" | "destructive";
  onChoose: () => void;
}

const tones = {
  plain: "text-(--on-surface)",
  destructive: "text-(--error)",
};

// The small box of the folder and note options. Presses inside it stay
// inside: a note menu lives in its note row, which would select the note.
export function OptionsMenu({
  label,
  entries,
  className,
  style,
  ref,
  plainHover = "",
}: {
  label: string;
  entries: MenuEntry[];
  className: string;
  style?: CSSProperties;
  ref?: Ref<HTMLDivElement>;
  plainHover?: string;
}) {
  return (
    <div
      ref={ref}
      role="menu"
      aria-label={label}
      style={style}
      onClick={(event) => event.stopPropagation()}
      className={`absolute z-50 flex min-w-[150px] flex-col gap-1 rounded border border-(--outline-variant) bg-(--surface-container-high) p-1 text-sm shadow-lg ${className}`}
    >
      {entries.map(({ label: entryLabel, tone, onChoose }) => (
        <button
          key={entryLabel}
          type="button"
          role="menuitem"
          onClick={onChoose}
          className={`cursor-pointer rounded px-2 py-1.5 text-left whitespace-nowrap hover:bg-(--surface-container) ${tones[tone]} ${tone === "plain" ? plainHover : ""}`}
        >
          {entryLabel}
        </button>
      ))}
    </div>
  );
}
