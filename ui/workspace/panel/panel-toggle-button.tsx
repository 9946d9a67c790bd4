import { useTranslation } from "react-i18next";
import { MenuToggleIcon } from "./panel-icons";

// Brings the folder column in on a narrow window.
export function PanelToggleButton({ isPanelOpen, onToggle }: { isPanelOpen: boolean; onToggle: () => void }) {
  const { t } = useTranslation();
  return (
    <button
      type="button"
      onClick={onToggle}
      aria-expanded={isPanelOpen}
      aria-label={t(isPanelOpen ? "panel.closeMenu" : "panel.openMenu")}
      className="fixed top-4 left-4 z-50 cursor-pointer rounded-lg bg-(--primary) p-2 text-(--on-primary) md:hidden"
    >
      <MenuToggleIcon open={isPanelOpen} />
    </button>
  );
}
