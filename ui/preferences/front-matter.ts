import { useSyncExternalStore } from "react";
import { storedFlag } from "./stored-flag";

// Whether a note's front matter is shown as a table of properties rather
// than as the Markdown it is (a rule and a heading). Off until turned on.
const setting = storedFlag("frontMatterProperties", "shown");

export const setFrontMatterAsProperties = setting.set;

export function useFrontMatterSetting(): [boolean, (shown: boolean) => void] {
  return [useSyncExternalStore(setting.subscribe, setting.isOn), setting.set];
}
