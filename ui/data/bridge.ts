// The page-side end of the host's command bridge, placed in the document by
// the host before any script runs.
export interface HostBridge {
  invoke(command: string, args?: Record<string, unknown>, options?: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    __HOST_BRIDGE__?: HostBridge;
  }
}

// Forwards unchanged; a rejected call reaches the caller as a raised error.
export function invokeCommand<T>(command: string, args: Record<string, unknown> = {}, options?: unknown): Promise<T> {
  if (!window.__HOST_BRIDGE__) return Promise.reject(new Error("the host bridge is missing"));
  return window.__HOST_BRIDGE__.invoke(command, args, options) as Promise<T>;
}
