import { execFile, spawn, type ChildProcess } from "node:child_process";
import net from "node:net";
import { promisify } from "node:util";
import { appBinary } from "./paths";
import type { UserFolders } from "./user-folders";

const run = promisify(execFile);

export const hasDisplay = Boolean(process.env.DISPLAY);

export async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address() as net.AddressInfo;
      server.close(() => resolve(port));
    });
  });
}

export async function waitFor<T>(probe: () => Promise<T | undefined>, what: string, timeoutMs = 30_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    // WebDriver answers a script's undefined as null: both mean "not yet".
    const value = await probe();
    if (value !== undefined && value !== null) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

// The top-level X windows titled `title`, with their sizes ("800x600").
export async function windowsTitled(title: string): Promise<string[]> {
  // A window that goes away during the walk makes xwininfo fail: none this time.
  const stdout = await run("xwininfo", ["-root", "-tree"]).then((r) => r.stdout, () => "");
  return stdout
    .split("\n")
    .filter((line) => line.includes(`"${title}":`))
    .map((line) => /\s(\d+x\d+)\+/.exec(line)?.[1] ?? "");
}

export interface RunningApp {
  process: ChildProcess;
  output: () => string;
  exited: Promise<number | null>;
}

export function startApp(folders: UserFolders, args: string[] = []): RunningApp {
  const child = spawn(appBinary, args, { env: { ...process.env, ...folders.env }, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  child.stdout!.on("data", (chunk) => (output += chunk));
  child.stderr!.on("data", (chunk) => (output += chunk));
  const exited = new Promise<number | null>((resolve) => child.once("exit", (code) => resolve(code)));
  return { process: child, output: () => output, exited };
}

// A minimal W3C WebDriver client for WebKitWebDriver driving the real program.
export class WebDriverSession {
  private constructor(
    private readonly base: string,
    readonly id: string,
  ) {}

  static async start(base: string, binary = appBinary): Promise<WebDriverSession> {
    const answer = await request(base, "POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } } },
    });
    return new WebDriverSession(base, answer.sessionId);
  }

  url(): Promise<string> {
    return request(this.base, "GET", `/session/${this.id}/url`);
  }

  execute<T>(script: string, ...args: unknown[]): Promise<T> {
    return request(this.base, "POST", `/session/${this.id}/execute/sync`, { script, args });
  }

  // `script` receives its arguments and a final callback to call with the result.
  executeAsync<T>(script: string, ...args: unknown[]): Promise<T> {
    return request(this.base, "POST", `/session/${this.id}/execute/async`, { script, args });
  }

  navigate(url: string): Promise<void> {
    return request(this.base, "POST", `/session/${this.id}/url`, { url });
  }

  // The first element matching an XPath expression, as a WebDriver element id.
  async find(xpath: string): Promise<string> {
    const element = await request(this.base, "POST", `/session/${this.id}/element`, { using: "xpath", value: xpath });
    return Object.values(element)[0] as string;
  }

  async click(xpath: string): Promise<void> {
    await request(this.base, "POST", `/session/${this.id}/element/${await this.find(xpath)}/click`, {});
  }

  // Types into the element; "\uE007" is the Enter key.
  async type(xpath: string, text: string): Promise<void> {
    await request(this.base, "POST", `/session/${this.id}/element/${await this.find(xpath)}/value`, { text });
  }

  // Types into whatever has focus, each key down and up before the next, in
  // one request: unlike `type`, nothing is focused first or has its caret
  // moved, and the keys follow each other as fast as the driver sends them.
  async typeKeys(text: string): Promise<void> {
    const actions = [...text].flatMap((value) => [
      { type: "keyDown", value },
      { type: "keyUp", value },
    ]);
    await request(this.base, "POST", `/session/${this.id}/actions`, { actions: [{ type: "key", id: "keyboard", actions }] });
  }

  // Closes the window the way WebDriver does: the view is asked to close.
  closeWindow(): Promise<unknown> {
    return request(this.base, "DELETE", `/session/${this.id}/window`);
  }

  async end(): Promise<void> {
    await request(this.base, "DELETE", `/session/${this.id}`).catch(() => undefined);
  }
}

// Adds a folder holding one note through the page's own bridge, then loads
// the page again to show them. The page must be up (its folder panel loaded).
export async function seedNote(session: WebDriverSession, note: { folder: string; title: string; content: string }): Promise<void> {
  const seeded = await session.executeAsync(
    `const [note, done] = arguments;
     const bridge = window.__HOST_BRIDGE__;
     const run = (query, values) => bridge.invoke("plugin:sql|execute", { db: "sqlite:app.db", query, values });
     bridge.invoke("plugin:sql|load", { db: "sqlite:app.db" })
       .then(() => run("INSERT INTO folders (name, date_created) VALUES ($1, datetime('now'))", [note.folder]))
       .then(() => run("INSERT INTO note (title, content, date_created, folder_id) SELECT $1, $2, datetime('now'), id FROM folders WHERE name = $3", [note.title, note.content, note.folder]))
       .then(() => done(true), (error) => done(String(error)));`,
    note,
  );
  if (seeded !== true) throw new Error(`seeding the note: ${seeded}`);
  await session.navigate("lumra://localhost/");
}

async function request(base: string, method: string, path: string, body?: unknown): Promise<any> {
  const response = await fetch(base + path, {
    method,
    headers: { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json();
  if (answer?.value?.error) throw new Error(`${method} ${path}: ${answer.value.error} ${answer.value.message}`);
  return answer.value;
}

export async function startWebDriver(folders: UserFolders): Promise<{ base: string; pid: number; stop: () => Promise<void> }> {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: { ...process.env, ...folders.env },
    stdio: "ignore",
  });
  const base = `http://127.0.0.1:${port}`;
  await waitFor(
    () => fetch(`${base}/status`).then((r) => (r.ok ? true : undefined)).catch(() => undefined),
    "WebKitWebDriver to listen",
  );
  return {
    base,
    pid: driver.pid!,
    stop: async () => {
      driver.kill("SIGTERM");
      await new Promise((resolve) => driver.once("exit", resolve));
    },
  };
}
