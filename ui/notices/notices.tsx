import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

// A short notice at the foot of the window ("Moved to Trash — Undo") that
// goes by itself after a few seconds. It is kept while the pointer or the
// focus is on it, so a keyboard user reaching its button does not lose it.
// One at a time: a new one replaces the one shown.
export interface Notice {
  message: string;
  // The button beside the message, and what it does; the notice closes
  // when it is pressed.
  action?: { label: string; run: () => void | Promise<void> };
}

export const noticeShownMs = 8000;

const NoticeContext = createContext<(notice: Notice) => void>(() => undefined);

export function useShowNotice(): (notice: Notice) => void {
  return useContext(NoticeContext);
}

export function NoticeProvider({ children }: { children: ReactNode }) {
  const [shown, setShown] = useState<(Notice & { key: number }) | null>(null);
  const counter = useRef(0);
  const show = useCallback((notice: Notice) => setShown({ ...notice, key: ++counter.current }), []);
  // Closes the notice `key` if it is still the one shown: one its action
  // showed in its place stays.
  const close = useCallback((key: number) => setShown((current) => (current?.key === key ? null : current)), []);
  return (
    <NoticeContext value={show}>
      {children}
      {/* The live region stays in the page so that what enters it is read. */}
      <div role="status" aria-live="polite" className="pointer-events-none fixed inset-x-0 bottom-4 z-50 flex justify-center">
        {shown && <NoticeBox key={shown.key} notice={shown} onClose={close} />}
      </div>
    </NoticeContext>
  );
}

function NoticeBox({ notice, onClose }: { notice: Notice & { key: number }; onClose: (key: number) => void }) {
  const { t } = useTranslation();
  const [held, setHeld] = useState({ pointer: false, focus: false });
  const [running, setRunning] = useState(false);
  const kept = held.pointer || held.focus || running;
  useEffect(() => {
    if (kept) return;
    const timer = setTimeout(() => onClose(notice.key), noticeShownMs);
    return () => clearTimeout(timer);
  }, [kept, onClose, notice.key]);
  const act = async () => {
    if (!notice.action || running) return;
    setRunning(true);
    try {
      await notice.action.run();
    } finally {
      onClose(notice.key);
    }
  };
  return (
    <div
      data-notice=""
      onPointerEnter={() => setHeld((h) => ({ ...h, pointer: true }))}
      onPointerLeave={() => setHeld((h) => ({ ...h, pointer: false }))}
      onFocus={() => setHeld((h) => ({ ...h, focus: true }))}
      onBlur={() => setHeld((h) => ({ ...h, focus: false }))}
      className="pointer-events-auto flex max-w-[90vw] items-center gap-4 rounded-lg bg-(--inverse-surface) px-4 py-3 text-sm text-(--inverse-on-surface) shadow-lg"
    >
      <span className="min-w-0 truncate">{notice.message}</span>
      {notice.action && (
        <button
          type="button"
          disabled={running}
          onClick={() => void act()}
          className="shrink-0 cursor-pointer rounded px-2 py-1 font-medium text-(--inverse-primary) hover:bg-(--on-surface-variant)/30 disabled:opacity-60"
        >
          {notice.action.label}
        </button>
      )}
      <button
        type="button"
        aria-label={t("notice.dismiss")}
        onClick={() => onClose(notice.key)}
        className="shrink-0 cursor-pointer rounded px-2 py-1 text-(--inverse-on-surface) hover:bg-(--on-surface-variant)/30"
      >
        ×
      </button>
    </div>
  );
}
