import { useState, type ReactNode, type Ref } from "react";
import { useTranslation } from "react-i18next";
import { firstMatch } from "../../data/note-search";
import type { PreviewProps } from "../preview/markdown-document";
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
// source editor afresh from the draft, with the first match of
// `revealTerms` (a search's) selected, if any.
export function EditPane({
  hidden,
  draft,
  loads,
  revealTerms,
  editor,
  onEdit,
  onReady,
  onSwitch,
}: {
  hidden: boolean;
  draft: DraftText;
  loads: number;
  revealTerms?: readonly string[];
  editor: Ref<SourceEditorHandle>;
  onEdit: (text: DraftText) => void;
  onReady: () => void;
  onSwitch: () => void;
}) {
  const { t } = useTranslation();
  const startOf = () => {
    const text = draft.toString();
    return { loads, text, found: revealTerms ? firstMatch(text, revealTerms) : null };
  };
  const [start, setStart] = useState(startOf);
  if (start.loads !== loads) setStart(startOf());
  return (
    <div hidden={hidden} className="flex h-full flex-col border-r border-(--outline-variant) [&[hidden]]:hidden">
      <PaneBar label={t("editor.markdown")} switchLabel={t("editor.switchToPreview")} icon={<OpenBookIcon />} onSwitch={onSwitch} />
      <SourceEditor key={start.loads} ref={editor} initialText={start.text} found={start.found} onEdit={onEdit} onReady={onReady} />
    </div>
  );
}

export function PreviewPane({
  draft,
  themeKey,
  noteId,
  reveal,
  onSwitch,
}: {
  draft: string;
  themeKey: string;
  noteId: number;
  reveal?: PreviewProps["reveal"];
  onSwitch: () => void;
}) {
  const { t } = useTranslation();
  return (
    <div className="flex h-full flex-col overflow-hidden">
      <PaneBar label={t("editor.preview")} switchLabel={t("editor.switchToEditor")} icon={<SpeechBubbleIcon />} onSwitch={onSwitch} />
      <div className="min-h-0 flex-1">
        <MarkdownPreview text={draft} themeKey={themeKey} noteId={noteId} reveal={reveal} />
      </div>
    </div>
  );
}
