import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { DatabaseHandle } from "../../data/database-handle";
import { searchBounds } from "../../data/note-search";
import { countAfterMs, staleShownMs, useNoteSearch } from "./use-note-search";

// A handle whose searches answer, or fail, only when the test says so.
function slowHandle() {
  const pending: { query: string; text: string; answer: (rows: unknown[]) => void; fail: (error: unknown) => void }[] = [];
  const handle = {
    select: vi.fn(
      (query: string, values: unknown[]) =>
        new Promise((resolve, reject) => pending.push({ query, text: String(values[0]), answer: resolve, fail: reject })),
    ),
  } as unknown as DatabaseHandle;
  // The row may say the total is a lower bound (counted 0), as an answer
  // that ranked only the newest matches does, and that a ranked answer is
  // still to come (ranked 0).
  const answer = async (index: number, total: { total: number; counted: number; ranked?: number } = { total: 1, counted: 1 }) => {
    const row = { id: index, title: pending[index].text, folder_id: 1, folder_name: "f", excerpt: "", excerpt_from: 1, ...total };
    await act(async () => pending[index].answer([row]));
  };
  const fail = async (index: number) => {
    await act(async () => pending[index].fail(new Error("statement interrupted")));
  };
  const counted = async (index: number, total: number) => {
    expect(pending[index].query).toMatch(/^(WITH [^]*\n)?SELECT \(SELECT count\(\*\) FROM note_search /);
    await act(async () => pending[index].answer([{ total }]));
  };
  return { handle, pending, answer, fail, counted };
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

  it("counts the matches of an answer that left them uncounted once the query stays, never while typing, and only for the answer shown", async () => {
    vi.useFakeTimers();
    const { handle, pending, answer, counted } = slowHandle();
    const { result } = renderHook(() => useNoteSearch(handle, 0));
    const uncounted = { total: 2000, counted: 0 };

    act(() => result.current.setQuery("the"));
    await answer(0, uncounted);
    expect(result.current.answer).toMatchObject({ query: "the", total: 2000, counted: false });
    act(() => vi.advanceTimersByTime(countAfterMs - 1));
    expect(pending).toHaveLength(1);
    act(() => vi.advanceTimersByTime(1));
    expect(pending).toHaveLength(2);
    await counted(1, 51234);
    expect(result.current.answer).toMatchObject({ query: "the", total: 51234, counted: true });

    // Typed on before the pause: no count is asked for.
    act(() => result.current.setQuery("them"));
    await answer(2, uncounted);
    act(() => vi.advanceTimersByTime(countAfterMs - 100));
    act(() => result.current.setQuery("theme"));
    expect(pending.map((call) => call.text)).toEqual(['"the"', '"the"', '"them"', '"theme"']);

    // A count overtaken by the next key is dropped, not put on its answer.
    await answer(3, uncounted);
    act(() => vi.advanceTimersByTime(countAfterMs));
    expect(pending).toHaveLength(5);
    act(() => result.current.setQuery("themes"));
    await counted(4, 777);
    expect(result.current).toMatchObject({ stale: true, answer: { query: "theme", total: 2000, counted: false } });
    await answer(5, uncounted);
    expect(result.current.answer).toMatchObject({ query: "themes", total: 2000, counted: false });
  });

  it("ranks every match of a first answer that ranked only the newest once the query stays, then counts them if still uncounted", async () => {
    vi.useFakeTimers();
    const { handle, pending, answer, counted } = slowHandle();
    const { result, rerender } = renderHook(({ revision }) => useNoteSearch(handle, revision), { initialProps: { revision: 0 } });
    const firstOnly = { total: 200, counted: 0, ranked: 0 };

    // Typed on before the pause: nothing but the keystrokes' first answers.
    act(() => result.current.setQuery("use"));
    await answer(0, firstOnly);
    act(() => vi.advanceTimersByTime(countAfterMs - 1));
    act(() => result.current.setQuery("useE"));
    await answer(1, firstOnly);
    expect(result.current.answer).toMatchObject({ query: "useE", total: 200, counted: false, ranked: false });
    act(() => vi.advanceTimersByTime(countAfterMs));
    expect(pending.map((call) => call.text)).toEqual(['"use"', '"useE"', '"useE"']);
    // The ranked statement looks past the newest matches the first one ranked.
    expect(pending[2].query).not.toBe(pending[1].query);

    await answer(2, { total: 2000, counted: 0, ranked: 1 });
    expect(result.current.answer).toMatchObject({ query: "useE", total: 2000, counted: false, ranked: true });
    act(() => vi.advanceTimersByTime(countAfterMs));
    await counted(3, 4321);
    expect(result.current.answer).toMatchObject({ query: "useE", total: 4321, counted: true });
    expect(pending).toHaveLength(4);

    // The notes changed: the same query is asked for ranked at once.
    rerender({ revision: 1 });
    expect(pending[4].query).toBe(pending[2].query);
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
