import { describe } from "vitest";
import { gitLink } from "../support/two-machines";
import { librarySyncScenarios } from "./library-scenarios";

// Two machines whose sync folders are clones of one bare repository, which
// the test commits, pushes and pulls as the user's own script would: Lumra
// only sees files change. An edit of the same line on both sides is a merge
// git cannot resolve; it leaves a file with conflict markers, and whatever
// Lumra makes of it (a change from outside or a conflict), both texts stay
// reachable on both machines.
describe("two machines joined by git", () => {
  librarySyncScenarios(gitLink);
});
