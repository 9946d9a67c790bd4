import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";

// Testing Library unmounts by itself only when test globals are on.
afterEach(cleanup);

// jsdom lays nothing out and has no geometry for text ranges, which the
// source editor measures; an empty answer is what a hidden range gives.
Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();
