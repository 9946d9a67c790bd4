import { describe, expect, it } from "vitest";
import { firstRanked, rankedMatches, searchBounds, searchLimit, searchRefusal, searchStatement } from "../../../ui/data/note-search";
import { invoke } from "../support/bridge";
import { WorkspacePage } from "../support/pages/workspace-page";
import { uiSession } from "../support/ui-session";

const session = uiSession();
const APP = "sqlite:app.db";

// Notes holding text that a query language would read as syntax.
const awkwardNotes: [string, string][] = [
  ["Quoting", 'He said "hello there" and left'],
  ["Globbing", "match a*b but not ab"],
  ["Flags", "git push --force-with-lease; rm -rf build"],
  ["Columns", "key title:value in a note"],
  ["Operators", "cats AND dogs OR birds NOT fish"],
  ["Proximity", "NEAR(alpha beta) stays text"],
  ["Brackets", "call (paren) and {brace} and [square]"],
  ["Cpp", "#include <vector>\nstd::vector<int> values;"],
  ["Snake", "let snake_case_name = 1;"],
  ["React", "useEffect(() => subscribe(), []);"],
  ["Percent", "100% of_the time \\o/"],
  ["Accents", "Crème brûlée für Straße"],
  ["Go", "goroutines and channels"],
];

// Each query, and the notes it must find (title order does not matter). A
// query of terms shorter than three characters looks at titles alone.
const queries: [string, string[]][] = [
  ['"hello there"', ["Quoting"]],
  ["hello there", ["Quoting"]],
  ['"', []],
  ['said "hello', ["Quoting"]],
  ["a*b", ["Globbing"]],
  ["*", []],
  ["--force", ["Flags"]],
  ["-rf", ["Flags"]],
  ["-", []],
  ["go", ["Go"]],
  ["GO", ["Go"]],
  ["goroutines go", ["Go"]],
  ["title:value", ["Columns"]],
  ["title:", ["Columns"]],
  ["AND dogs", ["Operators"]],
  ["OR", ["Operators"]],
  ["NOT fish", ["Operators"]],
  ["NEAR(alpha", ["Proximity"]],
  ["NEAR", ["Proximity"]],
  ["(paren)", ["Brackets"]],
  ["{brace}", ["Brackets"]],
  ["#include", ["Cpp"]],
  ["std::vector", ["Cpp"]],
  ["vec", ["Cpp"]],
  ["snake_case", ["Snake"]],
  ["ake_ca", ["Snake"]],
  ["useEffect", ["React"]],
  ["useeffect", ["React"]],
  ["Effect", ["React"]],
  ["100%", ["Percent"]],
  ["of_the", ["Percent"]],
  ["\\o/", ["Percent"]],
  ["brûlée", ["Accents"]],
  ["straße", ["Accents"]],
  ["'; DROP TABLE note; --", []],
  ["\u0000abc", []],
  ["zzz-nowhere", []],
];

