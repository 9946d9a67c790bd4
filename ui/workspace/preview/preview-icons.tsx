import { LineIcon } from "../../icons/line-icon";

// The preview's own pictures, at the size of its code toolbar.
export const CopyIcon = () => (
  <LineIcon width={14} height={14}>
    <rect x="9" y="9" width="12" height="12" rx="2" />
    <path d="M5 15H4a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2h9a2 2 0 0 1 2 2v1" />
  </LineIcon>
);

export const CheckIcon = () => (
  <LineIcon width={14} height={14}>
    <path d="M20 6 9 17l-5-5" />
  </LineIcon>
);
