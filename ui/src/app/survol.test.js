import { readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterEach, describe, expect, it } from "vitest";
import { SURVOL_SUSPENDU, suivreSurvol } from "./survol.js";

const suspendu = () => document.documentElement.classList.contains(SURVOL_SUSPENDU);
let visibilite = "visible";
Object.defineProperty(document, "visibilityState", { configurable: true, get: () => visibilite });
const devenir = (etat) => {
  visibilite = etat;
  document.dispatchEvent(new Event("visibilitychange"));
};
const bouger = () => document.dispatchEvent(new Event("pointermove"));

afterEach(() => {
  visibilite = "visible";
  document.documentElement.classList.remove(SURVOL_SUSPENDU);
});

describe("suivreSurvol", () => {
  it("suspends hover looks while hidden and after, until the pointer moves over the page", () => {
    const arreter = suivreSurvol();
    bouger();
    expect(suspendu()).toBe(false);
    devenir("hidden");
    expect(suspendu()).toBe(true);
    // Shown again under a pointer that rests elsewhere: no event, no hover look.
    devenir("visible");
    expect(suspendu()).toBe(true);
    bouger();
    expect(suspendu()).toBe(false);
    arreter();
    devenir("hidden");
    expect(suspendu()).toBe(false);
  });

  // The web view may deliver the window's last pointer move after the page has turned hidden,
  // before or after the visibilitychange event itself.
  it.each([
    ["after the change", () => (devenir("hidden"), bouger())],
    ["before the change", () => ((visibilite = "hidden"), bouger(), devenir("hidden"))],
  ])("keeps the suspension through a move the hidden page gets %s", (_, partir) => {
    const arreter = suivreSurvol();
    partir();
    devenir("visible");
    expect(suspendu()).toBe(true);
    bouger();
    expect(suspendu()).toBe(false);
    arreter();
  });
});

// Every hover look of the page must be one the suspension can hold back.
describe("hover rules", () => {
  const SRC = join(dirname(fileURLToPath(import.meta.url)), "..");
  const feuilles = readdirSync(SRC, { recursive: true }).filter((f) => f.endsWith(".css"));

  it("are all written under the suspension", () => {
    const libres = [];
    for (const feuille of feuilles) {
      const texte = readFileSync(join(SRC, feuille), "utf8").replace(/\/\*[\s\S]*?\*\//g, "");
      for (const [, selecteurs] of texte.matchAll(/([^{}]+)\{/g)) {
        for (const selecteur of selecteurs.split(",").map((s) => s.trim())) {
          if (selecteur.includes(":hover") && !selecteur.startsWith(`:where(html:not(.${SURVOL_SUSPENDU}))`)) {
            libres.push(`${feuille}: ${selecteur}`);
          }
        }
      }
    }
    expect(feuilles.length).toBeGreaterThan(3);
    expect(libres).toEqual([]);
  });
});
