import { useState, type KeyboardEvent } from "react";

// The highlighted option of a list driven from a text field: the arrow keys
// move it (wrapping round), Enter chooses it, Escape leaves the list. It goes
// back to the first option whenever the list is replaced.
export function useOptionKeys<T>(options: T[], onChoose: (option: T) => void, onEscape: () => void) {
  const [active, setActive] = useState(0);
  const [shown, setShown] = useState(options);
  if (shown !== options) {
    setShown(options);
    setActive(0);
  }

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Escape") {
      event.preventDefault();
      onEscape();
    }
    if (options.length === 0) return;
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const step = event.key === "ArrowDown" ? 1 : -1;
      setActive((current) => (current + step + options.length) % options.length);
    } else if (event.key === "Enter") {
      event.preventDefault();
      onChoose(options[Math.min(active, options.length - 1)]);
    }
  };
  return { active: Math.min(active, Math.max(0, options.length - 1)), setActive, onKeyDown };
}
