import { readFileSync } from "node:fs";
import path from "node:path";
import i18next, { type i18n as I18n } from "i18next";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { startLocalisation } from "./localisation";

const localesDir = path.resolve(__dirname, "../public/locales");
const skeleton = "<!doctype html><html lang=\"en\"><body><div id=\"root\"></div></body></html>";

type Answer = () => Response | Promise<Response>;

// Stands in for the host: the real catalogues, the skeleton (as the host's
// fallback does) for any other path, or a scripted answer per address.
function serve(overrides: Record<string, Answer> = {}) {
  const requested: string[] = [];
  const fetch = vi.fn(async (url: string) => {
    requested.push(url);
    if (overrides[url]) return overrides[url]();
    const match = /^\/locales\/(en|fr|de)\/translation\.json$/.exec(url);
    if (match) return new Response(readFileSync(path.join(localesDir, match[1], "translation.json"), "utf8"));
    return new Response(skeleton, { headers: { "Content-Type": "application/json" } });
  });
  vi.stubGlobal("fetch", fetch);
  return requested;
}

function preferLanguages(list: string[]) {
  vi.spyOn(navigator, "languages", "get").mockReturnValue(list);
  vi.spyOn(navigator, "language", "get").mockReturnValue(list[0] ?? "");
}

async function start(): Promise<I18n> {
  const instance = i18next.createInstance();
  await startLocalisation(instance, { debug: false });
  return instance;
}

function deferred() {
  let resolve!: (response: Response) => void;
  const promise = new Promise<Response>((r) => (resolve = r));
  return { promise, resolve };
}

const catalogue = (texts: object) => new Response(JSON.stringify(texts));

beforeEach(() => {
  localStorage.clear();
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("detection at start", () => {
  it.each([
    {
      name: "stored choice wins over the preferred languages",
      stored: "fr",
      preferred: ["de-DE"],
      language: "fr",
      resolved: "fr",
      requests: ["fr", "en"],
      header: "Paramètres",
    },
    {
      name: "English with a region: regional catalogue fails, English supplies the texts",
      stored: null,
      preferred: ["en-US", "en"],
      language: "en-US",
      resolved: "en",
      requests: ["en-US", "en"],
      header: "Settings",
    },
    {
      name: "German with a region is loaded down the chain",
      stored: null,
      preferred: ["de-AT"],
      language: "de-AT",
      resolved: "de",
      requests: ["de-AT", "de", "en"],
      header: "Einstellungen",
    },
    {
      name: "a stored code is brought into canonical form",
      stored: "fr-ca",
      preferred: [],
      language: "fr-CA",
      resolved: "fr",
      requests: ["fr-CA", "fr", "en"],
      header: "Paramètres",
    },
    {
      name: "a language without a catalogue keeps its code and shows English",
      stored: "es",
      preferred: [],
      language: "es",
      resolved: "en",
      requests: ["es", "en"],
      header: "Settings",
    },
    {
      name: "markup in the stored entry is discarded for the next source",
      stored: "<script>alert(1)</script>",
      preferred: ["de"],
      language: "de",
      resolved: "de",
      requests: ["de", "en"],
      header: "Einstellungen",
    },
    {
      name: "without stored or preferred languages the document's lang decides",
      stored: null,
      preferred: [],
      language: "en",
      resolved: "en",
      requests: ["en"],
      header: "Settings",
    },
  ])("$name", async ({ stored, preferred, language, resolved, requests, header }) => {
    if (stored !== null) localStorage.setItem("i18nextLng", stored);
    preferLanguages(preferred);
    document.documentElement.lang = "en";
    const requested = serve();

    const i18n = await start();

    expect(i18n.language).toBe(language);
    expect(i18n.resolvedLanguage).toBe(resolved);
    expect(localStorage.getItem("i18nextLng")).toBe(language);
    expect(requested).toEqual(requests.map((code) => `/locales/${code}/translation.json`));
    expect(i18n.t("settings.header")).toBe(header);
  });

  it("fills a text missing from the regional language's catalogue from English", async () => {
    preferLanguages(["de-AT"]);
    serve({
      "/locales/de/translation.json": () => catalogue({ navbar: { home: "Startseite" } }),
    });
    const i18n = await start();
    expect(i18n.t("navbar.home")).toBe("Startseite");
    expect(i18n.t("navbar.settings")).toBe("Settings");
  });
});

describe("loading a catalogue", () => {
  it.each([
    { name: "a 404 is final at once", answer: () => new Response("", { status: 404 }), attempts: 1 },
    { name: "a body that is not JSON is final at once", answer: () => new Response(skeleton), attempts: 1 },
    {
      name: "a 500 is retried and then loads",
      answer: (attempt: number) => (attempt < 3 ? new Response("", { status: 500 }) : catalogue({ navbar: { home: "Accueil" } })),
      attempts: 3,
    },
    {
      name: "a network failure is retried and then loads",
      answer: (attempt: number) => {
        if (attempt < 2) throw new TypeError("Failed to fetch");
        return catalogue({ navbar: { home: "Accueil" } });
      },
      attempts: 2,
    },
  ])("$name", async ({ answer, attempts }) => {
    localStorage.setItem("i18nextLng", "fr");
    preferLanguages([]);
    let attempt = 0;
    const requested = serve({ "/locales/fr/translation.json": () => answer(++attempt) });

    const i18n = await start();

    expect(requested.filter((url) => url.includes("/fr/"))).toHaveLength(attempts);
    expect(i18n.t("navbar.home")).toBe(attempts > 1 ? "Accueil" : "Home");
  });

  it("shows keys when every catalogue of the chain failed", async () => {
    localStorage.setItem("i18nextLng", "fr");
    serve({
      "/locales/fr/translation.json": () => new Response("", { status: 404 }),
      "/locales/en/translation.json": () => new Response("", { status: 404 }),
    });
    const i18n = await start();
    expect(i18n.t("navbar.home")).toBe("navbar.home");
  });

  it("never asks again for a catalogue that failed", async () => {
    localStorage.setItem("i18nextLng", "es");
    const requested = serve();
    const i18n = await start();
    await i18n.changeLanguage("fr");
    await i18n.changeLanguage("es");
    expect(requested.filter((url) => url.includes("/es/"))).toHaveLength(1);
    expect(i18n.language).toBe("es");
  });
});

describe("changing the language", () => {
  // Started in English; the French catalogue arrives when the test says so.
  async function startWithFrenchHeld() {
    preferLanguages(["en"]);
    const french = deferred();
    serve({ "/locales/fr/translation.json": () => french.promise });
    return { i18n: await start(), french };
  }

  it("stores the code at once and switches only when the catalogue is in", async () => {
    const { i18n, french } = await startWithFrenchHeld();

    const change = i18n.changeLanguage("fr");
    expect(localStorage.getItem("i18nextLng")).toBe("fr");
    expect(i18n.t("navbar.home")).toBe("Home");

    french.resolve(catalogue({ navbar: { home: "Accueil" } }));
    await change;
    expect(i18n.language).toBe("fr");
    expect(i18n.t("navbar.home")).toBe("Accueil");
  });

  it("ends in the latest choice when an earlier catalogue arrives last", async () => {
    const { i18n, french } = await startWithFrenchHeld();

    const toFrench = i18n.changeLanguage("fr");
    await i18n.changeLanguage("de");
    french.resolve(catalogue({ navbar: { home: "Accueil" } }));
    await toFrench;

    expect(i18n.language).toBe("de");
    expect(i18n.t("navbar.home")).toBe("Startseite");
    expect(localStorage.getItem("i18nextLng")).toBe("de");
  });
});
