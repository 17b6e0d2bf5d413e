// The page's fades in Chromium, frame by frame, against the real stand-in engine, one part a run:
//   node fondus.mjs <engine executable> <dist folder> <ui folder> <artifacts folder> <part> [<switches>]
// The parts:
//   volet, volet-auto   the theme switched both ways with the settings sheet open, from the sheet
//                       and following the system's colour scheme, over the whole window;
//   vue, bande          following the system, the sheet closed: in the app box with its slider,
//                       and in the replica's band;
//   direct              <switches> switches (10 by default) as they come, nothing held;
//   secours             both ways over the band that stands in for a replica that cannot be drawn;
//   panneau-jour, panneau-nuit   the engine pulls its simulated panel out and plugs it in again,
//                       by day and at night, and at night then ends: the panel into its ghost and
//                       back, and out of sight.
// A held fade is stepped every 50 ms through the page's own transitions; at every step fixed
// points must stay within the range between the fade's two ends, give or take a few levels (the
// window's points for the theme, the panel's for its ghost), and move there by steps, not at
// once. Prints the largest excursion and the largest step of each fade; the frames stay in the
// artifacts.
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { lancerMoteur, verifierPortLibre } from "./moteur.mjs";
import { lancerChromium, lireArguments } from "./navigateur.mjs";
import { phaseBascule } from "./phase-bascule.js";
import { servir } from "./serveur-statique.mjs";

const { engine: executable, dist, ui, artifacts } = lireArguments("fondus.mjs", ["engine", "dist", "ui", "artifacts"]);
const [partie, basculesTexte = "10"] = process.argv.slice(6);
if (!partie) {
  console.error("usage: node fondus.mjs <engine> <dist> <ui> <artifacts> <part> [<switches>]");
  process.exit(2);
}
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
const dossier = join(artifacts, "fondus", partie ?? "");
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
 * Switches of the theme as they come, nothing held, alternately to night and to day, each
 * triggered by the system's colour scheme: every frame Chromium's compositor hands the
 * screencast from just before the switch until the theme's own transition has run out, checked
 * against the pictures at rest before and after it (phase-bascule.js). The replica's band and
 * the app box below it must go through the switch together, never more than half of it apart,
 * and no pixel of the band or of the zones given may stray out of the range between the two ends
 * beyond the panel's allowance: a layer of the band left undrawn for a frame does. At least half
 * the switches must be caught on their way. The frames of a switch that fails stay in the
 * artifacts.
 */
