// The home screen's dialogs.
export { ConfirmDialog } from "./confirm-dialog";
export { MoveToDialog } from "./move-to-dialog";
export { TextFieldDialog } from "./text-field-dialog";
