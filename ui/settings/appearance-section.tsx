import { useTranslation } from "react-i18next";
import { DarkModeSwitch } from "./dark-mode-switch";

export function AppearanceSection() {
  const { t } = useTranslation();
  return (
    <div className="flex items-center justify-between gap-4">
      <div>
        <h3 id="dark-mode-label" className="font-medium">
          {t("settings.appearance.darkMode")}
        </h3>
        <p id="dark-mode-description" className="text-sm text-(--on-surface-variant)">
          {t("settings.appearance.description")}
        </p>
      </div>
      <DarkModeSwitch labelId="dark-mode-label" descriptionId="dark-mode-description" />
    </div>
  );
}
