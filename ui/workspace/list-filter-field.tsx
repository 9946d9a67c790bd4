import type { KeyboardEvent } from "react";

// The text field that narrows a list of options below it as it is typed
// (the quick switcher, the Move-to dialog): focused on opening, naming the
// highlighted option for assistive technology.
export function ListFilterField({
  value,
  label,
  placeholder,
  listId,
  activeOptionId,
  onChange,
  onKeyDown,
  className,
}: {
  value: string;
  label: string;
  placeholder: string;
  listId: string;
  activeOptionId: string | undefined;
  onChange: (value: string) => void;
  onKeyDown: (event: KeyboardEvent) => void;
  className: string;
}) {
  return (
    <input
      type="text"
      role="combobox"
      autoFocus
      value={value}
      placeholder={placeholder}
      aria-label={label}
      aria-expanded="true"
      aria-controls={listId}
      aria-autocomplete="list"
      aria-activedescendant={activeOptionId}
      autoComplete="off"
      spellCheck={false}
      onChange={(event) => onChange(event.target.value)}
      onKeyDown={onKeyDown}
      className={className}
    />
  );
}
