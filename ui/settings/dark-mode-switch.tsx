import { useTheme } from "../theme/use-theme";
import { SettingSwitch } from "./setting-switch";

export function DarkModeSwitch({ labelId, descriptionId }: { labelId: string; descriptionId: string }) {
  const { theme, toggleTheme } = useTheme();
  return <SettingSwitch checked={theme === "dark"} onChange={toggleTheme} labelId={labelId} descriptionId={descriptionId} />;
}
