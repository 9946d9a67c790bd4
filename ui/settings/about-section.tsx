import { useTranslation } from "react-i18next";

export const repositoryAddress = "https://github.com/lumra-notes/lumra";

// Product name, version and "GitHub:" are fixed texts in every language.
export function AboutSection() {
  const { t } = useTranslation();
  return (
    <>
      <div className="flex items-center gap-4">
        <div className="flex h-16 w-16 items-center justify-center rounded-lg bg-(--primary)">
          <img src="/logo.svg" alt="logo" className="w-full" />
        </div>
        <div>
          <h3 className="text-lg font-medium">Lumra</h3>
          <p className="text-sm text-(--on-surface-variant)">Version 1.0.0</p>
        </div>
      </div>
      <div className="text-justify">
        <h3 className="mb-2 font-medium">{t("settings.about.descriptionTitle")}</h3>
        <p className="text-(--on-surface-variant)">{t("settings.about.description")}</p>
        <p className="mt-2 text-(--on-surface-variant)">{t("settings.about.descriptionTwo")}</p>
      </div>
      <div>
        <h3 className="mb-2 font-medium">{t("settings.about.links")}</h3>
        <div className="flex gap-4">
          <span className="text-(--primary)">GitHub:</span>
          {/* Not a link: one click selects the whole address for copying. */}
          <span className="text-(--secondary) underline select-all">{repositoryAddress}</span>
        </div>
      </div>
    </>
  );
}
