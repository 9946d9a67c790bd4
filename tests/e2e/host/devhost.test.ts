import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { startDevhost, type Devhost } from "../support/devhost";
import { launchBrowser, newPage } from "../support/browser";
import { invoke } from "../support/bridge";
import { idleConnections, rawExchange, rawRequest, trickle } from "../support/http";

let devhost: Devhost;
let browser: Browser;
let page: Page;

beforeAll(async () => {
  devhost = await startDevhost();
  browser = await launchBrowser();
  ({ page } = await newPage(browser));
  await page.goto(devhost.origin);
});

afterAll(async () => {
  await browser?.close();
  const code = await devhost?.stop();
  devhost?.folders.dispose();
  expect(code).toBe(0); // SIGTERM ends the devhost cleanly
});

describe("asset serving", () => {
  it.each([
    ["/", "text/html"],
    ["/index.html", "text/html"],
    ["/assets/", "text/html"],
    ["/settings", "text/html"],
    ["/locales/xx/translation.json", "application/json"],
  ])("answers %s with the skeleton as %s", async (path, type) => {
    const response = await rawRequest(devhost.origin, { path });
    expect(response.status).toBe(200);
    expect(response.headers["content-type"]).toBe(type);
    expect(response.body).toContain('<div id="root"></div>');
    expect(response.body).toContain("<title>Lumra</title>");
    expect(response.headers["content-security-policy"]).toContain("object-src 'none'");
  });

  it("serves the document's own files with their types and never the token in a script file", async () => {
    const skeleton = await rawRequest(devhost.origin);
    const script = /src="(\/assets\/[^"]+\.js)"/.exec(skeleton.body)![1];
    const style = /href="(\/assets\/[^"]+\.css)"/.exec(skeleton.body)![1];
    const token = /X-Lumra-Token": "([0-9a-f]+)"/.exec(skeleton.body)![1];
    for (const [path, type] of [[script, "text/javascript"], [style, "text/css"], ["/logo.svg", "image/svg+xml"]]) {
      const response = await rawRequest(devhost.origin, { path });
      expect(response.headers["content-type"], path).toBe(type);
      expect(response.body).not.toContain(token);
    }
  });

  it("draws the document", async () => {
    await expect(page.title()).resolves.toBe("Lumra");
    await page.waitForFunction(() => document.getElementById("root")!.childElementCount > 0);
  });
});

describe("bridge", () => {
  it.each([
    ["plugin:window|set_title", { title: "x" }, "Command plugin:window|set_title not allowed by ACL"],
    ["plugin:app|version", {}, "Command plugin:app|version not allowed by ACL"],
    ["plugin:sql|drop", { db: "sqlite:app.db" }, "Command plugin:sql|drop not allowed by ACL"],
    ["load", { db: "sqlite:app.db" }, "Command load not found"],
    [
      "plugin:sql|execute",
      { db: "sqlite:app.db", query: "SELECT 1" },
      "invalid args `values` for command `execute`: command execute missing required key values",
    ],
    [
      "plugin:sql|load",
      { db: 42 },
      "invalid args `db` for command `load`: invalid type: integer `42`, expected a string",
    ],
  ])("refuses %s with its exact text, as a string", async (cmd, args, text) => {
    const settled = await invoke(page, cmd, args);
    expect(settled).toEqual({ ok: false, error: text, isString: true });
  });

  it("admits the database commands for the main window", async () => {
    const settled = await invoke(page, "plugin:sql|load", { db: "sqlite:app.db" });
    if (!settled.ok) expect(String(settled.error)).not.toContain("not allowed by ACL");
  });

  it("answers concurrent calls independently", async () => {
    const texts = await page.evaluate(() =>
      Promise.all(
        ["a", "b", "c", "d"].map((name) =>
          (window as any).__HOST_BRIDGE__.invoke(`plugin:${name}|x`).catch((error: string) => error),
        ),
      ),
    );
    expect(texts).toEqual(["a", "b", "c", "d"].map((name) => `Command plugin:${name}|x not allowed by ACL`));
  });

  it("cannot be replaced or changed by the page", async () => {
    const outcome = await page.evaluate(() => {
      const w = window as any;
      const original = w.__HOST_BRIDGE__;
      try { w.__HOST_BRIDGE__ = { invoke: () => "fake" }; } catch { /* strict-mode writes throw */ }
      try { delete w.__HOST_BRIDGE__; } catch { /* non-configurable */ }
      try { original.invoke = () => "fake"; } catch { /* frozen */ }
      return {
        same: w.__HOST_BRIDGE__ === original,
        frozen: Object.isFrozen(original) && Object.isFrozen(original.invoke),
        invokeIsReal: w.__HOST_BRIDGE__.invoke !== undefined && String(w.__HOST_BRIDGE__.invoke("x")) !== "fake",
      };
    });
    expect(outcome).toEqual({ same: true, frozen: true, invokeIsReal: true });
  });

  it("runs no script that arrives as content (the policy blocks inline code and frames)", async () => {
    const ran = await page.evaluate(async () => {
      const w = window as any;
      w.__ran = [];
      const host = document.createElement("div");
      host.innerHTML =
        '<img src="/nope.png" onerror="window.__ran.push(\'onerror\')">' +
        '<iframe srcdoc="<script>parent.__ran.push(\'srcdoc\')</script>"></iframe>' +
        '<a id="js" href="javascript:window.__ran.push(\'href\')">x</a>';
      document.body.appendChild(host);
      const script = document.createElement("script");
      script.textContent = "window.__ran.push('inline')";
      document.body.appendChild(script);
      (document.getElementById("js") as HTMLAnchorElement).click();
      await new Promise((resolve) => setTimeout(resolve, 500));
      host.remove();
      return w.__ran;
    });
    expect(ran).toEqual([]);
  });
});

