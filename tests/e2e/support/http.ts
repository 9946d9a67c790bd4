import http from "node:http";
import net from "node:net";

export interface RawResponse {
  status: number;
  headers: http.IncomingHttpHeaders;
  body: string;
}

// A plain HTTP request with full control of the headers (fetch forbids
// setting Host and Origin).
export function rawRequest(
  origin: string,
  options: { path?: string; method?: string; headers?: Record<string, string>; body?: string } = {},
): Promise<RawResponse> {
  const url = new URL(options.path ?? "/", origin);
  return new Promise((resolve, reject) => {
    const request = http.request(
      { host: url.hostname, port: url.port, path: url.pathname + url.search, method: options.method ?? "GET", headers: options.headers },
      (response) => {
        let body = "";
        response.setEncoding("utf8");
        response.on("data", (chunk) => (body += chunk));
        response.on("end", () => resolve({ status: response.statusCode ?? 0, headers: response.headers, body }));
      },
    );
    request.on("error", reject);
    if (options.body !== undefined) request.write(options.body);
    request.end();
  });
}

// Bytes written as they are on one connection, for requests no HTTP client
// would send (repeated headers, absolute targets, a body never sent). Settles
// with what came back once the server closes the connection.
export function rawExchange(origin: string, request: string): Promise<{ status: number; text: string }> {
  const url = new URL(origin);
  return new Promise((resolve) => {
    const socket = net.connect(Number(url.port), url.hostname);
    let text = "";
    const settle = () => resolve({ status: Number(/^HTTP\/1\.[01] (\d{3})/.exec(text)?.[1] ?? 0), text });
    socket.setEncoding("latin1");
    socket.on("data", (chunk: string) => (text += chunk));
    socket.on("error", settle); // a reset after the answer still counts
    socket.on("close", settle);
    socket.write(request);
  });
}

// A peer that sends `start` (by default a request line and the start of a
// header) and then one byte a second, never finishing. `closed` settles when
// the server closes it.
export function trickle(origin: string, start?: string): { closed: Promise<void>; stop(): void } {
  const url = new URL(origin);
  const socket = net.connect(Number(url.port), url.hostname);
  socket.write(start ?? `GET / HTTP/1.1\r\nHost: ${url.host}\r\nX-Slow: `);
  const timer = setInterval(() => socket.write("a"), 1000);
  const closed = new Promise<void>((resolve) => {
    socket.on("error", () => undefined);
    socket.on("close", () => {
      clearInterval(timer);
      resolve();
    });
  });
  return { closed, stop: () => socket.destroy() };
}

// Connections that send nothing at all. Settles once all are open.
export async function idleConnections(origin: string, count: number): Promise<{ stop(): void }> {
  const url = new URL(origin);
  const sockets = await Promise.all(
    Array.from(
      { length: count },
      () =>
        new Promise<net.Socket>((resolve) => {
          const socket = net.connect(Number(url.port), url.hostname, () => resolve(socket));
          socket.on("error", () => resolve(socket));
        }),
    ),
  );
  return { stop: () => sockets.forEach((socket) => socket.destroy()) };
}
