import { useSyncExternalStore } from "react";
import { storedFlag } from "./stored-flag";

// Whether a note shows its source and its preview side by side when there
// is room for both. Off until turned on: the single pane with its switch.
const setting = storedFlag("sideBySide", "shown");

export const setSideBySide = setting.set;

export function useSideBySideSetting(): [boolean, (shown: boolean) => void] {
  return [useSyncExternalStore(setting.subscribe, setting.isOn), setting.set];
}
