import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { descendantIds, folderPathParts, foldersById } from "../data/folder-paths";
import { ConfirmDialog, MoveToDialog, TextFieldDialog } from "./dialogs";
import type { FolderMenuState } from "./folder-menu";
import { QuickSwitcher } from "./search";
import { useDialogActions } from "./use-dialog-actions";
import type { HomeDialogs } from "./use-home-dialogs";
import type { Library } from "./use-library";
import type { NoteActions } from "./use-note-actions";
import type { Selection } from "./use-selection";

const noIds: ReadonlySet<number> = new Set();

type HomeDialogProps = Parameters<typeof OpenHomeDialog>[0];

// The home screen's open dialog, drawn by its kind. With none open nothing
// of it runs: the home screen draws again with every change of the library,
// and the dialogs' lists of every folder and note are built only for them.
export function HomeDialog(props: HomeDialogProps) {
  return props.dialogs.dialog.kind === "none" ? null : <OpenHomeDialog {...props} />;
}

function OpenHomeDialog({
  dialogs,
  library,
  selection,
  folderMenu,
  moveTo,
}: {
  dialogs: HomeDialogs;
  library: Library;
  selection: Selection;
  folderMenu: FolderMenuState;
  moveTo: NoteActions["moveTo"];
}) {
  const { t } = useTranslation();
  const { dialog, close, error, setError } = dialogs;
  const { folderList, notesByFolder } = library;
  const actions = useDialogActions(library, selection, dialogs, folderMenu);
  const showsSwitcher = dialog.kind === "switcher";
  const allNotes = useMemo(
    () => (showsSwitcher ? folderList.flatMap((folder) => notesByFolder[folder.id] ?? []) : []),
    [showsSwitcher, folderList, notesByFolder],
  );
  const folderNames = useMemo(() => new Map(folderList.map((folder) => [folder.id, folder.name])), [folderList]);
  // Where the folder being moved cannot go: itself and what is below it.
  const movedFolder = dialog.kind === "move" && dialog.subject.kind === "folder" ? dialog.subject.folder : null;
  const moveRefused = useMemo(() => (movedFolder ? descendantIds(movedFolder.id, folderList) : noIds), [movedFolder, folderList]);

  switch (dialog.kind) {
    case "none":
      return null;
    case "new-folder": {
      const { parent } = dialog;
      return (
        <TextFieldDialog
          key="new-folder"
          title={t(parent ? "panel.newFolderInside" : "panel.createFolder")}
          context={parent ? `${t("panel.insideFolder")} ${folderPathParts(parent, foldersById(folderList)).join(" / ")}` : undefined}
          placeholder={t("panel.folderName")}
          value={dialogs.folderName}
          errorMessage={error}
          actionLabel={t("panel.create")}
          onChange={dialogs.setFolderName}
          onAction={() => actions.submitFolder(parent)}
          onCancel={() => close("new-folder")}
        />
      );
    }
    case "new-note":
      return (
        <TextFieldDialog
          key="new-note"
          title={t("panel.createNote")}
          placeholder={t("panel.noteTitle")}
          value={dialogs.noteTitle}
          errorMessage={error}
          actionLabel={t("panel.create")}
          onChange={dialogs.setNoteTitle}
          onAction={() => actions.submitNote(dialog.folderId)}
          onCancel={() => close("new-note")}
        />
      );
    case "rename-note":
      return (
        <TextFieldDialog
          key="rename-note"
          variant="rename"
          title={t("panel.renameNote")}
          placeholder={t("panel.noteTitle")}
          value={dialogs.renameTitle}
          errorMessage={error}
          actionLabel={t("panel.rename")}
          onChange={(title) => {
            dialogs.setRenameTitle(title);
            setError("");
          }}
          onAction={() => void actions.submitRename(dialog.note)}
          onCancel={() => {
            close("rename-note");
            setError("");
          }}
        />
      );
    case "delete-note":
      return (
        <ConfirmDialog
          key="delete-note"
          title={t("panel.deleteNoteConfirm")}
          body={t("panel.deleteNoteWarning")}
          actionLabel={t("panel.delete")}
          failure={dialog.failure}
          onConfirm={() => void actions.confirmDeleteNote(dialog.note)}
          onCancel={() => close("delete-note")}
        />
      );
    case "delete-folder":
      return (
        <ConfirmDialog
          key="delete-folder"
          title={t("panel.deleteFolderConfirm")}
          body={t("panel.deleteFolderWarning")}
          details={actions.deletedWith(dialog.folderId)}
          actionLabel={t("panel.delete")}
          onConfirm={() => void actions.confirmDeleteFolder(dialog.folderId)}
          onCancel={() => close("delete-folder")}
        />
      );
    case "move":
      return (
        <MoveToDialog
          key="move"
          folders={folderList}
          refusedIds={moveRefused}
          offerTopLevel={dialog.subject.kind === "folder"}
          errorMessage={dialog.error}
          onChoose={(targetId) => void moveTo(dialog.subject, targetId)}
          onCancel={() => close("move")}
        />
      );
    case "switcher": {
      const closeSwitcher = () => {
        close("switcher");
        const previous = dialog.focusBefore;
        if (previous instanceof HTMLElement && previous.isConnected) previous.focus();
      };
      return (
        <QuickSwitcher
          key="switcher"
          notes={allNotes}
          complete={library.notesLoaded}
          folderNames={folderNames} onOpen={(note) => void selection.openNote(note.id)} onClose={closeSwitcher} />
      );
    }
  }
}
