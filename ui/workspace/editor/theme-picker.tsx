import { useTranslation } from "react-i18next";
import { syntaxThemes, type SyntaxThemeKey } from "../preview";
import { ChevronDownIcon } from "./editor-icons";

// Opens and closes only through its own button or a choice; a press
// elsewhere, Escape or a change of note leave it as it is.
export function ThemePicker({
  chosenTheme,
  isOpen,
  onToggle,
  onChoose,
}: {
  chosenTheme: SyntaxThemeKey;
  isOpen: boolean;
  onToggle: () => void;
  onChoose: (key: SyntaxThemeKey) => void;
}) {
  const { t } = useTranslation();
  return (
    <div className="relative">
      <button
        type="button"
        aria-label={t("editor.selectTheme")}
        aria-expanded={isOpen}
        onClick={onToggle}
        className="flex cursor-pointer items-center gap-1 rounded-[0.375rem] bg-(--surface-container-high) px-3 py-1 text-sm text-(--on-surface-variant) hover:bg-(--surface-container)"
      >
        {t("editor.theme")}
        <ChevronDownIcon />
      </button>
      {isOpen && (
        <div className="absolute top-full right-0 z-50 mt-1 w-48 rounded-[0.375rem] border border-(--outline-variant) bg-(--surface) shadow-lg">
          <ul className="max-h-60 overflow-y-auto py-1">
            {syntaxThemes.map((theme) => (
              <li key={theme.name}>
                <button
                  type="button"
                  aria-pressed={theme.name === chosenTheme}
                  onClick={() => onChoose(theme.name)}
                  className={`w-full cursor-pointer px-4 py-2 text-left text-sm ${
                    theme.name === chosenTheme
                      ? "bg-(--primary-container) text-(--on-primary-container)"
                      : "text-(--on-surface) hover:bg-(--surface-container-high)"
                  }`}
                >
                  {theme.display}
                </button>
              </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}
