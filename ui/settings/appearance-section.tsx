import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useFrontMatterSetting } from "../preferences/front-matter";
import { useRemoteImagesSetting } from "../preferences/remote-images";
import { DarkModeSwitch } from "./dark-mode-switch";
import { SettingSwitch } from "./setting-switch";

function SettingRow({ id, title, description, children }: { id: string; title: string; description: string; children: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-4">
      <div>
        <h3 id={`${id}-label`} className="font-medium">
          {title}
        </h3>
        <p id={`${id}-description`} className="text-sm text-(--on-surface-variant)">
          {description}
        </p>
      </div>
      {children}
    </div>
  );
}

export function AppearanceSection() {
  const { t } = useTranslation();
  const [remoteImages, setRemoteImages] = useRemoteImagesSetting();
  const [frontMatter, setFrontMatter] = useFrontMatterSetting();
  return (
    <div className="flex flex-col gap-6">
      <SettingRow id="dark-mode" title={t("settings.appearance.darkMode")} description={t("settings.appearance.description")}>
        <DarkModeSwitch labelId="dark-mode-label" descriptionId="dark-mode-description" />
      </SettingRow>
      <SettingRow
        id="remote-images"
        title={t("settings.appearance.remoteImages")}
        description={t("settings.appearance.remoteImagesDescription")}
      >
        <SettingSwitch
          checked={remoteImages}
          onChange={setRemoteImages}
          labelId="remote-images-label"
          descriptionId="remote-images-description"
        />
      </SettingRow>
      <SettingRow
        id="front-matter"
        title={t("settings.appearance.frontMatter")}
        description={t("settings.appearance.frontMatterDescription")}
      >
        <SettingSwitch
          checked={frontMatter}
          onChange={setFrontMatter}
          labelId="front-matter-label"
          descriptionId="front-matter-description"
        />
      </SettingRow>
    </div>
  );
}
