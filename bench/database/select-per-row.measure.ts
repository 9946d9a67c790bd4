import { describe, it } from "vitest";
import { launchBrowser, newPage } from "../../tests/e2e/support/browser";
import { startDevhost } from "../../tests/e2e/support/devhost";

// Time per row of a 10,000-note select (id, title, 1 KB content, folder_id)
// through the devhost bridge, timed in Chromium around the invoke.
const NOTES = 10_000;
const RUNS = 15;

const fill = `
  INSERT INTO folders (name, date_created) VALUES ('bench', datetime('now'));
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1)
  INSERT INTO note (content, date_created, folder_id, title)
  SELECT printf('%.1024c', char(97 + i % 26)), datetime('now'), 1, 'Note ' || i FROM n`;

describe("select through the bridge", () => {
  it.each([
    ["as Chromium asks (compressed answers)", undefined],
    ["with compression declined", { "Accept-Encoding": "identity" }],
  ])(`${NOTES} notes in Chromium against the devhost, %s`, async (label, headers) => {
    const devhost = await startDevhost();
    const browser = await launchBrowser();
    try {
      const { context, page } = await newPage(browser);
      if (headers) await context.setExtraHTTPHeaders(headers);
      await page.goto(devhost.origin);
      const figures = await page.evaluate(
        async ([fillSql, notes, runs]) => {
          const bridge = (window as any).__HOST_BRIDGE__;
          await bridge.invoke("plugin:sql|load", { db: "sqlite:app.db" });
          await bridge.invoke("plugin:sql|execute", { db: "sqlite:app.db", query: fillSql, values: [notes] });
          const times: number[] = [];
          let rows = 0;
          for (let i = 0; i < runs; i++) {
            const start = performance.now();
            const result = await bridge.invoke("plugin:sql|select", {
              db: "sqlite:app.db",
              query: "SELECT id, title, content, folder_id FROM note",
              values: [],
            });
            times.push(performance.now() - start);
            rows = result.length;
          }
          times.sort((a, b) => a - b);
          return { rows, median: times[Math.floor(times.length / 2)], best: times[0] };
        },
        [fill, NOTES, RUNS] as const,
      );
      console.log(
        `select of ${figures.rows} notes through devhost + Chromium, ${label}: median ${figures.median.toFixed(1)} ms ` +
          `(${((figures.median * 1000) / figures.rows).toFixed(2)} µs per row), best ${figures.best.toFixed(1)} ms`,
      );
    } finally {
      await browser.close();
      await devhost.stop();
      devhost.folders.dispose();
    }
  });
});
