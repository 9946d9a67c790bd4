import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useFrontMatterSetting } from "../preferences/front-matter";
import { useRemoteImagesSetting } from "../preferences/remote-images";
import { useSideBySideSetting } from "../preferences/side-by-side";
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

// A setting turned on and off by a switch.
function SwitchRow({
  id,
  title,
  description,
  checked,
  onChange,
}: {
  id: string;
  title: string;
  description: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
}) {
  return (
    <SettingRow id={id} title={title} description={description}>
      <SettingSwitch checked={checked} onChange={onChange} labelId={`${id}-label`} descriptionId={`${id}-description`} />
    </SettingRow>
  );
}

export function AppearanceSection() {
  const { t } = useTranslation();
  const [remoteImages, setRemoteImages] = useRemoteImagesSetting();
  const [frontMatter, setFrontMatter] = useFrontMatterSetting();
  const [sideBySide, setSideBySide] = useSideBySideSetting();
  return (
    <div className="flex flex-col gap-6">
      <SettingRow id="dark-mode" title={t("settings.appearance.darkMode")} description={t("settings.appearance.description")}>
        <DarkModeSwitch labelId="dark-mode-label" descriptionId="dark-mode-description" />
      </SettingRow>
      <SwitchRow
        id="remote-images"
        title={t("settings.appearance.remoteImages")}
        description={t("settings.appearance.remoteImagesDescription")}
        checked={remoteImages}
        onChange={setRemoteImages}
      />
      <SwitchRow
        id="front-matter"
        title={t("settings.appearance.frontMatter")}
        description={t("settings.appearance.frontMatterDescription")}
        checked={frontMatter}
        onChange={setFrontMatter}
      />
      <SwitchRow
        id="side-by-side"
        title={t("settings.appearance.sideBySide")}
        description={t("settings.appearance.sideBySideDescription")}
        checked={sideBySide}
        onChange={setSideBySide}
      />
    </div>
  );
}
