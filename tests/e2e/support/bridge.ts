import type { Page } from "playwright-core";

export type Settled = { ok: true; value: unknown } | { ok: false; error: unknown; isString: boolean };

// Calls __HOST_BRIDGE__.invoke in the page and reports how the promise settled.
export async function invoke(page: Page, cmd: string, args?: unknown): Promise<Settled> {
  return page.evaluate(
    async ([command, commandArgs]) => {
      try {
        const value = await (window as any).__HOST_BRIDGE__.invoke(command, commandArgs);
        return { ok: true as const, value };
      } catch (error) {
        return { ok: false as const, error, isString: typeof error === "string" };
      }
    },
    [cmd, args] as const,
  );
}
