import { useState, type ReactNode, type Ref } from "react";
import { useTranslation } from "react-i18next";
import { MarkdownPreview } from "../preview/markdown-preview";
import { OpenBookIcon, SpeechBubbleIcon } from "./editor-icons";
import { SourceEditor, type SourceEditorHandle } from "./source/source-editor";
import type { DraftText } from "./use-draft";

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

// `loads` counts the notes loaded into the draft; each load starts the
// source editor afresh from the draft.
export function EditPane({
  hidden,
  draft,
  loads,
  editor,
  onEdit,
  onReady,
  onSwitch,
}: {
  hidden: boolean;
  draft: DraftText;
  loads: number;
  editor: Ref<SourceEditorHandle>;
  onEdit: (text: DraftText) => void;
  onReady: () => void;
  onSwitch: () => void;
}) {
  const { t } = useTranslation();
  const [start, setStart] = useState(() => ({ loads, text: draft.toString() }));
  if (start.loads !== loads) setStart({ loads, text: draft.toString() });
  return (
    <div hidden={hidden} className="flex h-full flex-col border-r border-(--outline-variant) [&[hidden]]:hidden">
      <PaneBar label={t("editor.markdown")} switchLabel={t("editor.switchToPreview")} icon={<OpenBookIcon />} onSwitch={onSwitch} />
      <SourceEditor key={start.loads} ref={editor} initialText={start.text} onEdit={onEdit} onReady={onReady} />
    </div>
  );
}

export function PreviewPane({
  draft,
  themeKey,
  noteId,
  onSwitch,
}: {
  draft: string;
  themeKey: string;
  noteId: number;
  onSwitch: () => void;
}) {
  const { t } = useTranslation();
  return (
    <div className="flex h-full flex-col overflow-hidden">
      <PaneBar label={t("editor.preview")} switchLabel={t("editor.switchToEditor")} icon={<SpeechBubbleIcon />} onSwitch={onSwitch} />
      <div className="min-h-0 flex-1">
        <MarkdownPreview text={draft} themeKey={themeKey} noteId={noteId} />
      </div>
    </div>
  );
}
