import { fileURLToPath } from "node:url";
import path from "node:path";

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
export const buildDir = process.env.LUMRA_BUILD_DIR ?? path.join(repoRoot, "build");
export const devhostBinary = path.join(buildDir, "lumra-devhost");
export const appBinary = path.join(buildDir, "lumra");
// The sync folder's names classifier, as a program (tests/sync/classify_names_main.cpp).
export const syncNamesBinary = path.join(buildDir, "lumra-sync-names");
