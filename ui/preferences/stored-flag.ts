// A preference that is on or off, kept in local storage under `key` (the
// entry holds `onValue` while it is on and is removed when off), with the
// listeners of components that show it.
export function storedFlag(key: string, onValue: string) {
  const listeners = new Set<() => void>();
  const changed = () => listeners.forEach((listener) => listener());
  return {
    subscribe: (listener: () => void) => {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    changed,
    isOn: () => localStorage.getItem(key) === onValue,
    set: (on: boolean) => {
      if (on) localStorage.setItem(key, onValue);
      else localStorage.removeItem(key);
      changed();
    },
  };
}
