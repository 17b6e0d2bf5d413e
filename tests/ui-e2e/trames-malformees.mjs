// Malformed engine frames in Chromium, against a scripted engine:
//   node trames-malformees.mjs <dist folder> <ui folder> <artifacts folder>
// From a good state (panel details open), the engine sends one malformed frame, or one past the
// page's bounds, then the good state again, shape after shape. After each such frame the window
// keeps its title bar and its buttons and shows what the frame now means; after the good state
// it shows that state whole. From the first render to the end the page is never seen without
// its title bar's buttons, and raises no script error. Ends with "N passed, N failed".
import assert from "node:assert/strict";
import { join } from "node:path";
import { etapes, monterScene } from "./etapes.mjs";
import { lireArguments } from "./navigateur.mjs";

const { dist, ui, artifacts } = lireArguments("trames-malformees.mjs", ["dist", "ui", "artifacts"]);

const PANNEAU = { id: "COM3", name: "Radio COM", type: "com", fw: "2.3.1", proto: 2 };
const SIM = { type: "sim", connected: true, com1: { active: 118000, standby: 121500 } };
const BON = [
  { type: "status", engine: "1.0.0", mock: false },
  SIM,
  { type: "panels", panels: [PANNEAU] },
  { type: "eclairage", retro: 70, ecran: 40, ecranSuitRetro: true },
];
/** The good state with one frame in place of the frame of its type (or added to it). */
const avec = (trame) => [...BON.filter((m) => m.type !== trame.type), trame];

// What the window shows, read in the page (installed there as window.__lire).
const LIRE = () => ({
  boutons: document.querySelectorAll("#root .ctrl-fenetre button").length,
  titre: document.querySelector(".titre h1")?.textContent ?? null,
  frequences: [...document.querySelectorAll(".lecture .freq")].map((e) => e.textContent),
  lectureEteinte: Boolean(document.querySelector(".lecture.eteint")),
  onglets: [...document.querySelectorAll(".onglet")].map((e) => e.textContent),
  details: [...document.querySelectorAll("#details .ligne-val")].map((e) => e.textContent),
  lumiere: Boolean(document.querySelector(".lumiere")),
  eclairage: document.querySelector(".lumiere .valeur")?.textContent ?? null,
  texte: document.getElementById("root")?.innerText.replace(/\s+/g, " ").slice(0, 300) ?? null,
});

const BON_VU = {
  boutons: 3,
  titre: "Tout fonctionne.",
  frequences: ["118.000", "121.500"],
  lectureEteinte: false,
  onglets: [],
  details: ["COM 1", "COM3", "v2", "2.3.1"],
  lumiere: true,
  eclairage: "70 %",
};
const AUCUN_PANNEAU = { boutons: 3, titre: "Aucun panneau branché.", frequences: [], details: [] };

