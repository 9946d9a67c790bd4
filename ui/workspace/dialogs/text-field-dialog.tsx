import { DialogFrame, type ActionStyle } from "./dialog-frame";

// A dialog asking for one line of text: create folder, create note, rename
// note. The error line is the one the home screen shares between them.
export function TextFieldDialog({
  title,
  placeholder,
  value,
  errorMessage,
  actionLabel,
  onChange,
  onAction,
  onCancel,
  variant = "plain",
  context,
}: {
  title: string;
  placeholder: string;
  value: string;
  errorMessage: string;
  actionLabel: string;
  onChange: (value: string) => void;
  onAction: () => void;
  onCancel: () => void;
  variant?: "plain" | "rename";
  // A line above the field saying where the result goes.
  context?: string;
}) {
  const rename = variant === "rename";
  const actionStyle: ActionStyle = rename ? "primary-steady" : "primary";
  return (
    <DialogFrame
      title={title}
      actionLabel={actionLabel}
      actionStyle={actionStyle}
      onAction={onAction}
      onCancel={onCancel}
      cancelClassName={rename ? "text-(--on-surface)" : ""}
      error={errorMessage}
    >
      {context && <p className="mb-2 truncate text-sm text-(--on-surface-variant)">{context}</p>}
      <input
        type="text"
        autoFocus
        value={value}
        placeholder={placeholder}
        aria-label={placeholder}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={(event) => {
          if (event.key !== "Enter") return;
          event.preventDefault();
          onAction();
        }}
        className={`mb-2 w-full rounded border border-(--outline-variant) p-2 ${
          rename ? "bg-(--surface-container) text-(--on-surface) focus:ring-2 focus:ring-(--primary) focus:outline-none focus-visible:outline-none" : ""
        }`}
      />
    </DialogFrame>
  );
}
