// The page's fades in Chromium, frame by frame, against the real stand-in engine:
//   node fondus.mjs <engine executable> <dist folder> <ui folder> <artifacts folder>
// First the theme, switched from the settings sheet both ways with the sheet open, then
// following the system's colour scheme with the sheet open and closed, in the app box and in
// the replica's band. Then the engine pulls
// its simulated panel out and plugs it in again, by day and at night, then ends: five fades of
// the panel (into its ghost and back, twice, and out of sight). Each fade is held still and
// stepped every 50 ms through the page's own transitions; at every step fixed points must stay
// within the range between the fade's two ends, give or take a few levels (the window's points
// for the theme, the panel's for its ghost), and move there by steps, not at once. Prints the
// largest excursion and the largest step of each fade; the frames stay in the artifacts.
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { lancerMoteur, verifierPortLibre } from "./moteur.mjs";
import { lancerChromium, lireArguments } from "./navigateur.mjs";
import { servir } from "./serveur-statique.mjs";

const { engine: executable, dist, ui, artifacts } = lireArguments("fondus.mjs", ["engine", "dist", "ui", "artifacts"]);
const ICI = dirname(fileURLToPath(import.meta.url));
const points = (fichier, garder = () => true) =>
  readFileSync(join(ICI, "..", "fixtures", fichier), "utf8")
    .split("\n")
    .filter((l) => /^\d/.test(l) && garder(l))
    .map((l) => l.split(" ").slice(0, 2).map(Number));
const PAS_MS = 50;
// The panel's ghost: photos drawn through filters, which the two ends need not bound exactly.
const PANNEAU = { cadre: { x: 0, y: 0, width: 460, height: 340 }, points: points("points_panneau.txt"), tolerance: 24 };
// The theme: flat colours and gradients mixed by opacities, nearly exact. Over the sheet every
// point; over the view, the app box below the replica's band, whose layers fade on their own.
const FENETRE = { x: 0, y: 0, width: 460, height: 640 };
const VOLET = { cadre: FENETRE, points: points("points_fenetre.txt"), tolerance: 6 };
const VUE = { cadre: FENETRE, points: points("points_fenetre.txt", (l) => Number(l.split(" ")[1]) >= 340), tolerance: 6 };
// The replica's band, whose sky and photographs cross-fade by their own layers: the panel's
// points, and every pixel of the band under the title bar (the main view's, 44 px high),
// within the panel's fades' allowance.
const BANDE = { ...PANNEAU, pixels: 44 };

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
await lecteur.evaluate(() => {
  window.pixelsDe = async (b64) => {
    const image = new Image();
    image.src = `data:image/png;base64,${b64}`;
    await image.decode();
    const toile = new OffscreenCanvas(image.width, image.height);
    const ctx = toile.getContext("2d", { willReadFrequently: true });
    ctx.drawImage(image, 0, 0);
    return ctx.getImageData(0, 0, image.width, image.height);
  };
});
const couleurs = (png, points) =>
  lecteur.evaluate(
    async ([b64, points]) => {
      const { data, width } = await window.pixelsDe(b64);
      return points.map(([x, y]) => [...data.slice((y * width + x) * 4, (y * width + x) * 4 + 3)]);
    },
    [png.toString("base64"), points],
  );

// The largest excursion of any pixel of the frames, from the row given down, beyond the two
// ends, and how many pixels of the worst frame stray beyond the tolerance.
const ecartPixels = (debut, fin, images, tolerance, depuis) =>
  lecteur.evaluate(
    async ([debut, fin, images, tolerance, depuis]) => {
      const pixels = window.pixelsDe;
      const [a, b] = [(await pixels(debut)).data, (await pixels(fin)).data];
      let pire = { ecart: 0 };
      let plus = { nombre: 0 };
      for (const [n, b64] of images.entries()) {
        const { data: v, width } = await pixels(b64);
        let nombre = 0;
        for (let p = depuis * width * 4; p < v.length; p += 4) {
          let ecart = 0;
          for (let c = p; c < p + 3; c++) ecart = Math.max(ecart, Math.min(a[c], b[c]) - v[c], v[c] - Math.max(a[c], b[c]));
          if (ecart > tolerance) nombre++;
          if (ecart > pire.ecart) pire = { ecart, image: n, point: `${(p / 4) % width},${Math.floor(p / 4 / width)}` };
        }
        if (nombre > plus.nombre) plus = { nombre, image: n };
      }
      return { pire, plus };
    },
    [debut.toString("base64"), fin.toString("base64"), images.map((png) => png.toString("base64")), tolerance, depuis],
  );

