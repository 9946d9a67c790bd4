import { memo, useState, type ReactNode } from "react";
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

// The text area owns its text while it lives and is never drawn again by a
// key stroke: React would otherwise write the whole text back into it
// (megabytes for a long note) at every change. Tab keeps moving the focus;
// nothing here inserts tab characters.
const DraftTextArea = memo(function DraftTextArea({
  initialText,
  placeholder,
  onEdit,
}: {
  initialText: string;
  placeholder: string;
  onEdit: (text: string) => void;
}) {
  return (
    <textarea
      defaultValue={initialText}
      onChange={(event) => onEdit(event.target.value)}
      placeholder={placeholder}
      spellCheck={false}
      className="w-full flex-1 resize-none bg-(--surface-container-high) p-6 font-mono text-sm whitespace-pre-wrap text-(--on-surface) outline-none"
    />
  );
});

// `loads` counts the notes loaded into the draft; each load starts the text
// area afresh from the draft.
export function EditPane({
  draft,
  loads,
  onEdit,
  onSwitch,
}: {
  draft: string;
  loads: number;
  onEdit: (text: string) => void;
  onSwitch: () => void;
}) {
  const { t } = useTranslation();
  const [start, setStart] = useState({ loads, text: draft });
  if (start.loads !== loads) setStart({ loads, text: draft });
  return (
    <div className="flex h-full flex-col border-r border-(--outline-variant)">
      <PaneBar label={t("editor.markdown")} switchLabel={t("editor.switchToPreview")} icon={<OpenBookIcon />} onSwitch={onSwitch} />
      <DraftTextArea key={start.loads} initialText={start.text} placeholder={t("editor.markdownPlaceholder")} onEdit={onEdit} />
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
