import type { Text } from "@codemirror/state";
import { memo, useEffect, useImperativeHandle, useRef, type Ref } from "react";
import { useTranslation } from "react-i18next";
import type { SourceEditorInstance, SourceScrolling } from "./create-editor";

export type { SourceScrolling };

// The editor's code is fetched on demand, once; the home screen starts the
// fetch as soon as it is shown, so it is usually there before a note opens.
let editorModule: Promise<typeof import("./create-editor")> | undefined;
export function loadSourceEditor() {
  editorModule ??= import("./create-editor");
  return editorModule;
}

// The editor's own texts under their English wording, as it asks for them.
const phraseKeys = {
  Find: "editor.find.find",
  Replace: "editor.find.replace",
  next: "editor.find.next",
  previous: "editor.find.previous",
  all: "editor.find.all",
  "match case": "editor.find.matchCase",
  regexp: "editor.find.regexp",
  "by word": "editor.find.byWord",
  replace: "editor.find.replaceOne",
  "replace all": "editor.find.replaceAll",
  close: "editor.find.close",
  "current match": "editor.find.currentMatch",
  "on line": "editor.find.onLine",
  "replaced match on line $": "editor.find.replacedMatch",
  "replaced $ matches": "editor.find.replacedMatches",
  "Go to line": "editor.find.goToLine",
  go: "editor.find.go",
  "Control character": "editor.find.controlCharacter",
  "No matches": "editor.find.noMatches",
  "$1 of $2": "editor.find.matchOf",
  "$ matches": "editor.find.matchCount",
  "more than $": "editor.find.moreThan",
} as const;

export interface SourceEditorHandle {
  replaceText: (text: string) => void;
  // Takes a text changed elsewhere keeping the caret and the scroll; false
  // while the editor's code is still on its way.
  followText: (text: string) => boolean;
  // False while the editor's code is still on its way.
  focus: () => boolean;
  // Null while the editor's code is still on its way.
  scrolling: () => SourceScrolling | null;
}

// Owns its text while it lives and is never drawn again by a key stroke;
// a new note gets a new editor (the caller changes its key).
export const SourceEditor = memo(function SourceEditor({
  initialText,
  found,
  onEdit,
  onReady,
  ref,
}: {
  initialText: string;
  // Selected, marked and scrolled to when the editor starts.
  found?: { from: number; to: number } | null;
  onEdit: (doc: Text) => void;
  onReady?: () => void;
  ref?: Ref<SourceEditorHandle>;
}) {
  const { t } = useTranslation();
  const host = useRef<HTMLDivElement>(null);
  const editor = useRef<SourceEditorInstance | null>(null);
  const latest = useRef({ initialText, found, onEdit, onReady, t });
  useEffect(() => {
    latest.current = { initialText, found, onEdit, onReady, t };
  });

  useImperativeHandle(
    ref,
    () => ({
      replaceText: (text) => editor.current?.replaceText(text),
      followText: (text) => {
        editor.current?.followText(text);
        return editor.current !== null;
      },
      focus: () => {
        editor.current?.focus();
        return editor.current !== null;
      },
      scrolling: () => editor.current?.scrolling ?? null,
    }),
    [],
  );

  useEffect(() => {
    let live = true;
    void loadSourceEditor().then(({ createEditor }) => {
      if (!live || !host.current) return;
      const { t: translate } = latest.current;
      const phrases = Object.fromEntries(Object.entries(phraseKeys).map(([english, key]) => [english, translate(key)]));
      editor.current = createEditor(host.current, {
        text: latest.current.initialText,
        found: latest.current.found ?? undefined,
        placeholder: translate("editor.markdownPlaceholder"),
        label: translate("editor.source"),
        phrases,
        onChange: (doc) => latest.current.onEdit(doc),
      });
      host.current.setAttribute("data-ready", "true");
      latest.current.onReady?.();
    });
    return () => {
      live = false;
      editor.current?.destroy();
      editor.current = null;
    };
  }, []);

  return <div ref={host} data-source-editor="" className="min-h-0 w-full flex-1 bg-(--surface-container-high)" />;
});