// Each malformed frame, and the part of the reading it must give.
const CAS = [
  [
    "sim whose com1.active is an object: the read-out goes dim",
    avec({ ...SIM, com1: { active: { mhz: 118 }, standby: 121500 } }),
    { boutons: 3, titre: "Tout fonctionne.", frequences: ["–––.–––", "–––.–––"], lectureEteinte: true },
  ],
  ["panels: [1]: no panel", avec({ type: "panels", panels: [1] }), AUCUN_PANNEAU],
  ["panels: [null]: no panel", avec({ type: "panels", panels: [null] }), AUCUN_PANNEAU],
  [
    "a panel whose id is an object, details open: no panel",
    avec({ type: "panels", panels: [{ ...PANNEAU, id: { port: "COM3" } }] }),
    AUCUN_PANNEAU,
  ],
  [
    "two panels, one whose name is an object: that one is named by its type",
    avec({ type: "panels", panels: [PANNEAU, { ...PANNEAU, id: "COM4", name: { fr: "Radio" } }] }),
    { boutons: 3, onglets: ["Radio COM", "Panneau COM"], details: ["COM 1", "COM3", "v2", "2.3.1"] },
  ],
  [
    "every other field of the wrong type: a dim read-out, no lighting, the panel's details unknown",
    [
      { type: "status", engine: { v: 1 }, mock: false },
      { ...SIM, com1: "COM1" },
      { type: "panels", panels: [{ ...PANNEAU, name: true, type: [], fw: {}, proto: "2" }] },
      { type: "eclairage", retro: { v: 70 }, ecran: [40], ecranSuitRetro: true },
      { type: "event", panel: { id: "COM3" }, kind: { k: "swap" }, khz: { v: 121500 } },
    ],
    {
      boutons: 3,
      titre: "Tout fonctionne.",
      lectureEteinte: true,
      details: ["COM 1", "COM3", "v1 (ancien)", "inconnu"],
      lumiere: false,
    },
  ],
  // Past the page's bounds: the list and the texts are cut, the levels held within 0 to 100.
  [
    "100,000 panels: the first 256 as tabs",
    avec({
      type: "panels",
      panels: Array.from({ length: 100000 }, (_, i) => ({ ...PANNEAU, id: `COM${i}`, name: `P${i}` })),
    }),
    {
      boutons: 3,
      onglets: Array.from({ length: 256 }, (_, i) => `P${i}`),
      details: ["COM 1", "COM0", "v2", "2.3.1"],
    },
  ],
  [
    "a name, a port and a firmware of a million characters: their first thousand",
    avec({
      type: "panels",
      panels: [{ ...PANNEAU, id: "C".repeat(1e6), name: "N".repeat(1e6), fw: "F".repeat(1e6) }, PANNEAU],
    }),
    {
      boutons: 3,
      onglets: ["N".repeat(1000), "Radio COM"],
      details: ["COM 1", "C".repeat(1000), "v2", "F".repeat(1000)],
    },
  ],
  ["a backlight of -50: off", avec({ ...BON.at(-1), retro: -50 }), { boutons: 3, eclairage: "éteint" }],
  ["a backlight of 1e308: 100 %", avec({ ...BON.at(-1), retro: 1e308 }), { boutons: 3, eclairage: "100 %" }],
];

const { etape, conclure } = etapes();

const scene = await monterScene({ dist, ui, artifacts, nom: "trames-malformees" });
const { moteur, page, erreursPage, dossier } = scene;

await page.addInitScript(`window.__lire = ${LIRE}`);
// Every change of the page is looked at as it happens: once the title bar's buttons have been
// drawn, a page without them is noted with what it held then.
await page.addInitScript(() => {
  window.__sansBoutons = [];
  let dessinee = false;
  new MutationObserver(() => {
    const racine = document.getElementById("root");
    if (racine?.querySelectorAll(".ctrl-fenetre button").length === 3) dessinee = true;
    else if (dessinee) window.__sansBoutons.push(racine ? racine.innerHTML.slice(0, 200) : "no #root");
  }).observe(document, { childList: true, subtree: true });
});

/**
 * Waits until the window's reading holds `attendu`; fails with what it waited for and saw. The
 * bound only ends a run that would otherwise hang: a few frames normally take milliseconds.
 */
async function attendre(attendu) {
  try {
    await page.waitForFunction(
      (voulu) => {
        const vu = window.__lire();
        return Object.entries(voulu).every(([cle, valeur]) => JSON.stringify(vu[cle]) === JSON.stringify(valeur));
      },
      attendu,
      { timeout: 30000 },
    );
  } catch {
    const vu = await page.evaluate(() => window.__lire());
    // Cut, as a reading of texts past the page's bounds can run to megabytes.
    const court = (v) => JSON.stringify(v).slice(0, 2000);
    assert.fail(`waited for ${court(attendu)}\n saw ${court(vu)}`);
  }
}

try {
  await page.goto(scene.url);
  await etape("the good state, details open", async () => {
    moteur.jouer(BON);
    await attendre({ ...BON_VU, details: [] });
    await page.locator(".btn-depliant").click();
    await attendre(BON_VU);
  });

  for (const [i, [nom, trames, attendu]] of CAS.entries()) {
    await etape(nom, async () => {
      moteur.jouer(trames);
      await attendre(attendu);
      await page.screenshot({ path: join(dossier, `${i + 1}-malformee.png`) });
    });
    await etape(`${nom}; then the good state again`, async () => {
      moteur.jouer(BON);
      await attendre(BON_VU);
    });
  }

  await etape("the window never lost its title bar's buttons, and the page raised no script error", async () => {
    assert.deepEqual(await page.evaluate(() => window.__sansBoutons), []);
    assert.deepEqual(erreursPage.map(String), []);
  });
} finally {
  await scene.fermer();
}

console.log(`screenshots in ${dossier}`);
conclure();