describe("search", () => {
  it("finds what was typed literally, and no input raises an SQL or full-text error", async () => {
    const home = await session.page(WorkspacePage);
    await home.openHome();
    const run = (query: string, values: unknown[] = []) => invoke(home.page, "plugin:sql|execute", { db: APP, query, values });
    expect((await run("INSERT INTO folders (name, date_created) VALUES ('Awkward', datetime('now'))")).ok).toBe(true);
    for (const [title, content] of awkwardNotes) {
      const inserted = await run(
        "INSERT INTO note (title, content, date_created, folder_id) VALUES ($1, $2, datetime('now'), (SELECT id FROM folders WHERE name = 'Awkward'))",
        [title, content],
      );
      expect(inserted.ok).toBe(true);
    }

    const found: Record<string, unknown> = {};
    for (const [query] of queries) {
      const statement = searchStatement(query)!;
      const answer = await invoke(home.page, "plugin:sql|select", { db: APP, query: statement.query, values: statement.values });
      found[query] = answer.ok ? (answer.value as { title: string }[]).map((row) => row.title).sort() : answer;
    }
    expect(found).toEqual(Object.fromEntries(queries.map(([query, titles]) => [query, [...titles].sort()])));
  });

  it("answers every hostile query from the real database, or refuses it by its bounds before asking", async () => {
    const home = await session.page(WorkspacePage);
    await home.openHome();
    const run = (query: string, values: unknown[] = []) => invoke(home.page, "plugin:sql|execute", { db: APP, query, values });
    // Folder paths that hold the terms, so that the path part of the
    // statement is built for every term.
    const words = Array.from({ length: searchBounds.terms }, (_, n) => `term${n}`);
    // As many different terms of two characters, which only titles are searched for.
    const shortWords = Array.from({ length: searchBounds.terms + 1 }, (_, n) => `${String.fromCharCode(97 + (n % 26))}${Math.floor(n / 26)}`);
    const shortTitle = shortWords.slice(0, -1).join(" ");
    await run("INSERT INTO folders (name, date_created) VALUES ($1, datetime('now'))", [`Hostile ${words.join(" ")}`]);
    const folder = "(SELECT id FROM folders WHERE name LIKE 'Hostile %')";
    const notes: [string, string][] = [
      ["Caret", "x^2 + y^2 and NEAR(a b, 2) and key:value"],
      ["Surrogate", "emoji \uD83D\uDE00\uD83D\uDE00\uD83D\uDE00 and fox\uFFFD replaced"],
      ["All terms", words.join(" ")],
      [shortTitle, "Short words only"],
    ];
    for (const [title, content] of notes) {
      await run(`INSERT INTO note (title, content, date_created, folder_id) VALUES ($1, $2, datetime('now'), ${folder})`, [title, content]);
    }
    const folders = await invoke(home.page, "plugin:sql|select", { db: APP, query: "SELECT name FROM folders", values: [] });
    if (!folders.ok) throw new Error(String(folders.error));
    const folderNames = (folders.value as { name: string }[]).map((row) => row.name);

    const cases: [string, string, string[] | string][] = [
      ["a pasted megabyte", "x".repeat(1 << 20), "search.tooLong"],
      ["a megabyte of words", "abc ".repeat(1 << 18), "search.tooLong"],
      ["500 words", Array.from({ length: 500 }, (_, n) => `w${n}`).join(" "), "search.tooLong"],
      ["one word too many", shortWords.join(" "), "search.tooManyTerms"],
      ["one word again and again", "x^2 ".repeat(searchBounds.terms + 1), ["Caret"]],
      ["the most short words, in titles only", shortTitle, [shortTitle]],
      ["the most words, all in the folder path", words.join(" "), ["All terms", "Caret", "Surrogate", shortTitle].sort()],
      ["the longest term", "q".repeat(searchBounds.characters), []],
      ["a lone high surrogate", "fox\uD800", ["Surrogate"]],
      ["a lone low surrogate beside a term", "\uDE00 and", ["Caret", "Surrogate"]],
      ["whole pairs", "\uD83D\uDE00".repeat(3), ["Surrogate"]],
      ["a quote", '"', []],
      ["a star", "*", []],
      ["NEAR(", "NEAR(", ["Caret"]],
      ["OR, short, in titles only", "OR", []],
      ["a minus", "-", []],
      ["a caret", "x^2", ["Caret"]],
      ["a column", "key:", ["Caret"]],
      ["a column filter", "title:Caret", []],
      ["syntax together", '"NEAR(" OR ^x -y : *', []],
    ];
    const outcomes: Record<string, unknown> = {};
    for (const [name, query, expected] of cases) {
      const refusal = searchRefusal(query);
      if (refusal || typeof expected === "string") {
        outcomes[name] = refusal;
        continue;
      }
      for (const names of [folderNames, undefined]) {
        const statement = searchStatement(query, names)!;
        const answer = await invoke(home.page, "plugin:sql|select", { db: APP, query: statement.query, values: statement.values });
        // Notes of the other tests in this file are left out.
        const rows = answer.ok ? (answer.value as { title: string; folder_name: string }[]) : [];
        outcomes[name] = answer.ok ? rows.filter((row) => row.folder_name.startsWith("Hostile ")).map((row) => row.title).sort() : answer.error;
        if (!answer.ok) break;
      }
    }
    expect(outcomes).toEqual(Object.fromEntries(cases.map(([name, , expected]) => [name, expected])));
  });

  it("says in the panel why a query is not searched, and leaves no older results on screen", async () => {
    const home = await session.page(WorkspacePage);
    await home.openHome();
    await home.addFolder("Bounds");
    await home.createNote("Bounds", "Alphabet soup");
    await home.search("alphabet");
    expect(await home.resultLines()).toEqual(["Alphabet soup | Bounds | "]);

    // Pasted, as a user would, rather than typed a key at a time.
    const paste = (text: string) =>
      home.searchField.evaluate((field: HTMLInputElement, value) => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, value);
        field.dispatchEvent(new Event("input", { bubbles: true }));
      }, text);
    await paste("alphabet ".repeat(1 << 17));
    const message = home.searchResults.locator("[data-search-message]");
    await expect.poll(() => message.textContent()).toBe("The search text is too long. Use at most 256 characters.");
    expect(await home.searchResults.getByRole("option").count()).toBe(0);
    await paste(Array.from({ length: searchBounds.terms + 1 }, (_, n) => `w${n}`).join(" "));
    await expect.poll(() => message.textContent()).toBe("Too many words to search for. Use at most 32 words.");

    // A lone surrogate is searched as U+FFFD, and answered.
    await home.searchField.evaluate((field: HTMLInputElement) => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, `soup${String.fromCharCode(0xd800)}`);
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await expect.poll(() => message.textContent()).toBe("No note matches your search");
    await home.search("soup");
    expect(await home.resultLines()).toEqual(["Alphabet soup | Bounds | "]);
  });

  it("matches the folder path too, and ranks notes holding the query as one phrase first", async () => {
    const home = await session.page(WorkspacePage);
    await home.openHome();
    const run = (query: string, values: unknown[] = []) => invoke(home.page, "plugin:sql|execute", { db: APP, query, values });
    await run("INSERT INTO folders (name, date_created) VALUES ('modules', datetime('now')), ('Reading', datetime('now'))");
    for (const path of ["modules/prismjs", "modules/react"]) {
      await run("INSERT INTO folders (name, parent_id, date_created) SELECT $1, id, datetime('now') FROM folders WHERE name = 'modules'", [path]);
    }
    const notes = [
      ["modules/prismjs", "CHANGELOG", "## 1.29 grammar fixes"],
      ["modules/react", "CHANGELOG", "## 18.2 hooks"],
      ["modules/prismjs", "README", "Syntax colours"],
      ["Reading", "Scattered", "The changelog of tools such as prismjs"],
      ["Reading", "Phrase", "What the prismjs changelog says"],
    ];
    for (const [folder, title, content] of notes) {
      await run("INSERT INTO note (title, content, date_created, folder_id) SELECT $1, $2, datetime('now'), id FROM folders WHERE name = $3", [
        title,
        content,
        folder,
      ]);
    }
    // Without the folders' names, and with them as the panel passes them
    // (a term no path holds then leads to the notes through the index).
    const names = await invoke(home.page, "plugin:sql|select", { db: APP, query: "SELECT name FROM folders", values: [] });
    if (!names.ok) throw new Error(String(names.error));
    const folderNames = (names.value as { name: string }[]).map((row) => row.name);
    const found = async (query: string) => {
      const answers = [];
      for (const known of [undefined, folderNames]) {
        const statement = searchStatement(query, known)!;
        const answer = await invoke(home.page, "plugin:sql|select", { db: APP, query: statement.query, values: statement.values });
        if (!answer.ok) throw new Error(String(answer.error));
        answers.push((answer.value as { title: string; folder_name: string }[]).map((row) => `${row.folder_name}/${row.title}`));
      }
      expect(answers[1], query).toEqual(answers[0]);
      return answers[0];
    };
    expect(await found("prismjs changelog")).toEqual(["Reading/Phrase", "modules/prismjs/CHANGELOG", "Reading/Scattered"]);
    expect((await found("CHANGELOG prismjs")).sort()).toEqual(["Reading/Phrase", "Reading/Scattered", "modules/prismjs/CHANGELOG"]);
    expect(await found("react hooks")).toEqual(["modules/react/CHANGELOG"]);
    expect(await found("colours prismjs")).toEqual(["modules/prismjs/README"]);
    expect(await found("js RE")).toEqual(["modules/prismjs/README"]);

    // The results show the folder path beside the title.
    await home.reloadHome();
    await home.search("prismjs changelog");
    await expect.poll(async () => (await home.resultLines())[1]).toMatch(/^CHANGELOG \| modules\/prismjs \| /);
  });

  it("searches as the user types, moves with the arrow keys, opens with Enter and gives the folders back on Escape", async () => {
    const home = await session.page(WorkspacePage);
    await home.openHome();
    await home.addFolder("Hooks");
    for (const title of ["Effects", "Memo", "Cleanup"]) await home.createNote("Hooks", title);
    await home.expandFolder("Hooks");
    await home.selectNote("Memo");
    await home.writeAndSave("Use useMemo for values; <b>useEffect</b> is for effects.");
    await home.selectNote("Cleanup");
    await home.writeAndSave("Return a cleanup from useEffect.");

    await home.page.keyboard.press("Control+k");
    await expect.poll(() => home.searchField.evaluate((field) => field === document.activeElement)).toBe(true);
    await home.search("effect");
    // The title match first; excerpts are the notes' text, marked, never markup.
    const inHooks = async () => (await home.resultLines()).filter((line) => line.includes(" | Hooks | "));
    expect((await home.resultLines())[0]).toBe("Effects | Hooks | ");
    // The last save may land after the first answer: the search asks again.
    await expect
      .poll(async () => (await inHooks()).sort())
      .toEqual([
        "Cleanup | Hooks | …a cleanup from use[Effect].",
        "Effects | Hooks | ",
        "Memo | Hooks | …for values; <b>use[Effect]</b> is for [effect]s.",
      ]);
    expect(await home.column.locator("ul[data-folder-count]").isHidden()).toBe(true);

    const titles = (await home.resultLines()).map((line) => line.split(" | ")[0]);
    expect(await home.activeResult()).toBe(titles[0]);
    await home.searchField.press("ArrowDown");
    expect(await home.activeResult()).toBe(titles[1]);
    await home.searchField.press("ArrowUp");
    await home.searchField.press("ArrowUp");
    expect(await home.activeResult()).toBe(titles.at(-1));
    await home.searchField.press("ArrowDown");
    await home.searchField.press("ArrowDown");
    const second = await home.activeResult();
    expect(second).toBe(titles[1]);
    await home.searchField.press("Enter");
    await expect.poll(() => home.editorHeading()).toBe(second);

    await home.search("nothing like this anywhere");
    expect(await home.searchResults.textContent()).toBe("No note matches your search");

    await home.searchField.press("Escape");
    expect(await home.searchField.inputValue()).toBe("");
    expect(await home.folderNames()).toContain("Hooks");
  });

  it("ranks the newest matches of a word in very many notes at once, and ranks and counts them all once the typing stops", async () => {
    const home = await session.page(WorkspacePage);
    await home.openHome();
    const run = (query: string, values: unknown[] = []) => invoke(home.page, "plugin:sql|execute", { db: APP, query, values });
    await run("INSERT INTO folders (name, date_created) VALUES ('Plenty', datetime('now'))");
    const plenty = "(SELECT id FROM folders WHERE name = 'Plenty')";
    const add = (title: string, content: string) =>
      run(`INSERT INTO note (title, content, date_created, folder_id) VALUES ($1, $2, datetime('now'), ${plenty})`, [title, content]);
    // The oldest holds the word in its title, but more than rankedMatches
    // newer notes hold it after it; the newest holds it in its title too.
    await add("Plentiful oldest", "plentiful");
    const many = rankedMatches + 100;
    await run(
      `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${many})
       INSERT INTO note (title, content, date_created, folder_id) SELECT printf('Heap %04d', i), 'a plentiful heap', datetime('now'), ${plenty} FROM n`,
    );
    await add("Plentiful newest", "plentiful");
    // A title match older than the newest matches a keystroke ranks.
    await add("Sparse title", "sparse");
    await run(
      `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${firstRanked + 100})
       INSERT INTO note (title, content, date_created, folder_id) SELECT printf('Qz mention %04d', i), 'a sparse mention', datetime('now'), ${plenty} FROM n`,
    );

    const rowsOf = async (query: string, pass: "first" | "ranked") => {
      const statement = searchStatement(query, undefined, pass)!;
      const answer = await invoke(home.page, "plugin:sql|select", { db: APP, query: statement.query, values: statement.values });
      if (!answer.ok) throw new Error(String(answer.error));
      return answer.value as { title: string; total: number; counted: number; ranked: number }[];
    };
    const rows = await rowsOf("plentiful", "ranked");
    expect(rows).toHaveLength(searchLimit);
    expect(rows[0]).toMatchObject({ title: "Plentiful newest", total: rankedMatches, counted: 0, ranked: 1 });
    expect(rows.map((row) => row.title)).not.toContain("Plentiful oldest");
    // A keystroke's first answer ranks fewer, and says so; below that bound
    // it is the final one. "qz" is too short for the index: its first answer
    // orders only the first titles found.
    for (const [query, pass, first, total, counted, ranked] of [
      ["plentiful", "first", "Plentiful newest", firstRanked, 0, 0],
      ["sparse", "first", expect.stringMatching(/^Qz mention /), firstRanked, 0, 0],
      ["sparse", "ranked", "Sparse title", firstRanked + 101, 1, 1],
      ["qz", "first", expect.stringMatching(/^Qz mention /), firstRanked, 0, 0],
      ["qz", "ranked", "Qz mention 0001", firstRanked + 100, 1, 1],
      ["sparse title", "first", "Sparse title", 1, 1, 1],
    ] as const) {
      expect((await rowsOf(query, pass))[0], `${query}, ${pass} pass`).toMatchObject({ title: first, total, counted, ranked });
    }

    await home.reloadHome();
    await home.search("plentiful");
    expect((await home.resultLines())[0]).toMatch(/^Plentiful newest \| Plenty \| /);
    const more = home.searchResults.locator("p").last();
    await expect.poll(() => more.textContent()).toBe(`More matches: ${(many + 2 - searchLimit).toLocaleString("en-US")}`);
    await home.search("sparse");
    await expect.poll(async () => (await home.resultLines())[0]).toMatch(/^Sparse title \| Plenty \| /);
  });

  it("Ctrl+P finds a note by title across folders and gives the focus back; Ctrl+N opens the create-folder dialog", async () => {
    const home = await session.page(WorkspacePage);
    await home.openHome();
    await home.addFolder("Switch A");
    await home.addFolder("Switch B");
    await home.createNote("Switch A", "Docker compose recipes");
    await home.createNote("Switch B", "Database backups");

    await home.searchField.focus();
    await home.page.keyboard.press("Control+p");
    const switcher = home.page.getByRole("dialog", { name: "Go to note" });
    await switcher.getByRole("combobox").fill("dbk");
    expect(await switcher.getByRole("option").allTextContents()).toEqual(["Database backupsSwitch B"]);
    await switcher.getByRole("combobox").fill("comp");
    expect(await switcher.getByRole("option").allTextContents()).toEqual(["Docker compose recipesSwitch A"]);
    await home.page.keyboard.press("Escape");
    await switcher.waitFor({ state: "detached" });
    expect(await home.searchField.evaluate((field) => field === document.activeElement)).toBe(true);

    await home.page.keyboard.press("Control+p");
    await switcher.getByRole("combobox").fill("backups");
    await home.page.keyboard.press("Enter");
    await expect.poll(() => home.editorHeading()).toBe("Database backups");

    await home.page.keyboard.press("Control+n");
    expect(await home.dialog.getByRole("heading").textContent()).toBe("Create Folder");
  });
});

