import { useTranslation } from "react-i18next";

// Stands in for the folder-and-note panel and the editor until they exist.
export function HomeScreen() {
  const { t } = useTranslation();
  return (
    <div className="ml-20 flex h-screen flex-col items-center justify-center gap-2 bg-(--surface-container-low) p-6 text-center">
      <h1 className="text-xl font-semibold text-(--on-surface)">{t("editor.noNoteSelected")}</h1>
      <p className="text-sm text-(--on-surface-variant)">{t("editor.selectNotePrompt")}</p>
    </div>
  );
}
