import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import path from "node:path";

// The document lives in ui/; its build goes to dist/, which the host build
// compiles into the asset table.
export default defineConfig({
  root: "ui",
  plugins: [react(), tailwindcss()],
  worker: {
    // A worker has no document: take the entity decoder's own table rather
    // than its browser build, which decodes through a DOM element.
    plugins: () => [
      {
        name: "worker-entity-decoder",
        enforce: "pre" as const,
        resolveId(source) {
          if (source === "decode-named-character-reference") {
            return path.join(import.meta.dirname, "node_modules/decode-named-character-reference/index.js");
          }
        },
      },
    ],
  },
  build: {
    // LUMRA_DIST_DIR lets a second build tree keep its own output.
    outDir: process.env.LUMRA_DIST_DIR ? path.resolve(process.env.LUMRA_DIST_DIR) : "../dist",
    emptyOutDir: true,
    // Keep the bytes self-contained: nothing inline, no data: URLs, so the
    // content-security policy can stay strict.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
});
