import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { languages } from "./languages";

export function LanguageSwitcher() {
  const { i18n } = useTranslation();
  const [selectedLanguage, setSelectedLanguage] = useState(i18n.language);
  const currentLanguage = i18n.language;

  useEffect(() => {
    document.body.dir = i18n.dir();
  }, [i18n, currentLanguage]);

  function select(code: string) {
    // The mark moves at once; the texts follow when the catalogue is in.
    setSelectedLanguage(code);
    void i18n.changeLanguage(code);
  }

  return (
    <div className="flex w-fit items-center gap-1 rounded-full border border-(--outline-variant) bg-(--surface-container-high) p-1">
      {languages.map(({ language, code, flag }) => {
        const selected = code === selectedLanguage;
        return (
          <button
            key={code}
            type="button"
            title={language}
            aria-label={`Switch to ${language}`}
            aria-pressed={selected}
            onClick={() => select(code)}
            className={`flex h-10 w-10 cursor-pointer items-center justify-center rounded-full font-mono text-sm transition-all duration-200 ${
              selected
                ? "scale-105 bg-(--primary) text-(--on-primary) shadow-md"
                : "bg-transparent text-(--on-surface-variant) hover:bg-(--surface-container)"
            }`}
          >
            <span aria-hidden="true" className="text-[1.25rem]">
              {flag}
            </span>
          </button>
        );
      })}
    </div>
  );
}
