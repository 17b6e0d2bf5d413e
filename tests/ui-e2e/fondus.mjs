// The page's fades in Chromium, frame by frame, against the real stand-in engine:
//   node fondus.mjs <engine executable> <dist folder> <ui folder> <artifacts folder>
// First the theme, switched from the settings sheet both ways with the sheet open, then
// following the system's colour scheme with the sheet open and closed, in the app box with its
// slider and in the replica's band; then six switches as they come, and both ways over the
// band that stands in for a replica that cannot be drawn. Then the engine pulls its simulated
// panel out and plugs it in again, by day and at night, then ends: five fades of the panel
// (into its ghost and back, twice, and out of sight). Each fade is held still and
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
const BANDE = { ...PANNEAU, pixels: [{ nom: "bande", x: 0, y: 44, width: 460, height: 296, tolerance: 24 }] };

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

// The largest excursion of any pixel of the frames within the rectangle given (in the
// pictures' pixels) beyond the two ends, and how many pixels of the worst frame stray beyond
// its tolerance.
const ecartPixels = (debut, fin, images, { x, y, width: l, height: h, tolerance }) =>
  lecteur.evaluate(
    async ([debut, fin, images, [x, y, l, h], tolerance]) => {
      const pixels = window.pixelsDe;
      const [a, b] = [(await pixels(debut)).data, (await pixels(fin)).data];
      let pire = { ecart: 0 };
      let plus = { nombre: 0 };
      for (const [n, b64] of images.entries()) {
        const { data: v, width } = await pixels(b64);
        if (v.length !== a.length || a.length !== b.length) throw new Error(`frame ${n}: pictures of different sizes`);
        let nombre = 0;
        for (let ligne = y; ligne < y + h; ligne++) {
          for (let p = (ligne * width + x) * 4; p < (ligne * width + x + l) * 4; p += 4) {
            let ecart = 0;
            for (let c = p; c < p + 3; c++) ecart = Math.max(ecart, Math.min(a[c], b[c]) - v[c], v[c] - Math.max(a[c], b[c]));
            if (ecart > tolerance) nombre++;
            if (ecart > pire.ecart) pire = { ecart, image: n, point: `${(p / 4) % width},${ligne}` };
          }
        }
        if (nombre > plus.nombre) plus = { nombre, image: n };
      }
      return { pire, plus };
    },
    [debut.toString("base64"), fin.toString("base64"), images.map((png) => png.toString("base64")), [x, y, l, h], tolerance],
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
async function fondu(nom, declencher, { selecteur, attribut, attendu }, { cadre, points, tolerance, pixels = [] }) {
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
  const zones = [];
  for (const zone of pixels) zones.push([zone, await ecartPixels(debut, fin, images, zone)]);
  const bien = pire.ecart <= tolerance && saut.part <= 1 / 3 && zones.every(([, z]) => !z.plus.nombre);
  if (!bien) echecs++;
  console.log(
    `${bien ? "ok  " : "FAIL"} ${nom}: ${tenues} transitions held, ${images.length} frames, largest excursion ` +
      `${pire.ecart} levels${pire.ecart ? ` (at ${pire.ms} ms, point ${pire.point})` : ""}, largest step ` +
      `${Math.round(saut.part * 100)} % of a change${saut.part ? ` (at ${saut.ms} ms, point ${saut.point})` : ""}` +
      zones
        .map(([zone, { pire, plus }]) => `; ${zone.nom}, ${ecarts(pire, plus, zone.tolerance, (n) => `at ${n * PAS_MS} ms`)}`)
        .join(""),
  );
}

/**
 * Switches of the theme as they come, frame by frame: for each, the picture at rest before,
 * every frame Chromium's compositor hands the screencast until the page's transitions have run
 * out, then the picture at rest after. Every pixel of each zone of each frame must stay within
 * the range between the two ends, give or take the zone's tolerance. Nothing is held: opacities
 * the compositor runs and styles the page runs must be in step for a frame to be a mix.
 */
async function fonduEnDirect(nom, bascules, zones) {
  const cdp = await contexte.newCDPSession(page);
  const recues = [];
  cdp.on("Page.screencastFrame", ({ data, metadata, sessionId }) => {
    recues.push({ png: Buffer.from(data, "base64"), t: metadata.timestamp });
    cdp.send("Page.screencastFrameAck", { sessionId }).catch(() => {});
  });
  const pires = zones.map(() => ({ pire: { ecart: 0 }, plus: { nombre: 0 }, images: 0 }));
  const sous = join(dossier, nom);
  mkdirSync(sous);
  try {
    for (const [i, [declencher, { selecteur, attribut, attendu }]] of bascules.entries()) {
      await page.waitForFunction(() => document.getAnimations().length === 0, null, { timeout: 30000 });
      const debut = await page.screenshot({ clip: FENETRE });
      recues.length = 0;
      await cdp.send("Page.startScreencast", { format: "png", everyNthFrame: 1 });
      await declencher();
      await page.waitForFunction(
        ([s, a, v]) => document.querySelector(s)?.getAttribute(a) === v && document.getAnimations().length === 0,
        [selecteur, attribut, attendu],
        { timeout: 30000 },
      );
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      await cdp.send("Page.stopScreencast");
      const fin = await page.screenshot({ clip: FENETRE });
      const images = recues.map((r) => r.png);
      if (images.length < 3) throw new Error(`${nom}: switch ${i + 1} gave ${images.length} frames, too few to follow`);
      writeFileSync(join(sous, `${i + 1}-debut.png`), debut);
      writeFileSync(join(sous, `${i + 1}-fin.png`), fin);
      // Each frame by the switch's number and its time from the first frame.
      const quand = (k) => ({ bascule: i + 1, ms: Math.round((recues[k ?? 0].t - recues[0].t) * 1000) });
      for (const [k, { png }] of recues.entries()) {
        writeFileSync(join(sous, `${i + 1}-image-${String(quand(k).ms).padStart(4, "0")}ms-${k}.png`), png);
      }
      for (const [z, zone] of zones.entries()) {
        const { pire, plus } = await ecartPixels(debut, fin, images, zone);
        if (pire.ecart > pires[z].pire.ecart) pires[z].pire = { ...pire, image: quand(pire.image) };
        if (plus.nombre > pires[z].plus.nombre) pires[z].plus = { ...plus, image: quand(plus.image) };
        pires[z].images += images.length;
      }
    }
  } finally {
    await cdp.detach().catch(() => {});
  }
  const bien = pires.every((z) => !z.plus.nombre);
  if (!bien) echecs++;
  console.log(
    `${bien ? "ok  " : "FAIL"} ${nom}: ${bascules.length} switches as they come` +
      zones
        .map(
          (zone, z) =>
            `; ${zone.nom}, ${pires[z].images} frames, ` +
            ecarts(pires[z].pire, pires[z].plus, zone.tolerance, (q) => `switch ${q.bascule} at ${q.ms} ms`),
        )
        .join(""),
  );
}

/** How far the worst pixel strayed, and where, and how many strayed beyond the tolerance. */
const ecarts = (pire, plus, tolerance, quand) =>
  `every pixel: largest excursion ${pire.ecart} levels` +
  (pire.ecart ? ` (${quand(pire.image)}, ${pire.point})` : "") +
  `, ${plus.nombre} pixels beyond ${tolerance}` +
  (plus.nombre ? ` ${quand(plus.image)}` : "");

// The zone of the page's element given, in CSS pixels, whole pixels around it.
async function zoneDe(selecteur, nom, tolerance) {
  const r = await page.locator(selecteur).boundingBox();
  const [x, y] = [Math.floor(r.x), Math.floor(r.y)];
  return { nom, x, y, width: Math.ceil(r.x + r.width) - x, height: Math.ceil(r.y + r.height) - y, tolerance };
}

// The largest difference, channel by channel, between any pixel of the zone and one point.
const ecartAuPoint = (png, { x, y, width: l, height: h }, [px, py]) =>
  lecteur.evaluate(
    async ([b64, [x, y, l, h], [px, py]]) => {
      const { data, width } = await window.pixelsDe(b64);
      const ref = (py * width + px) * 4;
      let ecart = 0;
      for (let ligne = y; ligne < y + h; ligne++)
        for (let p = (ligne * width + x) * 4; p < (ligne * width + x + l) * 4; p += 4)
          for (let c = 0; c < 3; c++) ecart = Math.max(ecart, Math.abs(data[p + c] - data[ref + c]));
      return ecart;
    },
    [png.toString("base64"), [x, y, l, h], [px, py]],
  );

const photo = (attendu) => ({ selecteur: ".photo", attribut: "class", attendu });
const theme = (attendu) => ({ selecteur: "html", attribut: "data-theme", attendu });
const reglages = page.locator('section.volet[aria-label="Réglages"]');
const choisir = (libelle) => () => reglages.locator(".seg [role=radio]", { hasText: libelle }).click();
const systeme = (colorScheme) => () => page.emulateMedia({ colorScheme });

// A canvas that refuses to be drawn while the page's flag is up: the replica's drawing fails,
// and the band that stands in for it shows until the next engine state after the flag is down.
await page.addInitScript(() => {
  const contexte = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (...args) {
    if (window.__toileRefusee) throw new Error("canvas refused for the run");
    return contexte.apply(this, args);
  };
});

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
  // The view's points, and every pixel of the backlight slider, whose thumb and track are
  // drawn apart from the page's transitions.
  const curseur = await zoneDe("#curseur-rapide", "slider", 24);
  await fondu("vue-auto-vers-nuit", systeme("dark"), theme("nuit"), { ...VUE, pixels: [curseur] });
  await fondu("vue-auto-vers-jour", systeme("light"), theme("jour"), { ...VUE, pixels: [curseur] });
  await fondu("bande-auto-vers-nuit", systeme("dark"), theme("nuit"), BANDE);
  await fondu("bande-auto-vers-jour", systeme("light"), theme("jour"), BANDE);
  // Three switches each way as they come: the glow under the panel, where the photographs
  // leave it (from row 256 to the foot of the box it is drawn in), and the slider.
  const lueur = { nom: "glow", x: 0, y: 256, width: 460, height: 54, tolerance: 24 };
  await fonduEnDirect(
    "direct-auto",
    [1, 2, 3].flatMap(() => [
      [systeme("dark"), theme("nuit")],
      [systeme("light"), theme("jour")],
    ]),
    [lueur, curseur],
  );

  // The band that stands in for a replica that cannot be drawn follows the theme: a mix both
  // ways, and at night the app box's own colour, with no edge against the body below it.
  await page.evaluate(() => (window.__toileRefusee = true));
  await page.locator(".btn-tfr").click();
  await page.waitForSelector(".vitrine:empty", { timeout: 10000 });
  await page.mouse.move(5, 630);
  const secours = { ...BANDE.pixels[0], nom: "stand-in band", tolerance: 6 };
  const SECOURS = { cadre: FENETRE, points: [], tolerance: 6, pixels: [secours] };
  await fondu("secours-auto-vers-nuit", systeme("dark"), theme("nuit"), SECOURS);
  await page.waitForFunction(() => document.getAnimations().length === 0, null, { timeout: 30000 });
  const nuit = await page.screenshot({ clip: FENETRE });
  const ecart = await ecartAuPoint(nuit, secours, [440, 380]);
  if (ecart > 2) echecs++;
  console.log(
    `${ecart > 2 ? "FAIL" : "ok  "} secours-nuit: the stand-in band differs from the app box below it by ${ecart} levels at most`,
  );
  await fondu("secours-auto-vers-jour", systeme("light"), theme("jour"), SECOURS);
  await page.evaluate(() => (window.__toileRefusee = false));
  await page.locator(".btn-tfr").click();
  await page.waitForSelector(".vitrine .photo", { timeout: 10000 });
  await page.mouse.move(5, 630);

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