describe("the devhost refuses other sites", () => {
  it("refuses a foreign Host header", async () => {
    const response = await rawRequest(devhost.origin, { headers: { Host: "attacker.example:80" } });
    expect(response.status).toBe(421);
    expect(response.body).not.toContain("__HOST_BRIDGE__");
  });

  it.each([
    ["a foreign Origin", { Origin: "http://attacker.example" }],
    ["no Origin", {}],
    ["a missing token", { Origin: "self" }],
  ])("refuses a bridge call with %s", async (_, headers: Record<string, string>) => {
    const skeleton = await rawRequest(devhost.origin);
    const token = /X-Lumra-Token": "([0-9a-f]+)"/.exec(skeleton.body)![1];
    const origin = devhost.origin.replace(/\/$/, "");
    const sent: Record<string, string> = { "Content-Type": "application/json" };
    if (headers.Origin) sent.Origin = headers.Origin === "self" ? origin : headers.Origin;
    if (headers.Origin !== "self") sent["X-Lumra-Token"] = token;
    const response = await rawRequest(devhost.origin, {
      path: "/__lumra/invoke",
      method: "POST",
      headers: sent,
      body: JSON.stringify({ token, cmd: "plugin:sql|load", args: { db: "sqlite:app.db" } }),
    });
    expect(response.status).toBe(403);
  });

  it.each([
    ["two Host headers, ours first", "GET / HTTP/1.1\r\nHost: {host}\r\nHost: attacker.example\r\n\r\n", 400],
    ["two Content-Length headers", "POST / HTTP/1.1\r\nHost: {host}\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nab", 400],
    ["an absolute-form target", "GET http://{host}/ HTTP/1.1\r\nHost: {host}\r\n\r\n", 400],
    ["an absolute-form target naming another host", "GET http://attacker.example/ HTTP/1.1\r\nHost: {host}\r\n\r\n", 400],
    ["an escaped bridge path without Origin or token", "POST /__lumra/%69nvoke HTTP/1.1\r\nHost: {host}\r\nContent-Length: 2\r\n\r\n{}", 403],
    // Refused from the head alone: the 300 MB body is never sent.
    ["a wrong token with a 300 MB body", "POST /__lumra/invoke HTTP/1.1\r\nHost: {host}\r\nOrigin: {origin}\r\nX-Lumra-Token: 00\r\nContent-Length: 314572800\r\n\r\n", 403],
    ["the right token with a 300 MB body", "POST /__lumra/invoke HTTP/1.1\r\nHost: {host}\r\nOrigin: {origin}\r\nX-Lumra-Token: {token}\r\nContent-Length: 314572800\r\n\r\n", 413],
  ])("refuses %s", async (_, template, status) => {
    const skeleton = await rawRequest(devhost.origin);
    const token = /X-Lumra-Token": "([0-9a-f]+)"/.exec(skeleton.body)![1];
    const { host, origin } = new URL(devhost.origin);
    const request = template.replaceAll("{host}", host).replaceAll("{origin}", origin).replaceAll("{token}", token);
    const response = await rawExchange(devhost.origin, request);
    expect(response.status, response.text).toBe(status);
    expect(response.text).not.toContain("__HOST_BRIDGE__");
  });
});

describe("the devhost bounds the wait for a request's headers and body", () => {
  it("closes a connection that sends its headers a byte at a time", async () => {
    const slow = trickle(devhost.origin);
    await slow.closed;
  });

  it("answers while ten connections send their headers a byte at a time", async () => {
    const slow = Array.from({ length: 10 }, () => trickle(devhost.origin));
    try {
      await new Promise((resolve) => setTimeout(resolve, 1000));
      const response = await rawRequest(devhost.origin);
      expect(response.status).toBe(200);
    } finally {
      for (const peer of slow) peer.stop();
    }
  });

  // Idle peers once held every worker for the whole head budget in turn:
  // 300 of them kept a request waiting for most of a minute.
  it("answers at once while 300 connections sit idle", async () => {
    const idle = await idleConnections(devhost.origin, 300);
    try {
      const answered = rawRequest(devhost.origin).then((response) => response.status);
      const late = new Promise((resolve) => setTimeout(() => resolve("not answered within 10 s"), 10_000));
      expect(await Promise.race([answered, late])).toBe(200);
    } finally {
      idle.stop();
    }
  });

  it("closes a connection that sends its body a byte at a time", async () => {
    const skeleton = await rawRequest(devhost.origin);
    const token = /X-Lumra-Token": "([0-9a-f]+)"/.exec(skeleton.body)![1];
    const host = new URL(devhost.origin).host;
    const slow = trickle(
      devhost.origin,
      `POST /__lumra/invoke HTTP/1.1\r\nHost: ${host}\r\nOrigin: http://${host}\r\nX-Lumra-Token: ${token}\r\n` +
        "Content-Type: application/json\r\nContent-Length: 1000\r\n\r\n",
    );
    await slow.closed;
  });
});

// The policy travels as a header (a policy in a meta element cannot forbid
// framing), so no other page can put the app under its own controls.
describe("framing", () => {
  it("refuses to draw the document inside another page's frame", async () => {
    const { page: framing, context } = await newPage(browser);
    try {
      await framing.setContent(`<iframe src="${devhost.origin}"></iframe>`);
      const frame = await (await framing.waitForSelector("iframe")).contentFrame();
      await frame!.waitForLoadState("load");
      // A refused frame holds the browser's error page, never the document.
      await new Promise((resolve) => setTimeout(resolve, 500));
      expect(await frame!.evaluate(() => document.getElementById("root") !== null).catch(() => false)).toBe(false);
    } finally {
      await context.close();
    }
  });
});
