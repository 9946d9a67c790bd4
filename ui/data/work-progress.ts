import { subscribeHostEvents, type HostEvent } from "./host-events";

// Progress of long work the host does on its own account, such as the
// migrations of a library made by an older version, which run inside the
// first load of the database (a first search index at 100,000 notes takes
// most of a minute). The host reports each step when it starts, every
// tenth of a second or so while it counts, and when it ends.

export interface WorkProgress {
  work: string; // "migration"
  subject: string; // the database's URL
  step: string;
  stepNumber: number;
  steps: number;
  done: number;
  total: number; // 0: the step counts nothing
  unit: string; // "notes"
}

const count = (value: unknown) => (typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : 0);
const text = (value: unknown) => (typeof value === "string" ? value : "");

// The event's data as the page uses it, or null when it is not a progress
// report: a missing or odd field reads as none.
export function workProgressOf(event: HostEvent): WorkProgress | null {
  if (event.kind !== "work-progress" || typeof event.data !== "object" || event.data === null) return null;
  const data = event.data as Record<string, unknown>;
  const total = count(data.total);
  return {
    work: text(data.work),
    subject: text(data.subject),
    step: text(data.step),
    stepNumber: count(data.stepNumber),
    steps: count(data.steps),
    done: Math.min(count(data.done), total),
    total,
    unit: text(data.unit),
  };
}

// Runs `work`, passing the progress reports about `subject` to `onProgress`
// meanwhile. The channel is not waited for: the work starts at once, and a
// report sent before the channel listens is followed by newer ones.
export async function withWorkProgress<T>(
  subject: string,
  work: () => Promise<T>,
  onProgress: (progress: WorkProgress) => void,
): Promise<T> {
  let ended = false;
  const subscribed = subscribeHostEvents((event) => {
    const progress = workProgressOf(event);
    if (!ended && progress && progress.subject === subject) onProgress(progress);
  });
  try {
    return await work();
  } finally {
    ended = true;
    void subscribed.then((stop) => stop());
  }
}
