import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { Folder } from "../data/records";
import { OptionsMenu } from "./panel";
import type { HomeDialogs } from "./use-home-dialogs";

// The folder menu sits at a fixed offset per position, whatever the folders
// above it show.
const folderMenuTop = (position: number) => position * 40 + 56;

// The position of the folder whose menu is open, if any. A press outside the
// open menu and its button closes the menu, on the press itself, before the
// click that may follow.
export function useFolderMenu() {
  const [openFolderMenu, setOpenFolderMenu] = useState<number | null>(null);
  const menuElements = useRef(new Map<number, HTMLElement>());
  useEffect(() => {
    if (openFolderMenu === null) return;
    const onPress = (event: MouseEvent) => {
      const menu = menuElements.current.get(openFolderMenu);
      const button = document.querySelector(`.three-dots-button[data-index="${openFolderMenu}"]`);
      if (!menu || !button) return;
      const target = event.target as Node;
      if (!menu.contains(target) && !button.contains(target)) setOpenFolderMenu(null);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [openFolderMenu]);
  return { openFolderMenu, setOpenFolderMenu, menuElements };
}

export type FolderMenuState = ReturnType<typeof useFolderMenu>;

// The open folder menu, stood by the folder's row among those shown (`row`,
// -1 when the folder is not shown).
export function FolderMenu({
  menu: { openFolderMenu, setOpenFolderMenu, menuElements },
  folder,
  row,
  open,
}: {
  menu: FolderMenuState;
  folder: Folder;
  row: number;
  open: HomeDialogs["open"];
}) {
  const { t } = useTranslation();
  if (openFolderMenu === null) return null;
  const choose = (then: () => void) => () => {
    then();
    setOpenFolderMenu(null);
  };
  return (
    // `contents` keeps the list's own box as the menu's reference.
    <li className="contents">
      <OptionsMenu
        ref={(element) => {
          if (element) menuElements.current.set(openFolderMenu, element);
          else menuElements.current.clear();
        }}
        label={t("panel.folderOptions")}
        className="right-4"
        style={{ top: folderMenuTop(row >= 0 ? row : openFolderMenu) }}
        entries={[
          { label: t("panel.createNote"), tone: "plain", onChoose: choose(() => open({ kind: "new-note", folderId: folder.id })) },
          { label: t("panel.newFolderInside"), tone: "plain", onChoose: choose(() => open({ kind: "new-folder", parent: folder })) },
          {
            label: t("panel.moveTo"),
            tone: "plain",
            onChoose: choose(() => open({ kind: "move", subject: { kind: "folder", folder }, error: "" })),
          },
          // No folder operation renames; the entry is there and does nothing.
          { label: t("panel.renameFolder"), tone: "plain", onChoose: () => undefined },
          { label: t("panel.deleteFolder"), tone: "destructive", onChoose: choose(() => open({ kind: "delete-folder", folderId: folder.id })) },
        ]}
      />
    </li>
  );
}