describe("a long folder list", () => {
  it("is drawn a screen at a time and still reaches every folder and note", async () => {
    const home = await session.page(WorkspacePage);
    await home.openHome();
    const seeded = await invoke(home.page, "plugin:sql|execute", {
      db: APP,
      query: `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150)
              INSERT INTO folders (name, date_created) SELECT printf('Long %03d', i), datetime('now', printf('+%d seconds', i)) FROM n`,
      values: [],
    });
    expect(seeded.ok).toBe(true);
    await invoke(home.page, "plugin:sql|execute", {
      db: APP,
      query: "INSERT INTO note (title, content, date_created, folder_id) SELECT 'Note of ' || name, 'Text of ' || name, datetime('now'), id FROM folders WHERE name LIKE 'Long %'",
      values: [],
    });
    await home.reloadHome();
    const list = home.column.locator("ul[data-folder-count]");
    const total = Number(await list.getAttribute("data-folder-count"));
    expect(total).toBeGreaterThanOrEqual(150);
    expect(await list.locator("[data-folder-block]").count()).toBeLessThan(60);

    await home.toggleFolder("Long 002");
    const scroller = home.column.locator(".overflow-y-auto");
    await scroller.evaluate((element) => (element.scrollTop = element.scrollHeight));
    await home.page.getByRole("button", { name: "Long 150" }).waitFor();
    await home.toggleFolder("Long 150");
    await home.selectNote("Note of Long 150");
    await expect.poll(() => home.editorHeading()).toBe("Note of Long 150");
    await expect.poll(() => home.editorSourceText()).toBe("Text of Long 150");
    await home.openFolderMenu("Long 150");
    expect(await home.menu.getByRole("menuitem").allTextContents()).toEqual(["Create Note", "New Folder Inside", "Move to…", "Rename Folder", "Delete Folder"]);

    await scroller.evaluate((element) => (element.scrollTop = 0));
    expect(await home.noteTitles("Long 002")).toEqual(["Note of Long 002"]);
  });
});
