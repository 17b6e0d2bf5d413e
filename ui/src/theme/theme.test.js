import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// A colour-scheme query the test can flip, as Windows does when it changes mode.
function fausseRequete(sombre) {
  const auditeurs = new Set();
  return {
    media: "(prefers-color-scheme: dark)",
    matches: sombre,
    addEventListener: (_type, f) => auditeurs.add(f),
    basculer(valeur) {
      this.matches = valeur;
      for (const f of auditeurs) f({ matches: valeur });
    },
  };
}

let requete;
async function chargerTheme({ sombre = false, stockee } = {}) {
  vi.resetModules();
  requete = fausseRequete(sombre);
  window.matchMedia = vi.fn(() => requete);
  if (stockee !== undefined) localStorage.setItem("vantorel-dudivu.theme", stockee);
  return import("./theme.js");
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  vi.restoreAllMocks();
  delete window.matchMedia;
});

describe("estNuit", () => {
  it.each([
    ["sombre", true, true],
    ["sombre", false, true],
    ["auto", true, true],
    ["auto", false, false],
    ["clair", true, false],
    ["clair", false, false],
  ])("pref %s with Windows dark %s gives night %s", async (pref, windowsSombre, nuit) => {
    const { estNuit } = await chargerTheme();
    expect(estNuit({ pref, windowsSombre })).toBe(nuit);
  });
});

describe("stored preference", () => {
  it.each([
    [undefined, "auto"],
    ["auto", "auto"],
    ["clair", "clair"],
    ["sombre", "sombre"],
    ["Sombre", "auto"],
    ["", "auto"],
    ["dark", "auto"],
  ])("stored %j reads %s", async (stockee, attendue) => {
    const { lirePreferenceTheme, etatTheme, CLE_THEME } = await chargerTheme({ stockee });
    expect(CLE_THEME).toBe("vantorel-dudivu.theme");
    expect(lirePreferenceTheme()).toBe(attendue);
    expect(etatTheme.getState().pref).toBe(attendue);
  });

  it("leaves an unknown stored value in place until the user chooses", async () => {
    await chargerTheme({ stockee: "Sombre" });
    expect(localStorage.getItem("vantorel-dudivu.theme")).toBe("Sombre");
  });

  it("stores the choice and applies it", async () => {
    const { etatTheme, estNuit } = await chargerTheme({ sombre: false });
    etatTheme.getState().setPref("sombre");
    expect(localStorage.getItem("vantorel-dudivu.theme")).toBe("sombre");
    expect(estNuit(etatTheme.getState())).toBe(true);
  });

  it("ignores a value outside the three preferences", async () => {
    const { etatTheme } = await chargerTheme({ stockee: "clair" });
    etatTheme.getState().setPref("nuit");
    expect(etatTheme.getState().pref).toBe("clair");
    expect(localStorage.getItem("vantorel-dudivu.theme")).toBe("clair");
  });

  it("reads auto when local storage cannot be read", async () => {
    localStorage.setItem("vantorel-dudivu.theme", "sombre");
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    const { etatTheme, lirePreferenceTheme } = await chargerTheme();
    expect(lirePreferenceTheme()).toBe("auto");
    expect(etatTheme.getState().pref).toBe("auto");
  });

  it("applies a choice that cannot be stored for the rest of the page's life", async () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    const { etatTheme, estNuit } = await chargerTheme();
    etatTheme.getState().setPref("sombre");
    expect(etatTheme.getState().pref).toBe("sombre");
    expect(estNuit(etatTheme.getState())).toBe(true);
    expect(localStorage.getItem("vantorel-dudivu.theme")).toBeNull();
  });
});

describe("Windows mode", () => {
  it("follows the colour-scheme query without reload, visible only under auto", async () => {
    const { etatTheme, estNuit } = await chargerTheme({ sombre: true });
    expect(window.matchMedia).toHaveBeenCalledWith("(prefers-color-scheme: dark)");
    expect(etatTheme.getState().windowsSombre).toBe(true);
    expect(estNuit(etatTheme.getState())).toBe(true);

    requete.basculer(false);
    expect(etatTheme.getState().windowsSombre).toBe(false);
    expect(estNuit(etatTheme.getState())).toBe(false);

    etatTheme.getState().setPref("clair");
    requete.basculer(true);
    expect(estNuit(etatTheme.getState())).toBe(false);
  });

  it("reads day when the web view offers no colour-scheme query", async () => {
    vi.resetModules();
    const { etatTheme, estNuit } = await import("./theme.js");
    expect(etatTheme.getState().windowsSombre).toBe(false);
    expect(estNuit(etatTheme.getState())).toBe(false);
  });
});