async function fonduEnDirect(nom, nombre, zones) {
  const cdp = await contexte.newCDPSession(page);
  const recues = [];
  cdp.on("Page.screencastFrame", ({ data, metadata, sessionId }) => {
    recues.push({ png: Buffer.from(data, "base64"), t: metadata.timestamp });
    cdp.send("Page.screencastFrameAck", { sessionId }).catch(() => {});
  });
  await lecteur.evaluate(`window.phaseBascule = ${phaseBascule.toString()}`);
  const sous = join(dossier, nom);
  mkdirSync(sous);
  const bilans = [];
  try {
    await page.waitForFunction(() => document.getAnimations().length === 0, null, { timeout: 30000 });
    let avant = await page.screenshot({ clip: FENETRE });
    for (let i = 1; i <= nombre; i++) {
      const nuit = i % 2 === 1;
      recues.length = 0;
      await cdp.send("Page.startScreencast", { format: "png", everyNthFrame: 1 });
      await systeme(nuit ? "dark" : "light")();
      await page.waitForFunction(
        (v) =>
          document.documentElement.dataset.theme === v &&
          !document.getAnimations().some((a) => a.transitionProperty === "--nuit"),
        nuit ? "nuit" : "jour",
        { timeout: 30000 },
      );
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      await cdp.send("Page.stopScreencast");
      await page.waitForFunction(() => document.getAnimations().length === 0, null, { timeout: 30000 });
      const apres = await page.screenshot({ clip: FENETRE });
      const images = recues.map((r) => r.png);
      const bilan = await lecteur.evaluate(
        async ([avant, apres, images, tolerance, zones]) => {
          const [a, b] = [(await window.pixelsDe(avant)).data, (await window.pixelsDe(apres)).data];
          const bilan = { images: images.length, aMiChemin: 0, separe: 0, aparte: 0, avecHors: 0, sansCouche: 0, pire: { ecart: 0 } };
          for (const [n, b64] of images.entries()) {
            const { data, width } = await window.pixelsDe(b64);
            if (data.length !== a.length) throw new Error(`frame ${n}: not a picture of the window`);
            const m = window.phaseBascule({ avant: a, apres: b, image: data, largeur: width, pas: 4, tolerance, zones });
            const enRoute = (v) => v !== null && v > 0.02 && v < 0.98;
            if (enRoute(m.ciel) || enRoute(m.app)) bilan.aMiChemin++;
            const separe = m.ciel === null || m.app === null ? 0 : Math.abs(m.ciel - m.app);
            bilan.separe = Math.max(bilan.separe, Math.round(separe * 100) / 100);
            if (separe > 0.5) bilan.aparte++;
            if (m.hors) bilan.avecHors++;
            if (m.pire.ecart >= 60) bilan.sansCouche++;
            if (m.pire.ecart > bilan.pire.ecart) bilan.pire = { ...m.pire, image: n };
          }
          return bilan;
        },
        [
          avant.toString("base64"),
          apres.toString("base64"),
          images.map((png) => png.toString("base64")),
          PANNEAU.tolerance,
          zones.map(({ x, y, width, height }) => [x, y, width, height]),
        ],
      );
      bilan.ecartMs = 0;
      for (let k = 1; k < recues.length; k++) {
        bilan.ecartMs = Math.max(bilan.ecartMs, Math.round((recues[k].t - recues[k - 1].t) * 1000));
      }
      const bien = !bilan.aparte && !bilan.avecHors;
      if (!bien) {
        writeFileSync(join(sous, `${i}-avant.png`), avant);
        writeFileSync(join(sous, `${i}-apres.png`), apres);
        for (const [k, { png, t }] of recues.entries()) {
          const ms = String(Math.round((t - recues[0].t) * 1000)).padStart(4, "0");
          writeFileSync(join(sous, `${i}-image-${ms}ms-${k}.png`), png);
        }
      }
      console.log(
        `${bien ? "ok  " : "FAIL"} ${nom}, switch ${i} (to ${nuit ? "night" : "day"}): ${bilan.images} frames at most ` +
          `${bilan.ecartMs} ms apart, ${bilan.aMiChemin} on the way; band's sky and app box at most ${bilan.separe} of ` +
          `the switch apart, ${bilan.aparte} frames over half; largest excursion in the band ${bilan.pire.ecart} levels` +
          (bilan.pire.ecart ? ` (frame ${bilan.pire.image}, ${bilan.pire.x},${bilan.pire.y})` : "") +
          `, ${bilan.avecHors} frames with pixels beyond ${PANNEAU.tolerance}, ${bilan.sansCouche} by 60 levels or more`,
      );
      bilans.push(bilan);
      avant = apres;
    }
  } finally {
    await cdp.detach().catch(() => {});
  }
  const somme = (f) => bilans.reduce((s, b) => s + f(b), 0);
  const plus = (f) => Math.max(0, ...bilans.map(f));
  // At least half the switches caught on their way, or the check saw too little: a switch may
  // show none of its way when the page's thread is held as long as the fade lasts.
  const vues = somme((b) => (b.aMiChemin ? 1 : 0));
  const mauvais = somme((b) => (b.aparte || b.avecHors ? 1 : 0)) || 2 * vues < bilans.length;
  if (mauvais) echecs++;
  console.log(
    `${mauvais ? "FAIL" : "ok  "} ${nom}: ${bilans.length} switches, ${somme((b) => b.images)} frames at most ` +
      `${plus((b) => b.ecartMs)} ms apart, ${vues} caught on the way; band and app box ` +
      `at most ${plus((b) => b.separe)} of a switch apart, ${somme((b) => b.aparte)} frames over half; ` +
      `${somme((b) => b.avecHors)} frames with a pixel out of range, ${somme((b) => b.sansCouche)} of them by 60 ` +
      `levels or more, as when a layer is not drawn (largest excursion ${plus((b) => b.pire.ecart)} levels)`,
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

// Away from the panel, so that no tooltip shows.
const pointeurAuRepos = () => page.mouse.move(5, 630);
const ouvrirReglages = async () => {
  await page.locator('.ctrl-fenetre button[aria-label="Réglages"]').click();
  await page.waitForFunction(() => document.querySelector("section.volet.ouvert")?.ariaLabel === "Réglages");
};
// The view's points, and every pixel of the backlight slider, whose thumb and track are drawn
// apart from the page's transitions.
const avecCurseur = async (zone) => ({ ...zone, pixels: [await zoneDe("#curseur-rapide", "slider", 24)] });
const panneau = async (nom, schema) => {
  await page.emulateMedia({ colorScheme: schema });
  await page.waitForFunction((n) => document.documentElement.dataset.theme === n, schema === "dark" ? "nuit" : "jour");
  await fondu(`${nom}-vers-fantome`, () => moteur.signaler("SIGUSR1"), photo("photo fantome"), PANNEAU);
  await fondu(`${nom}-depuis-fantome`, () => moteur.signaler("SIGUSR2"), photo("photo"), PANNEAU);
};

const PARTIES = {
  async volet() {
    await ouvrirReglages();
    await choisir("Clair")();
    await fondu("volet-clair-vers-sombre", choisir("Sombre"), theme("nuit"), VOLET);
    await fondu("volet-sombre-vers-clair", choisir("Clair"), theme("jour"), VOLET);
  },
  async "volet-auto"() {
    await ouvrirReglages();
    await choisir("Auto")();
    await fondu("volet-auto-vers-nuit", systeme("dark"), theme("nuit"), VOLET);
    await fondu("volet-auto-vers-jour", systeme("light"), theme("jour"), VOLET);
  },
  async vue() {
    await pointeurAuRepos();
    await fondu("vue-auto-vers-nuit", systeme("dark"), theme("nuit"), await avecCurseur(VUE));
    await fondu("vue-auto-vers-jour", systeme("light"), theme("jour"), await avecCurseur(VUE));
  },
  async bande() {
    await pointeurAuRepos();
    await fondu("bande-auto-vers-nuit", systeme("dark"), theme("nuit"), BANDE);
    await fondu("bande-auto-vers-jour", systeme("light"), theme("jour"), BANDE);
  },
  async direct() {
    const nombre = Number(basculesTexte);
    if (!Number.isInteger(nombre) || nombre < 1) throw new Error(`not a number of switches: ${basculesTexte}`);
    await pointeurAuRepos();
    // The band, and every pixel of the slider, within the panel's fades' allowance.
    await fonduEnDirect("direct-auto", nombre, [await zoneDe("#curseur-rapide", "slider", 24)]);
  },
  // The band that stands in for a replica that cannot be drawn follows the theme: a mix both
  // ways, and at night the app box's own colour, with no edge against the body below it.
  async secours() {
    await page.evaluate(() => (window.__toileRefusee = true));
    await page.locator(".btn-tfr").click();
    await page.waitForSelector(".vitrine:empty", { timeout: 10000 });
    await pointeurAuRepos();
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
  },
  async "panneau-jour"() {
    await pointeurAuRepos();
    await panneau("clair", "light");
  },
  async "panneau-nuit"() {
    await pointeurAuRepos();
    await panneau("sombre", "dark");
    moteur.signaler("SIGUSR1");
    await titre("Aucun panneau branché.");
    await fondu("sombre-fantome-vers-cache", () => moteur.tuer(), photo("photo absent"), PANNEAU);
  },
};

try {
  if (!Object.hasOwn(PARTIES, partie ?? "")) throw new Error(`no part ${partie}: one of ${Object.keys(PARTIES).join(", ")}`);
  moteur = await lancerMoteur(executable, { simulateur: 0, panneau: 0, actions: 0 });
  await page.goto(serveur.url);
  await titre("Tout fonctionne.");
  await PARTIES[partie]();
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