const titre = (texte) =>
  page.waitForFunction((t) => document.querySelector("output.titre h1")?.textContent === t, texte, {
    timeout: 10000,
  });

/**
 * One fade: the picture before, the trigger, then, as soon as the attribute named changes on
 * the element named, the page's transitions held and stepped every 50 ms from their start to
 * past their end, then the picture once they have run out. The attribute must then read as
 * expected.
 */
async function fondu(nom, declencher, { selecteur, attribut, attendu }, { cadre, points, tolerance, pixels }) {
  // The page at rest: the last fade and whatever the step before started have run out.
  await page.waitForFunction(() => document.getAnimations().length === 0, null, { timeout: 30000 });
  const debut = await page.screenshot({ clip: cadre });
  await page.evaluate(
    ([selecteur, attribut]) => {
      window.__transitions = new Promise((resolve) => {
        const cible = document.querySelector(selecteur);
        const avant = cible.getAttribute(attribut);
        new MutationObserver((_, o) => {
          if (cible.getAttribute(attribut) === avant) return;
          o.disconnect();
          // Asking for the page's animations works out its styles, so the fade's transitions
          // exist at once: held here, before any frame, however late the next frame comes.
          const toutes = document.getAnimations();
          for (const a of toutes) a.pause();
          window.__tenues = toutes;
          resolve(toutes.length);
        }).observe(cible, { attributes: true, attributeFilter: [attribut] });
      });
    },
    [selecteur, attribut],
  );
  await declencher();
  const tenues = await page.evaluate(() => window.__transitions);
  const valeur = await page.locator(selecteur).getAttribute(attribut);
  if (valeur !== attendu) throw new Error(`${nom}: ${selecteur} has ${attribut} "${valeur}", not "${attendu}"`);
  const images = [];
  for (let t = 0; t <= 1200; t += PAS_MS) {
    await page.evaluate(async (t) => {
      for (const a of window.__tenues) a.currentTime = t;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    }, t);
    images.push(await page.screenshot({ clip: cadre }));
  }
  await page.evaluate(() => window.__tenues.forEach((a) => a.finish()));
  await page.waitForTimeout(300);
  const fin = await page.screenshot({ clip: cadre });

  const sous = join(dossier, nom);
  mkdirSync(sous);
  writeFileSync(join(sous, "debut.png"), debut);
  writeFileSync(join(sous, "fin.png"), fin);
  images.forEach((png, i) => writeFileSync(join(sous, `image-${String(i * PAS_MS).padStart(4, "0")}ms.png`), png));

  // Within range: no frame outside the two ends. A fade: where a point changes by 40 levels or
  // more, no step from one frame to the next (the first from the picture before, the last to
  // the picture after) carries more than a third of the change.
  const [a, b] = [await couleurs(debut, points), await couleurs(fin, points)];
  const suite = [a];
  for (const png of images) suite.push(await couleurs(png, points));
  suite.push(b);
  let pire = { ecart: 0 };
  let saut = { part: 0 };
  for (const [i, c] of suite.entries()) {
    for (const [p, couleur] of c.entries()) {
      for (let k = 0; k < 3; k++) {
        const [bas, haut] = [Math.min(a[p][k], b[p][k]), Math.max(a[p][k], b[p][k])];
        const ecart = Math.max(bas - couleur[k], couleur[k] - haut, 0);
        const ms = Math.max(0, Math.min(i - 1, images.length - 1)) * PAS_MS;
        if (ecart > pire.ecart) pire = { ecart, ms, point: points[p].join(",") };
        if (i > 0 && haut - bas >= 40) {
          const part = Math.abs(couleur[k] - suite[i - 1][p][k]) / (haut - bas);
          if (part > saut.part) saut = { part, ms, point: points[p].join(",") };
        }
      }
    }
  }
  const partout = pixels ? await ecartPixels(debut, fin, images, tolerance, pixels) : null;
  const bien = pire.ecart <= tolerance && saut.part <= 1 / 3 && !partout?.plus.nombre;
  if (!bien) echecs++;
  console.log(
    `${bien ? "ok  " : "FAIL"} ${nom}: ${tenues} transitions held, ${images.length} frames, largest excursion ` +
      `${pire.ecart} levels${pire.ecart ? ` (at ${pire.ms} ms, point ${pire.point})` : ""}, largest step ` +
      `${Math.round(saut.part * 100)} % of a change${saut.part ? ` (at ${saut.ms} ms, point ${saut.point})` : ""}` +
      (partout
        ? `; every pixel: largest excursion ${partout.pire.ecart} levels` +
          (partout.pire.ecart ? ` (at ${partout.pire.image * PAS_MS} ms, ${partout.pire.point})` : "") +
          `, ${partout.plus.nombre} pixels beyond ${tolerance}` +
          (partout.plus.nombre ? ` at ${partout.plus.image * PAS_MS} ms` : "")
        : ""),
  );
}

