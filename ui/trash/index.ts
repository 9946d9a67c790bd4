// The Trash: the deleted notes, their restore and their removal for good,
// and the way to it from the folder column.
export { TrashLink } from "./trash-link";
export { TrashPage } from "./trash-page";
export { useRestoreTexts } from "./use-restore-texts";
