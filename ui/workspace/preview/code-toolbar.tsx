import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { copyText } from "./copy-text";
import { CheckIcon, CopyIcon } from "./preview-icons";

const copiedShownFor = 1500;

// A row above a block's code: the language as the note wrote it, and a copy
// button. Its own row, so it never hides code, and drawn the same whether
// or not the block is coloured yet. Left out of text selections, so copying
// a selection of the note does not pick up its words.
export function CodeToolbar({ language, text }: { language: string | undefined; text: string }) {
  const { t } = useTranslation();
  const [copied, setCopied] = useState(false);
  const timer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(timer.current), []);

  const copy = async () => {
    // A failed copy leaves the button as it was.
    if (!(await copyText(text))) return;
    window.clearTimeout(timer.current);
    setCopied(true);
    timer.current = window.setTimeout(() => setCopied(false), copiedShownFor);
  };

  return (
    <span className="flex h-7 items-center justify-end pr-0.5 pl-2 font-sans text-[0.75rem] leading-4 text-(--on-surface-variant) select-none">
      {language && (
        // Note text: drawn as text only, and cut short with an ellipsis.
        <span title={t("editor.codeLanguage")} className="mr-2 max-w-48 min-w-0 truncate font-mono">
          {language}
        </span>
      )}
      {/* Present while empty, so that what appears in it is announced. */}
      <span role="status" className="mr-1.5 empty:mr-0">
        {copied ? t("editor.copied") : ""}
      </span>
      <button
        type="button"
        aria-label={t("editor.copyCode")}
        title={t("editor.copyCode")}
        onClick={() => void copy()}
        className="grid size-6 shrink-0 place-items-center rounded-[0.25rem] hover:bg-(--surface-container-highest) hover:text-(--on-surface)"
      >
        {copied ? <CheckIcon /> : <CopyIcon />}
      </button>
    </span>
  );
}
