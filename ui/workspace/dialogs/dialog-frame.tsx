import { useId, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

export type ActionStyle = "primary" | "primary-steady" | "destructive";

const actionStyles: Record<ActionStyle, string> = {
  primary: "bg-(--primary) text-(--on-primary) hover:bg-(--primary-container) hover:text-(--on-primary-container)",
  "primary-steady": "bg-(--primary) text-(--on-primary)",
  destructive: "bg-(--error) text-(--on-error) hover:bg-(--error-container) hover:text-(--on-error-container)",
};

const buttonShape = "cursor-pointer rounded px-4 py-2";

// The backdrop, box, title and the Cancel/action pair that every panel
// dialog shares. Neither a press on the backdrop nor Escape closes it: only
// its buttons, or the success of its action. `error` says, under the
// dialog's own content, why its action failed.
export function DialogFrame({
  title,
  actionLabel,
  actionStyle,
  onAction,
  onCancel,
  cancelClassName = "",
  error = "",
  actionDisabled = false,
  children,
}: {
  title: string;
  actionLabel: string;
  actionStyle: ActionStyle;
  onAction: () => void;
  onCancel: () => void;
  cancelClassName?: string;
  error?: string;
  // Until what the action needs to be decided on is in.
  actionDisabled?: boolean;
  children: ReactNode;
}) {
  const { t } = useTranslation();
  const titleId = useId();
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/50">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className="w-96 rounded-lg border border-(--outline-variant) bg-(--surface) p-6 shadow-lg"
      >
        <h3 id={titleId} className="mb-4 text-xl font-semibold text-(--on-surface)">
          {title}
        </h3>
        {children}
        {error && (
          <p role="alert" className="mb-4 text-sm text-(--error)">
            {error}
          </p>
        )}
        <div className="flex justify-end gap-2">
          <button
            type="button"
            onClick={onCancel}
            className={`${buttonShape} border border-(--outline-variant) hover:bg-(--surface-container-high) ${cancelClassName}`}
          >
            {t("panel.cancel")}
          </button>
          <button
            type="button"
            onClick={onAction}
            disabled={actionDisabled}
            className={`${buttonShape} ${actionStyles[actionStyle]} disabled:cursor-default disabled:opacity-60`}
          >
            {actionLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
