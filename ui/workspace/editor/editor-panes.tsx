import { useState, type ReactNode, type Ref } from "react";
import { useTranslation } from "react-i18next";
import { firstMatch } from "../../data/note-search";
import { MarkdownPreview, type PreviewProps } from "../preview";
import { OpenBookIcon, SpeechBubbleIcon } from "./editor-icons";
import { SourceEditor, type SourceEditorHandle } from "./source/source-editor";
import type { DraftText } from "./use-draft";

// Side by side there is nothing to switch to: the bar only names its pane.
function PaneBar({ label, switchLabel, icon, onSwitch }: { label: string; switchLabel: string; icon: ReactNode; onSwitch?: () => void }) {
  return (
    <div className="flex min-h-11 items-center justify-between border-b border-(--outline-variant) bg-(--surface-container) p-2">
      <span className="text-xs font-medium text-(--on-surface-variant) select-none">{label}</span>
      {onSwitch && (
        <button type="button" aria-label={switchLabel} onClick={onSwitch} className="rounded p-1 text-(--on-surface-variant)">
          {icon}
        </button>
      )}
    </div>
  );
}

// Side by side, each pane takes half of the note area.
const halfWidth = "min-w-0 flex-1 basis-0";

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
  beside = false,
}: {
  hidden: boolean;
  draft: DraftText;
  loads: number;
  revealTerms?: readonly string[];
  editor: Ref<SourceEditorHandle>;
  onEdit: (text: DraftText) => void;
  onReady: () => void;
  onSwitch: () => void;
  // Beside the preview.
  beside?: boolean;
}) {
  const { t } = useTranslation();
  const startOf = () => {
    const text = draft.toString();
    return { loads, text, found: revealTerms ? firstMatch(text, revealTerms) : null };
  };
  const [start, setStart] = useState(startOf);
  if (start.loads !== loads) setStart(startOf());
  return (
    <div hidden={hidden} className={`flex h-full flex-col border-r border-(--outline-variant) [&[hidden]]:hidden ${beside ? halfWidth : ""}`}>
      <PaneBar
        label={t("editor.markdown")}
        switchLabel={t("editor.switchToPreview")}
        icon={<OpenBookIcon />}
        onSwitch={beside ? undefined : onSwitch}
      />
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
  beside = false,
}: {
  draft: string;
  themeKey: string;
  noteId: number;
  reveal?: PreviewProps["reveal"];
  onSwitch: () => void;
  // Beside the source editor: a region of its own, kept in step with it.
  beside?: boolean;
}) {
  const { t } = useTranslation();
  return (
    <div className={`flex h-full flex-col overflow-hidden ${beside ? halfWidth : ""}`}>
      <PaneBar
        label={t("editor.preview")}
        switchLabel={t("editor.switchToEditor")}
        icon={<SpeechBubbleIcon />}
        onSwitch={beside ? undefined : onSwitch}
      />
      <div className="min-h-0 flex-1">
        <MarkdownPreview text={draft} themeKey={themeKey} noteId={noteId} reveal={reveal} regionLabel={beside ? t("editor.preview") : undefined} />
      </div>
    </div>
  );
}
