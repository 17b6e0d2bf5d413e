import { describe, expect, it } from "vitest";
import {
  bandeau,
  defilementOnglet,
  etatEcran,
  lignesDetails,
  niveauEcran,
  niveauRetro,
  nomPanneau,
  ongletApresTouche,
  standbyApresCran,
  suffixeFiche,
  voletApresEchap,
} from "./regles.js";

const HORS_LIGNE = { connected: false, com1: null };
const CONNECTE = { connected: true, com1: { active: 122800, standby: 119100 } };
const PANNEAU = { id: "COM3", proto: 2 };

describe("standbyApresCran", () => {
  it.each([
    [119100, 1, 119125],
    [119100, -1, 119075],
    [136950, 1, 136975],
    [136975, 1, 118000],
    [118025, -1, 118000],
    [118000, -1, 136975],
    [119110, 1, 119135],
    [119110, -1, 119085],
    [136990, -1, 136965],
    [137001, 1, 118000],
    [137001, -1, 118000],
    [117974, 1, 136975],
    [117974, -1, 136975],
  ])("from %s a step of %s gives %s", (standby, sens, attendu) => {
    expect(standbyApresCran(standby, sens)).toBe(attendu);
  });
});

describe("bandeau", () => {
  const attente = "En attente du simulateur.";
  it.each([
    [
      { wsConnected: false, sim: CONNECTE, panels: [PANNEAU], mock: true },
      "erreur",
      "Le moteur ne répond pas.",
      "Reconnexion automatique en cours. Si rien ne change, relancez Vantorel Dudivu.",
    ],
    [
      { wsConnected: true, sim: HORS_LIGNE, panels: [PANNEAU], mock: false },
      "attente",
      attente,
      "Lancez Microsoft Dudivu Simulator, la connexion se fait toute seule.",
    ],
    [
      { wsConnected: true, sim: { type: "sim" }, panels: [], mock: true },
      "attente",
      attente,
      "Mode démo (--mock) : simulateur en cours de démarrage.",
    ],
    [
      { wsConnected: true, sim: CONNECTE, panels: [], mock: false },
      "attente",
      "Aucun panneau branché.",
      "Simulateur connecté.",
    ],
    [
      { wsConnected: true, sim: CONNECTE, panels: [], mock: true },
      "attente",
      "Aucun panneau branché.",
      "Simulateur simulé (--mock), connecté.",
    ],
    [
      { wsConnected: true, sim: { connected: true, com1: null }, panels: [PANNEAU], mock: false },
      "ok",
      "Tout fonctionne.",
      "Simulateur connecté.",
    ],
    [
      { wsConnected: true, sim: CONNECTE, panels: [PANNEAU], mock: true },
      "ok",
      "Tout fonctionne.",
      "Simulateur simulé (--mock), connecté.",
    ],
  ])("%j reads %s: %s", (etat, cls, h, p) => {
    expect(bandeau(etat)).toEqual({ cls, h, p });
  });
});

describe("etatEcran", () => {
  it.each([
    [false, CONNECTE, { mode: "off" }],
    [true, CONNECTE, { mode: "freq", act: 122800, stb: 119100 }],
    [true, { connected: true, com1: null }, { mode: "tirets" }],
    [true, { connected: true }, { mode: "tirets" }],
    [true, { connected: false, com1: { active: 1, standby: 2 } }, { mode: "tirets" }],
  ])("link %s and %j show %j", (lien, sim, ecran) => {
    expect(etatEcran(lien, sim)).toEqual(ecran);
  });
});

describe("lighting levels for the replica", () => {
  it.each([
    [null, 0.7, 0.7],
    [{ retro: 40, ecran: 90, ecranSuitRetro: true }, 0.4, 0.4],
    [{ retro: 40, ecran: 90, ecranSuitRetro: false }, 0.4, 0.9],
    [{ retro: 0, ecran: 100, ecranSuitRetro: false }, 0, 1],
  ])("%j gives backlight %s and screen %s", (eclairage, retro, ecran) => {
    expect(niveauRetro(eclairage)).toBe(retro);
    expect(niveauEcran(eclairage)).toBe(ecran);
  });
});

describe("nomPanneau", () => {
  it.each([
    [{ name: "Radio COM", type: "com" }, "Radio COM"],
    [{ name: "", type: "com" }, ""],
    [{ type: "com" }, "Panneau COM"],
    [{ name: null, type: "nav" }, "Panneau NAV"],
    [{}, "Panneau ?"],
    [{ type: null }, "Panneau ?"],
  ])("%j is labelled %j", (panneau, nom) => expect(nomPanneau(panneau)).toBe(nom));
});

describe("panel card suffix and details", () => {
  it.each([
    [{ id: "COM3", fw: "2.3.1", proto: 2 }, ", firmware 2.3.1", "v2", "2.3.1"],
    [{ id: "COM3", fw: "1.0", proto: 1 }, ", firmware 1.0", "v1 (ancien)", "1.0"],
    [{ id: "COM3", proto: 1 }, ", protocole v1", "v1 (ancien)", "inconnu"],
    [{ id: "COM3", proto: 2 }, "", "v2", "inconnu"],
    [{ id: "COM3", proto: 3, fw: null }, "", "v2", "inconnu"],
    [{ id: "COM3", fw: "", proto: 1 }, ", protocole v1", "v1 (ancien)", ""],
    [{ id: "COM3", fw: "", proto: 2 }, "", "v2", ""],
    [{ id: "COM3", proto: null }, ", protocole v1", "v1 (ancien)", "inconnu"],
    [{ id: "COM3" }, "", "v1 (ancien)", "inconnu"],
  ])("%j: card %j, protocol %s, firmware %j", (panneau, suffixe, protocole, firmware) => {
    expect(suffixeFiche(panneau)).toBe(suffixe);
    expect(lignesDetails(panneau)).toEqual([
      ["Radio pilotée", "COM 1", false],
      ["Port USB", "COM3", true],
      ["Protocole", protocole, false],
      ["Firmware", firmware, true],
    ]);
  });
});

describe("ongletApresTouche", () => {
  it.each([
    [0, 3, "ArrowLeft", 2],
    [2, 3, "ArrowRight", 0],
    [0, 3, "ArrowRight", 1],
    [1, 2, "ArrowLeft", 0],
    [0, 1, "ArrowRight", 0],
    [1, 3, "Enter", null],
    [1, 3, "ArrowDown", null],
  ])("from tab %s of %s, %s selects %s", (actif, nombre, touche, attendu) => {
    expect(ongletApresTouche(actif, nombre, touche)).toBe(attendu);
  });
});

describe("defilementOnglet", () => {
  // A bar 200 px wide with a 3 px margin, its tabs 60 px wide.
  it.each([
    ["a tab in view", 63, 0, 0],
    ["a tab in view, the bar scrolled", 203, 100, 100],
    ["the first tab, the bar scrolled past it", 3, 150, 0],
    ["a tab cut at the left", 123, 150, 120],
    ["a tab cut at the right", 183, 0, 46],
    ["a tab wholly off to the right", 543, 40, 406],
    ["a tab wholly off to the left", 63, 300, 60],
  ])("%s: from %s px, scrolled %s, stands at %s", (_, gauche, defile, attendu) => {
    expect(defilementOnglet({ gauche, largeur: 60 }, { defile, largeur: 200, marge: 3 })).toBe(attendu);
  });
});

describe("voletApresEchap", () => {
  it.each([
    [null, null],
    ["reglages", null],
    ["journal", "reglages"],
  ])("from %s goes to %s", (avant, apres) => expect(voletApresEchap(avant)).toBe(apres));
});
