import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import type { Page } from "playwright-core";

const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

export interface Finding {
  id: string;
  impact: string;
  targets: string[];
}

// Runs axe-core in the page and returns its serious and critical findings.
// The source goes in through evaluate, which the page's script policy does
// not govern (an inline script element would be refused).
export async function seriousFindings(page: Page): Promise<Finding[]> {
  await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const results = await (window as any).axe.run(document);
    if (results.passes.length === 0) throw new Error("axe checked nothing");
    return results.violations
      .filter((violation: any) => violation.impact === "serious" || violation.impact === "critical")
      .map((violation: any) => ({
        id: violation.id,
        impact: violation.impact,
        targets: violation.nodes.map((node: any) => node.target.join(" ")),
      }));
  });
}

// The elements matching `selector` whose text does not stand out enough
// from its background, by axe-core's colour-contrast rule.
export async function lowContrast(page: Page, selector: string): Promise<string[]> {
  await page.evaluate(axeSource);
  return page.evaluate(async (include) => {
    const results = await (window as any).axe.run({ include: [include] }, { runOnly: ["color-contrast"] });
    if (results.passes.length + results.violations.length === 0) throw new Error(`axe found no text in ${include}`);
    return results.violations.flatMap((violation: any) => violation.nodes.map((node: any) => node.target.join(" ")));
  }, selector);
}
