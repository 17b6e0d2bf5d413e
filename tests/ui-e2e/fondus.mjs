// The replica's fades in Chromium, frame by frame, against the real stand-in engine:
//   node fondus.mjs <engine executable> <dist folder> <ui folder> <artifacts folder>
// The engine pulls its simulated panel out and plugs it in again, by day and at night, then
// ends: five fades of the panel (into its ghost and back, twice, and out of sight). Each fade
// is held still and stepped every 50 ms through the page's own transitions; at every step the
// panel's fixed points must stay within the range between the fade's two ends, give or take
// 24 levels. Prints the largest excursion of each fade; the frames stay in the artifacts.
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { lancerMoteur, verifierPortLibre } from "./moteur.mjs";
import { lancerChromium, lireArguments } from "./navigateur.mjs";
import { servir } from "./serveur-statique.mjs";

const { engine: executable, dist, ui, artifacts } = lireArguments("fondus.mjs", ["engine", "dist", "ui", "artifacts"]);
const ICI = dirname(fileURLToPath(import.meta.url));
const POINTS = readFileSync(join(ICI, "..", "fixtures", "points_panneau.txt"), "utf8")
  .split("\n")
  .filter((l) => /^\d/.test(l))
  .map((l) => l.split(" ").slice(0, 2).map(Number));
const TOLERANCE = 24;
const PAS_MS = 50;
const BANDE = { x: 0, y: 0, width: 460, height: 340 };

await verifierPortLibre();
const dossier = join(artifacts, "fondus");
rmSync(dossier, { recursive: true, force: true });
mkdirSync(dossier, { recursive: true });
const serveur = await servir({ dist, sources: join(ui, "src") });
const chromium = await lancerChromium(ui);
const { contexte, page } = chromium;
let moteur = null;
let echecs = 0;

// A blank page of the same browser reads the screenshots' pixels back.
const lecteur = await contexte.newPage();
const couleurs = (png) =>
  lecteur.evaluate(
    async ([b64, points]) => {
      const image = new Image();
      image.src = `data:image/png;base64,${b64}`;
      await image.decode();
      const toile = new OffscreenCanvas(image.width, image.height);
      const ctx = toile.getContext("2d", { willReadFrequently: true });
      ctx.drawImage(image, 0, 0);
      return points.map(([x, y]) => [...ctx.getImageData(x, y, 1, 1).data.slice(0, 3)]);
    },
    [png.toString("base64"), POINTS],
  );

const titre = (texte) =>
  page.waitForFunction((t) => document.querySelector("output.titre h1")?.textContent === t, texte, {
    timeout: 10000,
  });

/**
 * One fade: the picture before, the trigger, then the page's transitions held and stepped
 * every 50 ms from their start to past their end, then the picture once they have run out.
 */
async function fondu(nom, declencher, classeAttendue) {
  await page.waitForTimeout(1500);
  const debut = await page.screenshot({ clip: BANDE });
  await page.evaluate(() => {
    window.__transitions = new Promise((resolve) => {
      const photo = document.querySelector(".photo");
      const classe = photo.className;
      new MutationObserver((_, o) => {
        if (photo.className === classe) return;
        o.disconnect();
        // Once styles have been worked out, the fade's transitions exist: hold them all.
        requestAnimationFrame(() => {
          const toutes = document.getAnimations();
          for (const a of toutes) a.pause();
          window.__tenues = toutes;
          resolve(toutes.length);
        });
      }).observe(photo, { attributes: true, attributeFilter: ["class"] });
    });
  });
  declencher();
  const tenues = await page.evaluate(() => window.__transitions);
  const classe = await page.locator(".photo").getAttribute("class");
  if (classe !== classeAttendue) throw new Error(`${nom}: the photo box is "${classe}", not "${classeAttendue}"`);
  const images = [];
  for (let t = 0; t <= 1200; t += PAS_MS) {
    await page.evaluate(async (t) => {
      for (const a of window.__tenues) a.currentTime = t;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    }, t);
    images.push(await page.screenshot({ clip: BANDE }));
  }
  await page.evaluate(() => window.__tenues.forEach((a) => a.finish()));
  await page.waitForTimeout(300);
  const fin = await page.screenshot({ clip: BANDE });

  const sous = join(dossier, nom);
  mkdirSync(sous);
  writeFileSync(join(sous, "debut.png"), debut);
  writeFileSync(join(sous, "fin.png"), fin);
  images.forEach((png, i) => writeFileSync(join(sous, `image-${String(i * PAS_MS).padStart(4, "0")}ms.png`), png));

  const [a, b] = [await couleurs(debut), await couleurs(fin)];
  let pire = { ecart: 0 };
  for (const [i, png] of images.entries()) {
    for (const [p, c] of (await couleurs(png)).entries()) {
      for (let k = 0; k < 3; k++) {
        const [bas, haut] = [Math.min(a[p][k], b[p][k]), Math.max(a[p][k], b[p][k])];
        const ecart = Math.max(bas - c[k], c[k] - haut, 0);
        if (ecart > pire.ecart) pire = { ecart, ms: i * PAS_MS, point: POINTS[p].join(",") };
      }
    }
  }
  const bien = pire.ecart <= TOLERANCE;
  if (!bien) echecs++;
  console.log(
    `${bien ? "ok  " : "FAIL"} ${nom}: ${tenues} transitions held, ${images.length} frames, largest excursion ` +
      `${pire.ecart} levels${pire.ecart ? ` (at ${pire.ms} ms, point ${pire.point})` : ""}`,
  );
}

try {
  moteur = await lancerMoteur(executable, { simulateur: 0, panneau: 0, actions: 0 });
  await page.goto(serveur.url);
  await titre("Tout fonctionne.");
  await page.mouse.move(5, 630); // the pointer away from the panel, so no tooltip shows
  for (const [theme, schema] of [
    ["clair", "light"],
    ["sombre", "dark"],
  ]) {
    await page.emulateMedia({ colorScheme: schema });
    await page.waitForFunction((n) => document.documentElement.dataset.theme === n, schema === "dark" ? "nuit" : "jour");
    await fondu(`${theme}-vers-fantome`, () => moteur.signaler("SIGUSR1"), "photo fantome");
    await fondu(`${theme}-depuis-fantome`, () => moteur.signaler("SIGUSR2"), "photo");
  }
  moteur.signaler("SIGUSR1");
  await titre("Aucun panneau branché.");
  await fondu("sombre-fantome-vers-cache", () => moteur.tuer(), "photo absent");
} catch (erreur) {
  echecs++;
  console.log(`FAIL ${erreur?.stack ?? erreur}`);
} finally {
  await moteur?.arreter();
  await chromium.fermer();
  await serveur.fermer();
}
console.log(`frames in ${dossier}`);
process.exit(echecs === 0 ? 0 : 1);
