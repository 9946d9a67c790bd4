import { useSyncExternalStore } from "react";

// Whether a note's front matter is shown as a table of properties rather
// than as the Markdown it is (a rule and a heading). Off until turned on.

const settingKey = "frontMatterProperties";
const listeners = new Set<() => void>();
const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};

export function frontMatterAsProperties(): boolean {
  return localStorage.getItem(settingKey) === "shown";
}

export function setFrontMatterAsProperties(shown: boolean) {
  if (shown) localStorage.setItem(settingKey, "shown");
  else localStorage.removeItem(settingKey);
  listeners.forEach((listener) => listener());
}

export function useFrontMatterSetting(): [boolean, (shown: boolean) => void] {
  return [useSyncExternalStore(subscribe, frontMatterAsProperties), setFrontMatterAsProperties];
}
