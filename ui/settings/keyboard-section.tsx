import { useTranslation } from "react-i18next";

// A fixed list: it names the shortcuts, it is not built from the handlers.
const shortcuts = [
  { labelKey: "settings.keyboard.newFolder", keys: ["Ctrl", "N"] },
  { labelKey: "settings.keyboard.saveNote", keys: ["Ctrl", "S"] },
  { labelKey: "settings.keyboard.search", keys: ["Ctrl", "K"] },
  { labelKey: "settings.keyboard.quickSwitch", keys: ["Ctrl", "P"] },
  { labelKey: "settings.keyboard.findInNote", keys: ["Ctrl", "F"] },
  { labelKey: "settings.keyboard.indent", keys: ["Tab", "Shift+Tab"] },
  // Tab indents in the editor; Escape first lets it move the focus on.
  { labelKey: "settings.keyboard.leaveEditor", keys: ["Esc", "Tab"] },
  { labelKey: "settings.keyboard.newNote", keys: ["Ctrl", "Shift", "N"] },
  { labelKey: "settings.keyboard.noteHistory", keys: ["Ctrl", "Shift", "H"] },
] as const;

export function KeyboardSection() {
  const { t } = useTranslation();
  return (
    <div className="grid grid-cols-2 gap-4">
      {shortcuts.map(({ labelKey, keys }) => (
        <div key={labelKey}>
          <h3 className="font-medium">{t(labelKey)}</h3>
          <div className="mt-1 flex gap-1">
            {keys.map((key) => (
              <kbd key={key} className="rounded bg-(--surface-container-high) px-2 py-1 font-mono text-sm">
                {key}
              </kbd>
            ))}
          </div>
        </div>
      ))}
    </div>
  );
}
