import { useCallback, useSyncExternalStore } from "react";
import { storedFlag } from "./stored-flag";

// Images from other hosts load only when the user allows it: for one note
// at a time (for as long as the window is open), or for every note with a
// setting that is off until turned on. Until then opening a note tells no
// other host that it was opened, or what was typed in it.

const setting = storedFlag("remoteImages", "allowed");
const { subscribe, changed } = setting;
const allowedNotes = new Set<number | undefined>();

export const remoteImagesEverywhere = setting.isOn;
export const setRemoteImagesEverywhere = setting.set;

export function useRemoteImagesSetting(): [boolean, (allowed: boolean) => void] {
  return [useSyncExternalStore(subscribe, remoteImagesEverywhere), setRemoteImagesEverywhere];
}

// Whether the note may load remote images, and how to allow it.
export function useRemoteImages(noteId: number | undefined): { allowed: boolean; allow: () => void } {
  const allowed = useSyncExternalStore(subscribe, () => remoteImagesEverywhere() || allowedNotes.has(noteId));
  const allow = useCallback(() => {
    allowedNotes.add(noteId);
    changed();
  }, [noteId]);
  return { allowed, allow };
}

