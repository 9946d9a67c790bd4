import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { DatabaseHandle } from "../../data/database-handle";
import { searchBounds } from "../../data/note-search";
import { staleShownMs, useNoteSearch } from "./use-note-search";

// A handle whose searches answer, or fail, only when the test says so.
function slowHandle() {
  const pending: { text: string; answer: (rows: unknown[]) => void; fail: (error: unknown) => void }[] = [];
  const handle = {
    select: vi.fn(
      (_query: string, values: unknown[]) =>
        new Promise((resolve, reject) => pending.push({ text: String(values[0]), answer: resolve, fail: reject })),
    ),
  } as unknown as DatabaseHandle;
  const answer = async (index: number) => {
    const row = { id: index, title: pending[index].text, folder_id: 1, folder_name: "f", excerpt: "", excerpt_from: 1, total: 1 };
    await act(async () => pending[index].answer([row]));
  };
  const fail = async (index: number) => {
    await act(async () => pending[index].fail(new Error("statement interrupted")));
  };
  return { handle, pending, answer, fail };
}

describe("useNoteSearch", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("searches once at a time, skips text overtaken while waiting, and never shows an older answer after a newer one", async () => {
    const { handle, pending, answer } = slowHandle();
    const { result } = renderHook(() => useNoteSearch(handle, 0));
    for (const text of ["use", "useE", "useEf"]) act(() => result.current.setQuery(text));
    expect(pending.map((search) => search.text)).toEqual(['"use"']);

    await answer(0);
    expect(result.current.answer).toBeNull();
    expect(pending.map((search) => search.text)).toEqual(['"use"', '"useEf"']);
    await answer(1);
    expect(result.current.answer?.query).toBe("useEf");

    act(() => result.current.setQuery(""));
    expect(result.current.answer).toBeNull();
  });

  it("shows the previous results only dimmed and only for a moment while the next are on their way, and never after a failure", async () => {
    vi.useFakeTimers();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { handle, answer, fail } = slowHandle();
    const { result } = renderHook(() => useNoteSearch(handle, 0));
    act(() => result.current.setQuery("alpha"));
    await answer(0);
    expect(result.current).toMatchObject({ answer: { query: "alpha" }, stale: false });

    // An answer that never comes leaves nothing of "alpha" standing.
    act(() => result.current.setQuery("beta"));
    expect(result.current).toMatchObject({ answer: { query: "alpha" }, stale: true });
    act(() => vi.advanceTimersByTime(staleShownMs));
    expect(result.current).toMatchObject({ answer: null, stale: false, failed: false });
    await answer(1);
    expect(result.current).toMatchObject({ answer: { query: "beta" }, stale: false });

    // A failure drops the previous results at once.
    act(() => result.current.setQuery("gamma"));
    expect(result.current.stale).toBe(true);
    await fail(2);
    expect(result.current).toMatchObject({ answer: null, stale: false, failed: true });
    act(() => result.current.setQuery("delta"));
    expect(result.current).toMatchObject({ answer: null, stale: false, failed: false });
  });

  it.each([
    ["a pasted megabyte", "x".repeat(1 << 20), "search.tooLong"],
    ["one character too many", "y".repeat(searchBounds.characters + 1), "search.tooLong"],
    ["five hundred short words", "ab ".repeat(500), "search.tooLong"],
    ["one word too many", Array.from({ length: searchBounds.terms + 1 }, (_, n) => `w${n}`).join(" "), "search.tooManyTerms"],
  ])("refuses %s without asking the database, and drops the results shown", async (_, text, refusal) => {
    const { handle, pending, answer } = slowHandle();
    const { result } = renderHook(() => useNoteSearch(handle, 0));
    act(() => result.current.setQuery("alpha"));
    await answer(0);
    act(() => result.current.setQuery(text));
    expect(result.current).toMatchObject({ answer: null, stale: false, failed: false, refusal });
    expect(pending).toHaveLength(1);
  });

  it("drops the answer to a query overtaken by a refused one", async () => {
    const { handle, answer } = slowHandle();
    const { result } = renderHook(() => useNoteSearch(handle, 0));
    act(() => result.current.setQuery("alpha"));
    act(() => result.current.setQuery("z".repeat(searchBounds.characters + 1)));
    await answer(0);
    expect(result.current).toMatchObject({ answer: null, refusal: "search.tooLong" });
  });
});
