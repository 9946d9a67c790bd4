import { useEffect, useRef, useState } from "react";
import { subscribeSync, syncOff, syncStatus, type SyncListener, type SyncStatus } from "../data/sync-folder";

// The sync folder's status as the host last told it: asked once, then
// followed through its events. `listener` hears the other sync events
// (changes from outside, the first fill's progress); it is read at each
// event, so it may change from one drawing to the next. A host without
// the sync component leaves it off.
export function useSyncStatus(listener?: Omit<SyncListener, "status">) {
  const [status, setStatus] = useState<SyncStatus>(syncOff);
  const latest = useRef(listener);
  useEffect(() => {
    latest.current = listener;
  });
  useEffect(() => {
    let live = true;
    // An event newer than the answer wins over it.
    let heard = false;
    const stopping = subscribeSync({
      status: (next) => {
        heard = true;
        if (live) setStatus(next);
      },
      notesChanged: (change) => live && latest.current?.notesChanged?.(change),
      progress: (progress) => live && latest.current?.progress?.(progress),
    });
    void stopping.then(() =>
      syncStatus().then(
        (first) => live && !heard && setStatus(first),
        () => {},
      ),
    );
    return () => {
      live = false;
      void stopping.then((stop) => stop());
    };
  }, []);
  return [status, setStatus] as const;
}
