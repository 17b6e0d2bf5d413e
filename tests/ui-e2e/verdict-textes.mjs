// What the measure of mise-en-page.js must show with a scene of textes-longs.json on screen:
// no text out of its box, and each tab one line, 26 px high, titled with its panel's whole
// name. Used by the browser run, and by the host's run on its own:
//   node verdict-textes.mjs <scene> <measure as JSON>
// prints each fault and ends with 1 when there is one.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const ICI = dirname(fileURLToPath(import.meta.url));
export const SCENES = JSON.parse(readFileSync(join(ICI, "textes-longs.json"), "utf8"));
const HAUTEUR_ONGLET = 26;

export const panneaux = (scene) => SCENES[scene].find((m) => m.type === "panels").panels;
const nomPanneau = (p) => p.name ?? `Panneau ${p.type != null ? String(p.type).toUpperCase() : "?"}`;
export const noms = (scene) => panneaux(scene).map(nomPanneau);

/** The faults of one measure, as sentences; none when the layout holds. */
export function defauts(scene, mesure) {
  const attendus = noms(scene);
  const liste = [...mesure.defauts];
  if (mesure.onglets.length !== attendus.length) liste.push(`${mesure.onglets.length} tabs for ${attendus.length}`);
  mesure.onglets.forEach((onglet, i) => {
    if (onglet.titre !== attendus[i]) liste.push(`tab ${i + 1} is titled "${onglet.titre}", not "${attendus[i]}"`);
    if (onglet.lignes !== 1) liste.push(`tab ${i + 1} takes ${onglet.lignes} lines`);
    if (Math.abs(onglet.hauteur - HAUTEUR_ONGLET) >= 0.5) liste.push(`tab ${i + 1} is ${onglet.hauteur} high`);
  });
  return liste;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [scene, texte] = process.argv.slice(2);
  const liste = SCENES[scene] ? defauts(scene, JSON.parse(texte)) : [`no scene "${scene}"`];
  for (const d of liste) console.log(d);
  process.exit(liste.length === 0 ? 0 : 1);
}
