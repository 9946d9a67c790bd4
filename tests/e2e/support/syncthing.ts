import { execFile, spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { waitFor } from "./real-window";

const run = promisify(execFile);

// Two Syncthing instances on 127.0.0.1 sharing one folder, as two machines
// of one user would: nothing leaves loopback (discovery, relays, NAT
// traversal, upgrades, usage and crash reports are off), the folder's
// watcher is on with the shortest delay, and each REST API answers on
// 127.0.0.1 with its own key.
export interface SyncthingInstance {
  name: string;
  home: string;
  folder: string; // the shared folder
  deviceId: string;
  pid: number;
  // A REST call; the parsed answer, or null for an empty one.
  rest(method: "GET" | "POST", route: string): Promise<unknown>;
  log: () => string;
}

export interface SyncthingPair {
  a: SyncthingInstance;
  b: SyncthingInstance;
  folderId: string;
  // Asks both to look at their folder now, rather than when the watcher does.
  rescan(): Promise<void>;
  // Cuts the connection (each pauses the other) and restores it, to make
  // edits on both sides that cannot see each other.
  disconnect(): Promise<void>;
  reconnect(): Promise<void>;
  // Kills both and removes their homes and folders.
  stop(): Promise<void>;
}

export const syncthingFolderId = "lumra-notes";

// Listening ports below Linux's range for outgoing ones, so that a port
// found free is not taken meanwhile by some connection's own end.
async function freePort(taken: Set<number>): Promise<number> {
  for (;;) {
    const port = 20000 + Math.floor(Math.random() * 12000);
    if (taken.has(port)) continue;
    const free = await new Promise<boolean>((resolve) => {
      const server = net.createServer();
      server.once("error", () => resolve(false));
      server.listen(port, "127.0.0.1", () => server.close(() => resolve(true)));
    });
    if (free) {
      taken.add(port);
      return port;
    }
  }
}

interface Plan {
  name: string;
  home: string;
  folder: string;
  deviceId: string;
  listenPort: number;
  guiPort: number;
  apiKey: string;
}

function deviceXml(id: string, name: string, address: string): string {
  return `  <device id="${id}" name="${name}" compression="metadata" introducer="false">
    <address>${address}</address>
    <paused>false</paused>
    <autoAcceptFolders>false</autoAcceptFolders>
  </device>`;
}

// The whole configuration, written before the first start: a folder written
// by hand gets no defaults, so every setting that matters is here.
function configXml(self: Plan, peer: Plan, peerAddress: string): string {
  return `<configuration version="36">
  <folder id="${syncthingFolderId}" label="Lumra notes" path="${self.folder}" type="sendreceive"
          rescanIntervalS="60" fsWatcherEnabled="true" fsWatcherDelayS="1" ignorePerms="false" autoNormalize="true">
    <filesystemType>basic</filesystemType>
    <device id="${self.deviceId}"></device>
    <device id="${peer.deviceId}"></device>
    <minDiskFree unit="%">0</minDiskFree>
    <versioning></versioning>
    <maxConflicts>10</maxConflicts>
    <markerName>.stfolder</markerName>
    <pullerPauseS>0</pullerPauseS>
  </folder>
${deviceXml(self.deviceId, self.name, "dynamic")}
${deviceXml(peer.deviceId, peer.name, peerAddress)}
  <gui enabled="true" tls="false" debugging="false">
    <address>127.0.0.1:${self.guiPort}</address>
    <apikey>${self.apiKey}</apikey>
  </gui>
  <options>
    <listenAddress>tcp://127.0.0.1:${self.listenPort}</listenAddress>
    <globalAnnounceEnabled>false</globalAnnounceEnabled>
    <localAnnounceEnabled>false</localAnnounceEnabled>
    <relaysEnabled>false</relaysEnabled>
    <natEnabled>false</natEnabled>
    <stunKeepaliveStartS>0</stunKeepaliveStartS>
    <announceLANAddresses>false</announceLANAddresses>
    <reconnectionIntervalS>1</reconnectionIntervalS>
    <startBrowser>false</startBrowser>
    <urAccepted>-1</urAccepted>
    <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
    <crashReportingEnabled>false</crashReportingEnabled>
    <minHomeDiskFree unit="%">0</minHomeDiskFree>
    <setLowPriority>false</setLowPriority>
  </options>
</configuration>
`;
}

const syncthingEnv = {
  ...process.env,
  // Skips a benchmark of hashing methods at each start.
  STHASHING: "minio",
  STNODEFAULTFOLDER: "1",
  STNOUPGRADE: "1",
  STNORESTART: "1",
};

async function planInstance(root: string, name: string, ports: Set<number>): Promise<Plan> {
  const home = path.join(root, `${name}-home`);
  const folder = path.join(root, `${name}-folder`);
  mkdirSync(path.join(folder, ".stfolder"), { recursive: true });
  await run("syncthing", ["generate", `--home=${home}`, "--no-default-folder", "--skip-port-probing"], {
    env: syncthingEnv,
  });
  const { stdout } = await run("syncthing", [`--home=${home}`, "--device-id"], { env: syncthingEnv });
  return {
    name,
    home,
    folder,
    deviceId: stdout.trim(),
    listenPort: await freePort(ports),
    guiPort: await freePort(ports),
    apiKey: `lumra-test-${name}-${Math.random().toString(36).slice(2)}`,
  };
}

interface Running extends SyncthingInstance {
  process: ChildProcess;
  exited: Promise<void>;
}

async function launch(plan: Plan): Promise<Running> {
  // A process group of its own: Syncthing is a monitor process and a child
  // doing the work, and stop() ends both through the group.
  const child = spawn("syncthing", ["serve", `--home=${plan.home}`, "--no-browser", "--no-restart", "--logflags=0"], {
    env: syncthingEnv,
    stdio: ["ignore", "pipe", "pipe"],
    detached: true,
  });
  let log = "";
  child.stdout!.on("data", (chunk) => (log += chunk));
  child.stderr!.on("data", (chunk) => (log += chunk));
  const exited = new Promise<void>((resolve) => child.once("exit", () => resolve()));
  const rest = async (method: "GET" | "POST", route: string) => {
    const answer = await fetch(`http://127.0.0.1:${plan.guiPort}${route}`, {
      method,
      headers: { "X-API-Key": plan.apiKey },
    });
    if (!answer.ok) throw new Error(`${method} ${route}: ${answer.status} ${await answer.text()}`);
    const text = await answer.text();
    return text ? JSON.parse(text) : null;
  };
  const instance: Running = { ...plan, pid: child.pid!, rest, log: () => log, process: child, exited };
  await waitFor(async () => {
    if (child.exitCode !== null) throw new Error(`syncthing ${plan.name} exited: ${log}`);
    try {
      await rest("GET", "/rest/system/ping");
      return true;
    } catch {
      return undefined;
    }
  }, `${plan.name}'s REST API`);
  return instance;
}

function readOrNull(file: string): string | null {
  try {
    return readFileSync(file, "utf8");
  } catch {
    return null;
  }
}

// Waits until `relative` in `folder` exists and, when `text` is given,
// holds exactly it (a file being received appears only by a rename, whole).
export function waitForFile(folder: string, relative: string, text?: string, timeoutMs?: number): Promise<string> {
  return waitFor(
    async () => {
      const found = readOrNull(path.join(folder, relative));
      return found !== null && (text === undefined || found === text) ? found : undefined;
    },
    `${relative} in ${folder}${text === undefined ? "" : ` to read ${JSON.stringify(text)}`}`,
    timeoutMs,
  );
}

export interface InetSocket {
  protocol: "tcp" | "tcp6" | "udp" | "udp6";
  local: string; // address as /proc/net gives it: hex, per 32-bit word in host order
  remote: string;
  loopback: boolean; // both ends on 127.0.0.0/8 or ::1 (or unbound)
}

function isLoopbackOrUnbound(hexAddress: string): boolean {
  const [address] = hexAddress.split(":");
  if (/^0+$/.test(address)) return false; // bound to every address
  if (address.length === 8) return address.endsWith("7F");
  const mapped = address.startsWith("0000000000000000FFFF0000") && address.endsWith("7F");
  return address === "00000000000000000000000001000000" || mapped;
}

// `pid` and every process below it.
export function processTree(pid: number): number[] {
  const found = [pid];
  for (let i = 0; i < found.length; ++i) {
    try {
      for (const task of readdirSync(`/proc/${found[i]}/task`)) {
        const children = readFileSync(`/proc/${found[i]}/task/${task}/children`, "utf8").trim();
        if (children) found.push(...children.split(/\s+/).map(Number));
      }
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// The internet sockets that process `pid` and its children hold open, read
// from /proc: what a test checks to know that nothing but loopback is used.
export function inetSockets(pid: number): InetSocket[] {
  const inodes = new Set<string>();
  for (const member of processTree(pid)) {
    let fds: string[] = [];
    try {
      fds = readdirSync(`/proc/${member}/fd`);
    } catch {
      continue;
    }
    for (const fd of fds) {
      try {
        const target = readlinkSync(`/proc/${member}/fd/${fd}`);
        const match = /^socket:\[(\d+)\]$/.exec(target);
        if (match) inodes.add(match[1]);
      } catch {
        // closed meanwhile
      }
    }
  }
  const sockets: InetSocket[] = [];
  for (const protocol of ["tcp", "tcp6", "udp", "udp6"] as const) {
    const rows = readFileSync(`/proc/${pid}/net/${protocol}`, "utf8").trim().split("\n").slice(1);
    for (const row of rows) {
      const columns = row.trim().split(/\s+/);
      if (!inodes.has(columns[9])) continue;
      const [local, remote] = [columns[1], columns[2]];
      const remoteUnset = /^0+:0+$/.test(remote);
      sockets.push({
        protocol,
        local,
        remote,
        loopback: isLoopbackOrUnbound(local) && (remoteUnset || isLoopbackOrUnbound(remote)),
      });
    }
  }
  return sockets;
}

export interface ConflictCopy {
  relative: string;
  text: string;
}

// Syncthing's conflict copies below `folder` ("NAME.sync-conflict-DATE-TIME-DEVICE.ext").
export function conflictCopies(folder: string): ConflictCopy[] {
  const copies: ConflictCopy[] = [];
  for (const entry of readdirSync(folder, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile() || !entry.name.includes(".sync-conflict-")) continue;
    const full = path.join(entry.parentPath, entry.name);
    copies.push({ relative: path.relative(folder, full), text: readFileSync(full, "utf8") });
  }
  return copies.sort((x, y) => x.relative.localeCompare(y.relative));
}

// Starts a connected pair. Only B knows A's address: with static addresses
// on both sides both dial at once and the handshake often stalls.
export async function startSyncthingPair(): Promise<SyncthingPair> {
  const root = mkdtempSync(path.join(os.tmpdir(), "lumra-syncthing-"));
  const running: Running[] = [];
  const stop = async () => {
    for (const instance of running) {
      const members = processTree(instance.pid);
      try {
        process.kill(-instance.pid, "SIGKILL");
      } catch {
        // already gone
      }
      await instance.exited;
      await waitFor(
        async () => members.every((pid) => !existsSync(`/proc/${pid}`)) || undefined,
        `syncthing ${instance.name} to end`,
      );
    }
    rmSync(root, { recursive: true, force: true });
  };
  try {
    const ports = new Set<number>();
    const planA = await planInstance(root, "a", ports);
    const planB = await planInstance(root, "b", ports);
    writeFileSync(path.join(planA.home, "config.xml"), configXml(planA, planB, "dynamic"));
    writeFileSync(path.join(planB.home, "config.xml"), configXml(planB, planA, `tcp://127.0.0.1:${planA.listenPort}`));
    running.push(await launch(planA));
    running.push(await launch(planB));
    const [a, b] = running;
    const connected = async (from: SyncthingInstance, to: SyncthingInstance) => {
      const answer = (await from.rest("GET", "/rest/system/connections")) as {
        connections: Record<string, { connected: boolean }>;
      };
      return answer.connections[to.deviceId]?.connected === true;
    };
    await waitFor(async () => ((await connected(a, b)) && (await connected(b, a))) || undefined, "the pair to connect");
    const setPaused = async (paused: boolean) => {
      const verb = paused ? "pause" : "resume";
      await a.rest("POST", `/rest/system/${verb}?device=${b.deviceId}`);
      await b.rest("POST", `/rest/system/${verb}?device=${a.deviceId}`);
      await waitFor(async () => {
        const [there, back] = [await connected(a, b), await connected(b, a)];
        return (paused ? !there && !back : there && back) || undefined;
      }, `the pair to ${paused ? "disconnect" : "connect"}`);
    };
    return {
      a,
      b,
      folderId: syncthingFolderId,
      async rescan() {
        await a.rest("POST", `/rest/db/scan?folder=${syncthingFolderId}`);
        await b.rest("POST", `/rest/db/scan?folder=${syncthingFolderId}`);
      },
      disconnect: () => setPaused(true),
      reconnect: () => setPaused(false),
      stop,
    };
  } catch (error) {
    const logs = running.map((instance) => `--- ${instance.name}\n${instance.log()}`).join("\n");
    await stop();
    throw new Error(`${(error as Error).message}\n${logs}`);
  }
}
