import { invokeCommand } from "./bridge";

// The host-to-page notification channel: events the host publishes on its
// own (progress of long work, changes the page did not ask for), fetched
// with one long poll (`plugin:events|next`) shared by every subscriber, the
// same in the real window and the devhost. A poll waits up to 20 s for
// something newer than the last number seen.

export interface HostEvent {
  seq: number;
  kind: string;
  data: unknown;
}

interface EventPage {
  events: HostEvent[];
  last: number;
  missed: boolean;
}

type Listener = (event: HostEvent) => void;

const listeners = new Set<Listener>();
// Set while the poll loop runs; settles once it listens.
let listening: Promise<void> | null = null;

// After a failed poll (the host busy, say), the next one waits this long.
const retryMs = 1000;
const closing = "the application is closing";

function startPolling(): Promise<void> {
  let ready!: () => void;
  const started = new Promise<void>((resolve) => (ready = resolve));
  void (async () => {
    try {
      // The first call answers at once with where the host's numbering is,
      // so only events published from now on are delivered.
      let after = (await invokeCommand<EventPage>("plugin:events|next", {})).last;
      ready();
      while (listeners.size > 0) {
        try {
          const page = await invokeCommand<EventPage>("plugin:events|next", { after });
          after = page.last;
          for (const event of page.events) for (const listener of [...listeners]) listener(event);
        } catch (error) {
          if (error instanceof Error && error.message.includes(closing)) return;
          await new Promise((resolve) => setTimeout(resolve, retryMs));
        }
      }
    } catch {
      // No channel (the host is gone): subscribers simply hear nothing.
    } finally {
      ready();
      listening = null;
    }
  })();
  return started;
}

// Calls `listener` with every host event from now on; the returned function
// stops it. Resolves once the channel listens, so that work started
// afterwards is heard from its first event.
export async function subscribeHostEvents(listener: Listener): Promise<() => void> {
  listeners.add(listener);
  listening ??= startPolling();
  await listening;
  return () => {
    listeners.delete(listener);
  };
}