const photo = (attendu) => ({ selecteur: ".photo", attribut: "class", attendu });
const theme = (attendu) => ({ selecteur: "html", attribut: "data-theme", attendu });
const reglages = page.locator('section.volet[aria-label="Réglages"]');
const choisir = (libelle) => () => reglages.locator(".seg [role=radio]", { hasText: libelle }).click();
const systeme = (colorScheme) => () => page.emulateMedia({ colorScheme });

try {
  moteur = await lancerMoteur(executable, { simulateur: 0, panneau: 0, actions: 0 });
  await page.goto(serveur.url);
  await titre("Tout fonctionne.");
  // The theme from the settings sheet, over the whole window, the sheet open; then following
  // the system, with the sheet open and closed.
  await page.locator('.ctrl-fenetre button[aria-label="Réglages"]').click();
  await page.waitForFunction(() => document.querySelector("section.volet.ouvert")?.ariaLabel === "Réglages");
  await choisir("Clair")();
  await fondu("volet-clair-vers-sombre", choisir("Sombre"), theme("nuit"), VOLET);
  await fondu("volet-sombre-vers-clair", choisir("Clair"), theme("jour"), VOLET);
  await choisir("Auto")();
  await fondu("volet-auto-vers-nuit", systeme("dark"), theme("nuit"), VOLET);
  await fondu("volet-auto-vers-jour", systeme("light"), theme("jour"), VOLET);
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => !document.querySelector("section.volet.ouvert"));
  await page.mouse.move(5, 630); // the pointer away from the panel, so no tooltip shows
  await fondu("vue-auto-vers-nuit", systeme("dark"), theme("nuit"), VUE);
  await fondu("vue-auto-vers-jour", systeme("light"), theme("jour"), VUE);
  await fondu("bande-auto-vers-nuit", systeme("dark"), theme("nuit"), BANDE);
  await fondu("bande-auto-vers-jour", systeme("light"), theme("jour"), BANDE);

  for (const [nom, schema] of [
    ["clair", "light"],
    ["sombre", "dark"],
  ]) {
    await page.emulateMedia({ colorScheme: schema });
    await page.waitForFunction((n) => document.documentElement.dataset.theme === n, schema === "dark" ? "nuit" : "jour");
    await fondu(`${nom}-vers-fantome`, () => moteur.signaler("SIGUSR1"), photo("photo fantome"), PANNEAU);
    await fondu(`${nom}-depuis-fantome`, () => moteur.signaler("SIGUSR2"), photo("photo"), PANNEAU);
  }
  moteur.signaler("SIGUSR1");
  await titre("Aucun panneau branché.");
  await fondu("sombre-fantome-vers-cache", () => moteur.tuer(), photo("photo absent"), PANNEAU);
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
