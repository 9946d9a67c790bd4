import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router";
import type { DatabaseHandle } from "../data/database-handle";
import { countTrash, onTrashChange } from "../data/trash";

// The way to the Trash at the foot of the folder column, with how many
// notes it holds (read again whenever the page changes the Trash).
export function TrashLink({ handle }: { handle: DatabaseHandle | null }) {
  const { t, i18n } = useTranslation();
  const [count, setCount] = useState<number | null>(null);
  useEffect(() => {
    if (!handle) return;
    let current = true;
    const read = () =>
      countTrash(handle).then(
        (found) => current && setCount(found),
        (error) => console.error("Failed to count the Trash:", error),
      );
    void read();
    const stop = onTrashChange(() => void read());
    return () => {
      current = false;
      stop();
    };
  }, [handle]);
  const shownCount = count === null ? "" : new Intl.NumberFormat(i18n.language).format(count);
  return (
    <Link
      to="/trash"
      data-trash-link={count ?? ""}
      className="flex items-center justify-between border-t border-(--outline-variant) px-6 py-3 text-sm font-medium text-(--on-surface) hover:bg-(--surface-container-high)"
    >
      <span>{t("trash.title")}</span>{" "}
      <span className="rounded-full bg-(--surface-container-high) px-2 text-(--on-surface-variant)">{shownCount}</span>
    </Link>
  );
}
