import { useTranslation } from "react-i18next";
import type { Note } from "../data/records";

// Holds the editor's place, with the editor's inputs, until it exists.
export function EditorPlaceholder({
  activeNote,
  onCloseNote,
}: {
  activeNote: Note | null;
  onSaveNote: (noteId: number, content: string) => Promise<void>;
  onCloseNote: () => void;
}) {
  const { t } = useTranslation();
  if (!activeNote) {
    return (
      <div className="flex h-full flex-col items-center justify-center gap-2 p-6 text-center">
        <h1 className="text-xl font-semibold text-(--on-surface)">{t("editor.noNoteSelected")}</h1>
        <p className="text-sm text-(--on-surface-variant)">{t("editor.selectNotePrompt")}</p>
      </div>
    );
  }
  return (
    <div className="flex h-full flex-col gap-4 p-6">
      <div className="flex items-center gap-2">
        <button type="button" onClick={onCloseNote} aria-label={t("editor.closeNote")} className="cursor-pointer rounded px-2">
          ←
        </button>
        <h1 className="text-xl font-semibold text-(--on-surface)">{activeNote.title || t("editor.defaultNoteTitle")}</h1>
      </div>
      <pre className="whitespace-pre-wrap text-(--on-surface-variant) select-text">{activeNote.content}</pre>
    </div>
  );
}
