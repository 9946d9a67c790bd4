import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { MarkdownPreview } from "../preview/markdown-preview";
import { OpenBookIcon, SpeechBubbleIcon } from "./editor-icons";

function PaneBar({ label, switchLabel, icon, onSwitch }: { label: string; switchLabel: string; icon: ReactNode; onSwitch: () => void }) {
  return (
    <div className="flex items-center justify-between border-b border-(--outline-variant) bg-(--surface-container) p-2">
      <span className="text-xs font-medium text-(--on-surface-variant) select-none">{label}</span>
      <button type="button" aria-label={switchLabel} onClick={onSwitch} className="rounded p-1 text-(--on-surface-variant)">
        {icon}
      </button>
    </div>
  );
}

// Tab keeps moving the focus; nothing here inserts tab characters.
export function EditPane({ draft, onEdit, onSwitch }: { draft: string; onEdit: (text: string) => void; onSwitch: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="flex h-full flex-col border-r border-(--outline-variant)">
      <PaneBar label={t("editor.markdown")} switchLabel={t("editor.switchToPreview")} icon={<OpenBookIcon />} onSwitch={onSwitch} />
      <textarea
        value={draft}
        onChange={(event) => onEdit(event.target.value)}
        placeholder={t("editor.markdownPlaceholder")}
        spellCheck={false}
        className="w-full flex-1 resize-none bg-(--surface-container-high) p-6 font-mono text-sm whitespace-pre-wrap text-(--on-surface) outline-none"
      />
    </div>
  );
}

export function PreviewPane({ draft, themeKey, onSwitch }: { draft: string; themeKey: string; onSwitch: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="flex h-full flex-col overflow-hidden">
      <PaneBar label={t("editor.preview")} switchLabel={t("editor.switchToEditor")} icon={<SpeechBubbleIcon />} onSwitch={onSwitch} />
      <div className="min-h-0 flex-1">
        <MarkdownPreview text={draft} themeKey={themeKey} />
      </div>
    </div>
  );
}
