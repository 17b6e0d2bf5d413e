import { afterEach, describe, expect, it, vi } from "vitest";
import {
  COMMANDE_DEMARRAGE_AUTO_ACTIVER,
  COMMANDE_DEMARRAGE_AUTO_DESACTIVER,
  COMMANDE_DEMARRAGE_AUTO_LIRE,
  COMMANDE_FERMER,
  COMMANDE_GLISSER,
  COMMANDE_REDUIRE,
} from "./commandes.js";

// The bridge is looked up once at module evaluation, so each case loads the module
// afresh with or without a host bridge in place.
async function chargerPont(invoke, autres = {}) {
  vi.resetModules();
  if (invoke) window.__DESK__ = { invoke, ...autres };
  else delete window.__DESK__;
  return import("./pont.js");
}

afterEach(() => {
  delete window.__DESK__;
  document.body.innerHTML = "";
});

function barreDeTitre() {
  document.body.innerHTML = `
    <header id="barre"><div id="logo"><img id="marque" alt=""><span id="mot">DUDIVU</span></div>
      <button id="reduire"><svg id="icone"><path id="trait"/></svg></button></header>`;
  return (id) => document.getElementById(id);
}

// Its first case imports the bridge afresh, transformed on the spot: 0.3 s beside a light load,
// 4.5 s beside a load of 30 on 8 cores.
describe("window operations", { timeout: 40_000 }, () => {
  it.each([
    ["primary button on the bar", 0, "barre", true],
    ["primary button on the wordmark", 0, "marque", true],
    ["primary button on text", 0, "mot", true],
    ["secondary button", 2, "barre", false],
    ["middle button", 1, "barre", false],
    ["primary button on a window button", 0, "reduire", false],
    ["primary button on a button's icon path", 0, "trait", false],
  ])("pointer-down with the %s drags: %s", async (_cas, button, cible, glisse) => {
    const invoke = vi.fn().mockResolvedValue(undefined);
    const { glisserFenetre } = await chargerPont(invoke);
    const element = barreDeTitre();
    glisserFenetre({ button, target: element(cible) });
    expect(invoke.mock.calls).toEqual(glisse ? [[COMMANDE_GLISSER, { label: "main" }]] : []);
  });

  // The host acts on the window the arguments name; the page names its own.
  it.each([
    ["reduireFenetre", COMMANDE_REDUIRE, {}, "main"],
    ["fermerFenetre", COMMANDE_FERMER, {}, "main"],
    ["fermerFenetre", COMMANDE_FERMER, { windowLabel: "autre" }, "autre"],
  ])("%s sends the window's label (bridge %o): %s", async (nom, commande, pont, label) => {
    const invoke = vi.fn().mockResolvedValue(undefined);
    const module = await chargerPont(invoke, pont);
    expect(module[nom]()).toBeUndefined();
    expect(invoke.mock.calls).toEqual([[commande, { label }]]);
  });

  it("ignores a refusal or a throwing bridge without an unhandled rejection", async () => {
    const rejets = [];
    const surRejet = (raison) => rejets.push(raison);
    process.on("unhandledRejection", surRejet);
    try {
      // A plain function: a spy would observe the promises and so hide unhandled ones.
      const reponses = [
        () => Promise.reject(new Error("refused")),
        () => Promise.reject("refused"),
        () => {
          throw new Error("boom");
        },
      ];
      let appels = 0;
      const invoke = () => reponses[appels++]();
      const { glisserFenetre, reduireFenetre, fermerFenetre } = await chargerPont(invoke);
      glisserFenetre({ button: 0, target: document.body });
      reduireFenetre();
      fermerFenetre();
      await new Promise((r) => setTimeout(r, 0));
      expect(appels).toBe(3);
      expect(rejets).toEqual([]);
    } finally {
      process.off("unhandledRejection", surRejet);
    }
  });
});

describe("start with Windows", () => {
  it.each([
    ["on", () => Promise.resolve(true), true],
    ["off", () => Promise.resolve(false), false],
    ["refused with an error", () => Promise.reject(new Error("not allowed")), null],
    ["refused with a text", () => Promise.reject("not allowed"), null],
    ["answered with a non-boolean", () => Promise.resolve("yes"), null],
  ])("reads %s", async (_cas, reponse, attendu) => {
    const invoke = vi.fn(reponse);
    const { lireDemarrageAuto } = await chargerPont(invoke);
    await expect(lireDemarrageAuto()).resolves.toBe(attendu);
    expect(invoke.mock.calls).toEqual([[COMMANDE_DEMARRAGE_AUTO_LIRE]]);
  });

  it.each([
    [true, COMMANDE_DEMARRAGE_AUTO_ACTIVER],
    [false, COMMANDE_DEMARRAGE_AUTO_DESACTIVER],
  ])("writes %s through its own operation", async (actif, commande) => {
    const invoke = vi.fn().mockResolvedValue(null);
    const { ecrireDemarrageAuto } = await chargerPont(invoke);
    await expect(ecrireDemarrageAuto(actif)).resolves.toBeUndefined();
    expect(invoke.mock.calls).toEqual([[commande]]);
  });

  it("passes the host's error on a failed write", async () => {
    const erreur = new Error("Access is denied. (os error 5)");
    const { ecrireDemarrageAuto } = await chargerPont(vi.fn().mockRejectedValue(erreur));
    await expect(ecrireDemarrageAuto(true)).rejects.toBe(erreur);
  });
});

describe("outside the host", () => {
  it("does nothing, reads null and writes without effect", async () => {
    const pont = await chargerPont(null);
    expect(pont.DANS_HOTE).toBe(false);
    pont.glisserFenetre({ button: 0, target: document.body });
    pont.reduireFenetre();
    pont.fermerFenetre();
    await expect(pont.lireDemarrageAuto()).resolves.toBeNull();
    await expect(pont.ecrireDemarrageAuto(true)).resolves.toBeUndefined();
  });

  it("is fixed when the module is evaluated", async () => {
    const pont = await chargerPont(null);
    window.__DESK__ = { invoke: vi.fn() };
    expect(pont.DANS_HOTE).toBe(false);
    pont.reduireFenetre();
    expect(window.__DESK__.invoke).not.toHaveBeenCalled();
  });
});
