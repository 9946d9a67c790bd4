// The folder column: its folders and notes as a tree, their menus, and the
// button that shows the column on a narrow window.
export { FolderColumn } from "./folder-column";
export { FolderList, type FolderListActions } from "./folder-list";
export { visibleTree, type TreeRow } from "./folder-tree";
export { OptionsMenu, type MenuEntry } from "./options-menu";
export { PanelToggleButton } from "./panel-toggle-button";
