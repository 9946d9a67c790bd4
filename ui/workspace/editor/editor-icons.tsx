import { LineIcon } from "../../icons/line-icon";

// The editor's pictures, drawn at the sizes its bands use.
export const ArrowLeftIcon = () => (
  <LineIcon width={20} height={20}>
    <path d="M19 12H5M12 19l-7-7 7-7" />
  </LineIcon>
);

// A clock turned back: the note's earlier versions.
export const ClockIcon = () => (
  <LineIcon width={20} height={20}>
    <path d="M3 12a9 9 0 1 0 3-6.7L3 8" />
    <path d="M3 3v5h5M12 7v5l3 3" />
  </LineIcon>
);

export const ChevronDownIcon = () => (
  <LineIcon width={16} height={16}>
    <path d="M6 9l6 6 6-6" />
  </LineIcon>
);

export const OpenBookIcon = () => (
  <LineIcon width={16} height={16}>
    <path d="M2 3h6a4 4 0 0 1 4 4v14a3 3 0 0 0-3-3H2z" />
    <path d="M22 3h-6a4 4 0 0 0-4 4v14a3 3 0 0 1 3-3h7z" />
  </LineIcon>
);

export const SpeechBubbleIcon = () => (
  <LineIcon width={16} height={16}>
    <path d="M21 15a2 2 0 0 1-2 2H7l-4 4V5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2z" />
  </LineIcon>
);

export const DocumentIcon = () => (
  <LineIcon width={48} height={48}>
    <path d="M14 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8z" />
    <path d="M14 2v6h6" />
    <path d="M16 13H8" />
    <path d="M16 17H8" />
    <path d="M10 9H8" />
  </LineIcon>
);

export const UndoIcon = () => (
  <LineIcon width={18} height={18}>
    <path d="M9 14 4 9l5-5" />
    <path d="M4 9h10.5a5.5 5.5 0 0 1 0 11H11" />
  </LineIcon>
);
