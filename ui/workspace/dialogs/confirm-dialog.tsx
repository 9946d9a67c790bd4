import { DialogFrame } from "./dialog-frame";

// A destructive question: delete note, delete folder.
export function ConfirmDialog({
  title,
  body,
  actionLabel,
  failure = "",
  details,
  onConfirm,
  onCancel,
}: {
  title: string;
  body: string;
  actionLabel: string;
  failure?: string;
  // Lines under the question: what goes with the deletion. `null`: not
  // known yet, and the action waits for them.
  details?: string[] | null;
  onConfirm: () => void;
  onCancel: () => void;
}) {
  return (
    <DialogFrame
      title={title}
      actionLabel={actionLabel}
      actionStyle="destructive"
      actionDisabled={details === null}
      onAction={onConfirm}
      onCancel={onCancel}
    >
      <p className="mb-6 text-(--on-surface-variant)">{body}</p>
      {details && (
        <ul className="-mt-4 mb-6 text-sm text-(--on-surface)">
          {details.map((line) => (
            <li key={line}>{line}</li>
          ))}
        </ul>
      )}
      {failure && (
        <p role="alert" className="-mt-4 mb-4 text-sm text-(--error)">
          {failure}
        </p>
      )}
    </DialogFrame>
  );
}
