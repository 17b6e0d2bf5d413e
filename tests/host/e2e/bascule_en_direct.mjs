// One theme switch in the real host followed as it came, frame by frame (phase-bascule.js):
//   node bascule_en_direct.mjs <tolerance> <zone> <before.ppm> <after.ppm> <times> <frame.ppm>...
// <zone>, "x,y,width,height", is held to the range between the ends as the band is; <times>
// holds the capture's lines, one a frame, each "<number> <ms from the first>".
// Prints one line of what the frames show and the same as JSON on a second line, starting with
// "{"; ends with 1 when a frame has the band's sky and the app box more than half the switch
// apart, or a pixel of the band or the zone beyond the tolerance. A frame with a pixel beyond
// it by 60 levels or more is counted apart as well: some layer was not drawn at all.
import { readFileSync } from "node:fs";
import { basename } from "node:path";
import { phaseBascule } from "../../ui-e2e/phase-bascule.js";
import { picture } from "./ppm.mjs";

const [toleranceTexte, zoneTexte, avantFichier, apresFichier, tempsFichier, ...images] = process.argv.slice(2);
const tolerance = Number(toleranceTexte);
const zone = /^\d+,\d+,\d+,\d+$/.test(zoneTexte ?? "") ? zoneTexte.split(",").map(Number) : null;
if (!Number.isInteger(tolerance) || !zone || !tempsFichier || images.length === 0) {
  console.error("usage: node bascule_en_direct.mjs <tolerance> <x,y,width,height> <before.ppm> <after.ppm> <times> <frame.ppm>...");
  process.exit(2);
}
const avant = picture(avantFichier);
const apres = picture(apresFichier);
if (avant.width !== 460 || avant.height !== 640 || apres.data.length !== avant.data.length) {
  console.error(`${avantFichier}, ${apresFichier}: not two pictures of the 460 x 640 window`);
  process.exit(2);
}
const temps = readFileSync(tempsFichier, "utf8")
  .split("\n")
  .filter(Boolean)
  .map((l) => Number(l.split(" ")[1]));
const bilan = {
  images: images.length,
  ecartMs: 0,
  ecartsLongs: 0,
  aMiChemin: 0,
  separe: 0,
  aparte: 0,
  avecHors: 0,
  sansCouche: 0,
  pire: { ecart: 0 },
};
for (const [i, fichier] of images.entries()) {
  if (i > 0) bilan.ecartMs = Math.max(bilan.ecartMs, temps[i] - temps[i - 1]);
  if (i > 0 && temps[i] - temps[i - 1] > 20) bilan.ecartsLongs++;
  const image = picture(fichier);
  if (image.data.length !== avant.data.length) {
    console.error(`${fichier}: not a picture of the 460 x 640 window`);
    process.exit(2);
  }
  const { ciel, app, hors, pire } = phaseBascule({
    avant: avant.data,
    apres: apres.data,
    image: image.data,
    largeur: 460,
    pas: 3,
    tolerance,
    zones: [zone],
  });
  const milieu = (v) => v !== null && v > 0.02 && v < 0.98;
  if (milieu(ciel) || milieu(app)) bilan.aMiChemin++;
  const separe = ciel === null || app === null ? 0 : Math.abs(ciel - app);
  if (separe > bilan.separe) bilan.separe = Math.round(separe * 100) / 100;
  if (separe > 0.5) bilan.aparte++;
  if (hors) bilan.avecHors++;
  if (pire.ecart >= 60) bilan.sansCouche++;
  if (hors && !bilan.premiereHors) bilan.premiereHors = `${basename(fichier)}: ${hors} pixels, sky at ${ciel?.toFixed(2)}, app box at ${app?.toFixed(2)}`;
  if (pire.ecart > bilan.pire.ecart) bilan.pire = { ...pire, image: basename(fichier) };
}
console.log(
  `${images.length} frames at most ${bilan.ecartMs} ms apart (${bilan.ecartsLongs} over 20 ms), ${bilan.aMiChemin} ` +
    `on the way; band's sky and app box ` +
    `at most ${bilan.separe} of the switch apart, ${bilan.aparte} frames over half; largest excursion in the band ` +
    `${bilan.pire.ecart} levels${bilan.pire.ecart ? ` (${bilan.pire.x},${bilan.pire.y} in ${bilan.pire.image})` : ""}, ` +
    `${bilan.avecHors} frames with pixels beyond ${tolerance}${bilan.premiereHors ? ` (first ${bilan.premiereHors})` : ""}, ` +
    `${bilan.sansCouche} beyond it by 60 levels or more`,
);
console.log(JSON.stringify(bilan));
process.exit(bilan.aparte || bilan.avecHors ? 1 : 0);
