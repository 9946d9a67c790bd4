import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { DatabaseHandle } from "../../data/database-handle";
import { useNoteSearch } from "./use-note-search";

// A handle whose searches answer only when the test says so.
function slowHandle() {
  const pending: { text: string; answer: (rows: unknown[]) => void }[] = [];
  const handle = {
    select: vi.fn((_query: string, values: unknown[]) => new Promise((resolve) => pending.push({ text: String(values[0]), answer: resolve }))),
  } as unknown as DatabaseHandle;
  const answer = async (index: number) => {
    const row = { id: index, title: pending[index].text, folder_id: 1, folder_name: "f", excerpt: "", excerpt_from: 1, total: 1 };
    await act(async () => pending[index].answer([row]));
  };
  return { handle, pending, answer };
}

describe("useNoteSearch", () => {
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
});
