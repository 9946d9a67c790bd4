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

const loneSurrogate = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

// A string with each lone surrogate replaced by U+FFFD. The host reads
// calls as UTF-8 JSON, in which a lone surrogate cannot be written, and
// would refuse the whole call for one stray half of a pair.
function wellFormedText(text: string): string {
  const native = (text as { toWellFormed?: () => string }).toWellFormed;
  return native ? native.call(text) : text.replace(loneSurrogate, "\uFFFD");
}

// `value` with every string in it well formed; untouched when it already is.
export function wellFormed<T>(value: T): T {
  if (typeof value === "string") return wellFormedText(value) as T;
  if (Array.isArray(value)) {
    const items = value.map(wellFormed);
    return (items.some((item, index) => item !== value[index]) ? items : value) as T;
  }
  if (value !== null && typeof value === "object" && Object.getPrototypeOf(value) === Object.prototype) {
    let changed = false;
    const entries = Object.entries(value).map(([key, item]) => {
      const fixed = [wellFormedText(key), wellFormed(item)] as const;
      changed ||= fixed[0] !== key || fixed[1] !== item;
      return fixed;
    });
    return (changed ? Object.fromEntries(entries) : value) as T;
  }
  return value;
}

// Forwards the call with its strings made well formed; a rejected call
// reaches the caller as a raised error.
export function invokeCommand<T>(command: string, args: Record<string, unknown> = {}, options?: unknown): Promise<T> {
  if (!window.__HOST_BRIDGE__) return Promise.reject(new Error("the host bridge is missing"));
  return window.__HOST_BRIDGE__.invoke(command, wellFormed(args), options) as Promise<T>;
}
