import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { readFileSync } from "node:fs";
import path from "node:path";

// The version has one home, the project() line of CMakeLists.txt; the host
// gets it through a generated header, the document through this:
// LUMRA_VERSION when the CMake build runs the web build (it passes its own
// PROJECT_VERSION), else read from that line (`npx vite build` by hand).
// package.json's version is a placeholder, never read.
function projectVersion(): string {
  const passed = process.env.LUMRA_VERSION;
  if (passed !== undefined) {
    if (!/^\d+\.\d+\.\d+$/.test(passed)) throw new Error(`LUMRA_VERSION "${passed}" is not a version x.y.z`);
    return passed;
  }
  const cmake = readFileSync(path.join(import.meta.dirname, "CMakeLists.txt"), "utf8");
  const version = /^project\(lumra VERSION (\d+\.\d+\.\d+)\b/m.exec(cmake)?.[1];
  if (!version) throw new Error("CMakeLists.txt: no `project(lumra VERSION x.y.z` line to take the version from");
  return version;
}

// The document lives in ui/; its build goes to dist/, which the host build
// compiles into the asset table.
export default defineConfig({
  root: "ui",
  plugins: [
    react(),
    tailwindcss(),
    {
      name: "application-version",
      transformIndexHtml: () => [{ tag: "meta", attrs: { name: "application-version", content: projectVersion() }, injectTo: "head" }],
    },
  ],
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
