import { useEffect, useEffectEvent } from "react";

export type ShortcutKey = "k" | "p" | "n" | "shift+n" | "shift+h";

// Ctrl (Meta on a Mac keyboard) with a letter, and Shift for some, anywhere
// in the window, taken before any element can stop it. While `enabled` is false
// (a dialog is open) the keys do nothing, and their default action (print,
// new window) stays suppressed all the same.
export function useShortcuts(actions: Record<ShortcutKey, () => void>, enabled: boolean) {
  const onKeyDown = useEffectEvent((event: KeyboardEvent) => {
    if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
    const key = `${event.shiftKey ? "shift+" : ""}${event.key.toLowerCase()}`;
    if (!Object.hasOwn(actions, key)) return;
    event.preventDefault();
    if (enabled) actions[key as ShortcutKey]();
  });
  useEffect(() => {
    const listener = (event: KeyboardEvent) => onKeyDown(event);
    window.addEventListener("keydown", listener, { capture: true });
    return () => window.removeEventListener("keydown", listener, { capture: true });
  }, []);
}
