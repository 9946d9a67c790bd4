import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The document lives in ui/; its build goes to dist/, which the host build
// compiles into the asset table.
export default defineConfig({
  root: "ui",
  plugins: [react()],
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    // Keep the bytes self-contained: nothing inline, no data: URLs, so the
    // content-security policy can stay strict.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
});
