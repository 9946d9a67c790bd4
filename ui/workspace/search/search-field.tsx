import type { KeyboardEvent, Ref } from "react";
import { useTranslation } from "react-i18next";

// The search field at the top of the folder column. While it holds text its
// results stand in for the folder list, which it drives as a combobox.
export function SearchField({
  ref,
  query,
  listId,
  activeOptionId,
  onQueryChange,
  onKeyDown,
}: {
  ref?: Ref<HTMLInputElement>;
  query: string;
  listId: string;
  activeOptionId: string | undefined;
  onQueryChange: (query: string) => void;
  onKeyDown: (event: KeyboardEvent<HTMLInputElement>) => void;
}) {
  const { t } = useTranslation();
  return (
    <input
      ref={ref}
      type="search"
      role="combobox"
      value={query}
      placeholder={t("search.placeholder")}
      aria-label={t("search.label")}
      aria-expanded={query.trim() !== ""}
      aria-controls={listId}
      aria-autocomplete="list"
      aria-activedescendant={activeOptionId}
      autoComplete="off"
      spellCheck={false}
      onChange={(event) => onQueryChange(event.target.value)}
      onKeyDown={onKeyDown}
      className="mt-3 w-full rounded-lg border border-(--outline-variant) bg-(--surface-container) px-3 py-2 text-sm text-(--on-surface) placeholder:text-(--on-surface-variant) focus:ring-2 focus:ring-(--primary) focus:outline-none"
    />
  );
}
