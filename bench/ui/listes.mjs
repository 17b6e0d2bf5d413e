// The engine frames the list benchmarks send: the state around them, and panels lists from one
// panel to past the page's bounds. Run on its own it writes them as a scripted engine's scenes
// (moteur-scripte.mjs), each frame a scene of its name and "etat" the state with UN:
//   node listes.mjs <scenes file>
import { writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const panneau = (i, nom = `P${i}`) => ({ id: `COM${i}`, name: nom, fw: `F${i}`, proto: 2 });
const liste = (panels) => ({ type: "panels", panels });

export const ETAT = [
  { type: "status", engine: "1.0.0", mock: false },
  { type: "sim", connected: true, com1: { active: 118000, standby: 121500 } },
  { type: "eclairage", retro: 70, ecran: 40, ecranSuitRetro: true },
];
// One panel, the baseline; with another port, so that a page showing the first can tell.
export const UN = liste([panneau("A")]);
export const UN_AUTRE = liste([panneau("B")]);
// The most panels the page shows, then far more, then a few whose names are a million characters.
export const BORNE = liste(Array.from({ length: 256 }, (_, i) => panneau(i)));
export const CENT_MILLE = liste(Array.from({ length: 100000 }, (_, i) => panneau(i)));
export const MEGA = liste(Array.from({ length: 8 }, (_, i) => panneau(i, `${"N".repeat(1e6)}${i}`)));

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const trames = { UN, UN_AUTRE, BORNE, CENT_MILLE, MEGA };
  const scenes = { etat: [...ETAT, UN], ...Object.fromEntries(Object.entries(trames).map(([n, t]) => [n, [t]])) };
  writeFileSync(process.argv[2], JSON.stringify(scenes));
}
