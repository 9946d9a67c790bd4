import { startTransition, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { loadSyntaxTheme, preparePreview, PreviewLinkContext, storeSyntaxTheme } from "../preview";
import { DocumentIcon } from "./editor-icons";
import { EditorHeader } from "./editor-header";
import { EditPane, PreviewPane } from "./editor-panes";
import { ScrollLink } from "./scroll-link";
import { useFollowedText, usePaneLayout } from "./side-by-side";
import type { SourceEditorHandle } from "./source/source-editor";
import { useDraft, type DraftStore, type EditedNote, type SaveNote } from "./use-draft";

export type { DraftStore, EditedNote, SaveNote };

// Today's date as the page's default locale writes it; made once, as a
// format is costly to make at every key stroke.
const dateFormat = new Intl.DateTimeFormat();

// The right-hand side of the home screen: the active note's draft in the
// source editor or rendered, with Save (button and Ctrl/Meta+S) handing the
// draft to the home screen. Unsaved text goes to the draft store as it is
// typed. Mode, menu and theme outlive a change of note. Where the setting
// asks for it and the note area has the room, the source and the preview
// stand side by side, scrolled together, and the preview follows the typing.
export function NoteEditor({
  activeNote,
  onSaveNote,
  onCloseNote,
  onNewNote,
  startEditing = 0,
  drafts,
  draftNotKept = false,
  reveal = null,
  onShowHistory,
}: {
  activeNote: EditedNote | null;
  onSaveNote: SaveNote;
  onCloseNote: () => void;
  // Offered in the empty state once notes can be made.
  onNewNote?: () => void;
  // Grows when the note just handed in is to be typed into at once: the
  // source editor is shown and takes the focus as soon as it is ready.
  startEditing?: number;
  drafts: DraftStore;
  draftNotKept?: boolean;
  // The search the note was opened from: both panes open at the first
  // occurrence of its terms, the preview once.
  reveal?: { noteId: number; terms: readonly string[] } | null;
  // Shows the note's earlier versions.
  onShowHistory?: () => void;
}) {
  const { t } = useTranslation();
  const { draft, latest, isDirty, wordCount, loads, followed, edit, saveDraft, discardDraft } = useDraft(activeNote, onSaveNote, drafts);
  const sourceEditor = useRef<SourceEditorHandle>(null);
  // An editor still on its way when a text came from outside starts again
  // from it.
  const [restarts, setRestarts] = useState(0);
  useEffect(() => {
    if (followed && !sourceEditor.current?.followText(followed.text)) setRestarts((count) => count + 1);
  }, [followed]);
  const [isPreview, setPreviewShown] = useState(false);
  // The preview of a long note is drawn in parts that yield to the window
  // between them; going back to the source is one quick step.
  const setIsPreview = useCallback((shown: boolean) => {
    if (shown) startTransition(() => setPreviewShown(true));
    else setPreviewShown(false);
  }, []);
  const [isThemeMenuOpen, setIsThemeMenuOpen] = useState(false);
  const [chosenTheme, setChosenTheme] = useState(loadSyntaxTheme);

  const [editingAsked, setEditingAsked] = useState(startEditing);
  if (editingAsked !== startEditing) {
    setEditingAsked(startEditing);
    setIsPreview(false);
  }
  const focusWanted = useRef(false);
  useEffect(() => {
    if (!startEditing) return;
    focusWanted.current = true;
    if (sourceEditor.current?.focus()) focusWanted.current = false;
  }, [startEditing]);
  const [readyEditors, setReadyEditors] = useState(0);
  const onEditorReady = useCallback(() => {
    setReadyEditors((count) => count + 1);
    if (!focusWanted.current) return;
    focusWanted.current = false;
    sourceEditor.current?.focus();
  }, []);

  const [noteArea, setNoteArea] = useState<HTMLDivElement | null>(null);
  const beside = usePaneLayout(noteArea) === "side-by-side";
  const [scrollLink] = useState(() => new ScrollLink());
  useEffect(() => () => scrollLink.dispose(), [scrollLink]);
  useEffect(() => {
    scrollLink.setSource(beside ? (sourceEditor.current?.scrolling() ?? null) : null);
  }, [scrollLink, beside, loads, readyEditors]);

  // The preview's code and worker are made ready while a note is open.
  const noteOpen = activeNote !== null;
  const openNoteId = activeNote?.id;
  const theme = useRef(chosenTheme);
  useEffect(() => {
    theme.current = chosenTheme;
  }, [chosenTheme]);
  useEffect(() => {
    if (openNoteId === undefined) return;
    const timer = setTimeout(() => preparePreview(latest.current.toString(), theme.current), 500);
    return () => clearTimeout(timer);
  }, [openNoteId, latest]);
  // Also on the first display, so an invalid stored value is replaced.
  useEffect(() => storeSyntaxTheme(chosenTheme), [chosenTheme]);
  const revealTerms = reveal && reveal.noteId === activeNote?.id ? reveal.terms : undefined;
  const [previewRevealed, setPreviewRevealed] = useState<object | null>(null);
  const previewReveal = useMemo(
    () => (revealTerms && reveal !== previewRevealed ? { terms: revealTerms, onShown: () => setPreviewRevealed(reveal) } : null),
    [reveal, revealTerms, previewRevealed],
  );
  // From the text as last typed; `draft` is there to compute it again once
  // the rest of the editor has caught up.
  const previewText = useMemo(() => (isPreview ? latest.current.toString() : ""), [isPreview, draft, latest]);
  const followedText = useFollowedText(beside && noteOpen, draft, latest, loads, scrollLink);

  if (!activeNote) {
    return (
      <div className="flex h-full items-center justify-center bg-(--surface-container-low)">
        <div className="max-w-md p-8 text-center">
          <div className="mb-4 flex justify-center text-(--primary)">
            <DocumentIcon />
          </div>
          <h2 className="mb-2 text-2xl font-bold text-(--on-surface)">{t("editor.noNoteSelected")}</h2>
          <p className="mb-6 text-(--on-surface-variant)">{t("editor.selectNotePrompt")}</p>
          {onNewNote && (
            <button
              type="button"
              onClick={onNewNote}
              aria-keyshortcuts="Control+Shift+N"
              className="cursor-pointer rounded-lg bg-(--primary) px-4 py-2 font-medium text-(--on-primary) transition-colors hover:bg-(--primary-container) hover:text-(--on-primary-container)"
            >
              {t("panel.newNote")}
            </button>
          )}
        </div>
      </div>
    );
  }

  const counts = `${wordCount} ${t("editor.words")}`;
  const onDiscard = () => {
    const saved = discardDraft();
    if (saved !== undefined) sourceEditor.current?.replaceText(saved);
  };
  return (
    <div className="flex h-full flex-col bg-(--surface-container-low)">
      <EditorHeader
        title={activeNote.title}
        wordCount={wordCount}
        isPreview={isPreview}
        showsBoth={beside}
        isDirty={isDirty}
        chosenTheme={chosenTheme}
        isThemeMenuOpen={isThemeMenuOpen}
        onClose={onCloseNote}
        onToggleThemeMenu={() => setIsThemeMenuOpen((open) => !open)}
        onChooseTheme={(key) => {
          setChosenTheme(key);
          setIsThemeMenuOpen(false);
        }}
        onShowPreview={setIsPreview}
        onSave={saveDraft}
        onDiscard={onDiscard}
        onShowHistory={onShowHistory}
      />
      <div ref={setNoteArea} className={`min-h-0 flex-1 overflow-hidden select-text ${beside && !activeNote.contentNotText ? "flex" : ""}`}>
        {activeNote.contentNotText ? (
          <p role="status" data-content-not-text="" className="h-full bg-(--surface-container-high) p-6 text-sm text-(--on-surface-variant)">
            {t("editor.contentNotText")}
          </p>
        ) : (
          <>
            {isPreview && !beside && (
              <PreviewPane
                draft={previewText}
                themeKey={chosenTheme}
                noteId={activeNote.id}
                reveal={previewReveal}
                onSwitch={() => setIsPreview(false)}
              />
            )}
            {/* Hidden rather than discarded in preview: switching back finds the
                source editor as it was (its caret, its scroll position, its
                parsed text) instead of building it again. */}
            <EditPane
              beside={beside}
              hidden={isPreview && !beside}
              draft={latest.current}
              loads={loads + restarts}
              revealTerms={revealTerms}
              editor={sourceEditor}
              onEdit={edit}
              onReady={onEditorReady}
              onSwitch={() => setIsPreview(true)}
            />
            {beside && (
              <PreviewLinkContext value={scrollLink}>
                {/* A note of its own: nothing of the last note's drawing stays. */}
                <PreviewPane
                  key={activeNote.id}
                  beside
                  draft={followedText}
                  themeKey={chosenTheme}
                  noteId={activeNote.id}
                  reveal={previewReveal}
                  onSwitch={() => setIsPreview(false)}
                />
              </PreviewLinkContext>
            )}
          </>
        )}
      </div>
      <footer className="flex items-center justify-between border-t border-(--outline-variant) bg-(--surface-container-high) px-4 py-2 text-xs text-(--on-surface-variant)">
        <span className="max-w-80 truncate">{activeNote.title}</span>
        {draftNotKept && (
          <span role="status" className="mx-4 truncate text-(--error)">
            {t("editor.draftNotKept")}
          </span>
        )}
        <div className="flex items-center gap-4">
          <span>{dateFormat.format(new Date())}</span>
          <span>{counts}</span>
          <span>
            {draft.length} {t("editor.characters")}
          </span>
        </div>
      </footer>
    </div>
  );
}
