import { useTranslation } from "react-i18next";
import type { SyntaxThemeKey } from "../preview";
import { ArrowLeftIcon, ClockIcon, UndoIcon } from "./editor-icons";
import { ThemePicker } from "./theme-picker";

const modeButton = "cursor-pointer rounded-[0.375rem] px-3 py-1 text-sm";
const currentMode = "bg-(--primary-container) text-(--on-primary-container)";
const otherMode = "text-(--on-surface-variant)";

export function EditorHeader(props: {
  title: string;
  wordCount: number;
  isPreview: boolean;
  // Source and preview are both in sight: there is no mode to switch.
  showsBoth: boolean;
  isDirty: boolean;
  chosenTheme: SyntaxThemeKey;
  isThemeMenuOpen: boolean;
  onClose: () => void;
  onToggleThemeMenu: () => void;
  onChooseTheme: (key: SyntaxThemeKey) => void;
  onShowPreview: (show: boolean) => void;
  onSave: () => void;
  onDiscard: () => void;
  onShowHistory?: () => void;
}) {
  const { t } = useTranslation();
  return (
    // The controls move to a line of their own, and then onto two, when the
    // pane is too narrow for them beside the title.
    <header className="flex flex-wrap items-center justify-between gap-2 border-b border-(--outline-variant) bg-(--surface) p-4">
      <div className="flex min-w-0 flex-1 basis-40 items-center gap-2">
        <button
          type="button"
          aria-label={t("editor.closeNote")}
          onClick={props.onClose}
          className="cursor-pointer rounded-lg p-2 text-(--on-surface) hover:bg-(--surface-container-high)"
        >
          <ArrowLeftIcon />
        </button>
        <h1 className="max-w-80 truncate text-lg font-semibold text-(--on-surface) md:max-w-md">
          {props.title || t("editor.defaultNoteTitle")}
        </h1>
        {/* Beside the title, where there is always room, and always laid out
            (shown only with unsaved changes): the header keeps its rows, so
            the text below does not jump at the first key. Its label shows
            only on the widest windows, where a long title keeps its room. */}
        <button
          type="button"
          onClick={props.onDiscard}
          aria-label={t("editor.discardChanges")}
          title={t("editor.discardChanges")}
          aria-hidden={!props.isDirty || undefined}
          tabIndex={props.isDirty ? undefined : -1}
          style={props.isDirty ? undefined : { visibility: "hidden" }}
          className="ml-auto flex shrink-0 cursor-pointer items-center gap-1.5 rounded-lg p-2 text-sm whitespace-nowrap text-(--on-surface-variant) hover:bg-(--surface-container-high)"
        >
          <UndoIcon />
          <span className="hidden 2xl:inline">{t("editor.discardChanges")}</span>
        </button>
      </div>
      <div className="ml-auto flex flex-wrap items-center justify-end gap-2">
        <span className="text-sm whitespace-nowrap text-(--on-surface-variant)">
          {props.wordCount} {t("editor.words")}
        </span>
        {props.onShowHistory && (
          <button
            type="button"
            onClick={props.onShowHistory}
            aria-label={t("editor.history")}
            title={`${t("editor.history")} (Ctrl+Shift+H)`}
            aria-keyshortcuts="Control+Shift+H"
            className="cursor-pointer rounded-lg p-2 text-(--on-surface-variant) hover:bg-(--surface-container-high)"
          >
            <ClockIcon />
          </button>
        )}
        <ThemePicker
          chosenTheme={props.chosenTheme}
          isOpen={props.isThemeMenuOpen}
          onToggle={props.onToggleThemeMenu}
          onChoose={props.onChooseTheme}
        />
        <div hidden={props.showsBoth} className="flex rounded-lg bg-(--surface-container-high) p-1 [&[hidden]]:hidden">
          <button
            type="button"
            aria-pressed={!props.isPreview}
            onClick={() => props.onShowPreview(false)}
            className={`${modeButton} ${props.isPreview ? otherMode : currentMode}`}
          >
            {t("editor.edit")}
          </button>
          <button
            type="button"
            aria-pressed={props.isPreview}
            onClick={() => props.onShowPreview(true)}
            className={`${modeButton} ${props.isPreview ? currentMode : otherMode}`}
          >
            {t("editor.preview")}
          </button>
        </div>
        <button
          type="button"
          disabled={!props.isDirty}
          onClick={props.onSave}
          className="rounded-lg px-4 py-2 text-sm enabled:cursor-pointer enabled:bg-(--primary) enabled:text-(--on-primary) enabled:hover:bg-(--primary-container) enabled:hover:text-(--on-primary-container) disabled:cursor-not-allowed disabled:bg-(--surface-container-high) disabled:text-(--on-surface-variant)"
        >
          {t("editor.save")}
        </button>
      </div>
    </header>
  );
}
