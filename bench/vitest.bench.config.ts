import { defineConfig } from "vitest/config";

// Measurements that drive the real programs (not tests: they assert nothing
// about time and print their figures). Run with
//   xvfb-run -a npx vitest run --config bench/vitest.bench.config.ts
export default defineConfig({
  test: {
    root: "bench",
    include: ["**/*.measure.ts"],
    environment: "node",
    fileParallelism: false,
    testTimeout: 300_000,
    hookTimeout: 120_000,
  },
});
