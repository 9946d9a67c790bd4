import type { KeyboardEvent, Ref } from "react";

// The text field that narrows a list of options below it as it is typed
// (the search field, the quick switcher, the Move-to dialog), naming the
// highlighted option for assistive technology. A dialog's field is focused
// on opening and its list always shown; the search field's list shows
// while it holds text.
export function ListFilterField({
  ref,
  type = "text",
  focused = true,
  expanded = true,
  value,
  label,
  placeholder,
  listId,
  activeOptionId,
  onChange,
  onKeyDown,
  className,
}: {
  ref?: Ref<HTMLInputElement>;
  type?: "text" | "search";
  focused?: boolean;
  expanded?: boolean;
  value: string;
  label: string;
  placeholder: string;
  listId: string;
  activeOptionId: string | undefined;
  onChange: (value: string) => void;
  onKeyDown: (event: KeyboardEvent<HTMLInputElement>) => void;
  className: string;
}) {
  return (
    <input
      ref={ref}
      type={type}
      role="combobox"
      autoFocus={focused}
      value={value}
      placeholder={placeholder}
      aria-label={label}
      aria-expanded={expanded}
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
