import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// Two projects: "unit" runs the document's units in jsdom; "e2e" drives
// Debian's Chromium (playwright-core) against lumra-devhost, and the real
// window under Xvfb, one file at a time.
export default defineConfig({
  test: {
    projects: [
      {
        plugins: [react()],
        test: {
          name: "unit",
          root: "ui",
          environment: "jsdom",
          include: ["**/*.test.{ts,tsx}"],
          setupFiles: ["./testing/setup.ts"],
        },
      },
      {
        test: {
          name: "e2e",
          root: "tests/e2e",
          environment: "node",
          include: ["**/*.test.ts"],
          fileParallelism: false,
          testTimeout: 60_000,
          hookTimeout: 120_000,
        },
      },
    ],
  },
});
