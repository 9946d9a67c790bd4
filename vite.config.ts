import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import path from "node:path";

// The document lives in ui/; its build goes to dist/, which the host build
// compiles into the asset table.
export default defineConfig({
  root: "ui",
  plugins: [react(), tailwindcss()],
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
