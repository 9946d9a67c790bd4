// A check box with the switch role, hidden from sight but kept for keyboard
// and assistive use; the track beside it is what the eye sees, and its knob
// is the track's ::after box.
export function SettingSwitch({
  checked,
  onChange,
  labelId,
  descriptionId,
}: {
  checked: boolean;
  onChange: (checked: boolean) => void;
  labelId: string;
  descriptionId: string;
}) {
  return (
    <label className="relative inline-flex shrink-0 cursor-pointer items-center">
      <input
        type="checkbox"
        role="switch"
        className="peer sr-only"
        checked={checked}
        onChange={(event) => onChange(event.target.checked)}
        aria-labelledby={labelId}
        aria-describedby={descriptionId}
      />
      <span
        aria-hidden="true"
        className="relative block h-6 w-11 rounded-full bg-(--surface-container-high) peer-checked:bg-(--primary) peer-focus:outline-none peer-focus-visible:ring-2 peer-focus-visible:ring-(--primary) peer-focus-visible:ring-offset-2 peer-focus-visible:ring-offset-(--background) after:absolute after:top-[2px] after:left-[2px] after:h-5 after:w-5 after:rounded-full after:border after:border-gray-300 after:bg-(--on-surface) after:transition-all after:content-[''] peer-checked:after:translate-x-full peer-checked:after:border-white"
      />
    </label>
  );
}
