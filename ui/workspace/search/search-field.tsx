import type { KeyboardEvent, Ref } from "react";
import { useTranslation } from "react-i18next";
import { ListFilterField } from "../list-filter-field";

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
    <ListFilterField
      ref={ref}
      type="search"
      focused={false}
      expanded={query.trim() !== ""}
      value={query}
      label={t("search.label")}
      placeholder={t("search.placeholder")}
      listId={listId}
      activeOptionId={activeOptionId}
      onChange={onQueryChange}
      onKeyDown={onKeyDown}
      className="mt-3 w-full rounded-lg border border-(--outline-variant) bg-(--surface-container) px-3 py-2 text-sm text-(--on-surface) placeholder:text-(--on-surface-variant) focus:ring-2 focus:ring-(--primary) focus:outline-none"
    />
  );
}
