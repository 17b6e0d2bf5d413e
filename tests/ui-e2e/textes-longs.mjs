// The engine's long texts in Chromium, against a scripted engine:
//   node textes-longs.mjs <dist folder> <ui folder> <artifacts folder>
// The engine reports panels whose names, ports and firmware are long, without break points or
// not in ASCII (textes-longs.json). By day and at night, with each tab selected in turn: every
// tab stays one line inside the window with the whole name as its tooltip; "Détails" stays in
// view and opens on a click; the port and the firmware stay inside their box, whole or with
// their text as a tooltip; the journal and the versions stay inside the sheets. Then short
// names, which keep their whole text, and thirty panels, more tabs than the bar shows, one of
// them named right to left; an engine that repeats that list each second leaves the bar where
// the user's wheel put it. Every wait is bounded by a multiple of the run's own pace. Ends with
// "N passed, N failed".
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, rmSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { lancerMoteurScripte } from "./moteur-scripte.mjs";
import { verifierPortLibre } from "./moteur.mjs";
import { lancerChromium, lireArguments } from "./navigateur.mjs";
import { etapes } from "./etapes.mjs";
import { servir } from "./serveur-statique.mjs";
import { SCENES, defauts, noms, panneaux } from "./verdict-textes.mjs";

const { dist, ui, artifacts } = lireArguments("textes-longs.mjs", ["dist", "ui", "artifacts"]);
const ICI = dirname(fileURLToPath(import.meta.url));
const MESURE = readFileSync(join(ICI, "mise-en-page.js"), "utf8");

const { etape, conclure } = etapes({ avant: () => remettre(), lignes: 12 });

await verifierPortLibre();
const dossier = join(artifacts, "textes-longs");
rmSync(dossier, { recursive: true, force: true });
mkdirSync(dossier, { recursive: true });
const moteur = await lancerMoteurScripte();
const serveur = await servir({ dist, sources: join(ui, "src") });
const chromium = await lancerChromium(ui);
const { page } = chromium;
const erreursPage = [];
page.on("pageerror", (e) => erreursPage.push(e));

// The page counts the engine's frames it has been handed, so that a step can wait until a frame
// it had the engine send has reached the page.
await page.addInitScript({ path: join(ICI, "trames-comptees.js") });

// The run's pace: how long the page took to load and show the first scene, 1 s at least. Every
// wait below is bounded by a multiple of it, so that a machine busy enough to slow everything
// gives the page as much more time as it needs, and a page that never answers still ends the
// run.
let allure;
const dans = (fois) => fois * allure;

const mesurer = () => page.evaluate(MESURE);
const photo = (nom) => page.screenshot({ path: join(dossier, `${nom}.png`) });
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

/** The scene on screen: its panels' tabs drawn, fonts loaded, and the pointer out of the way. */
async function jouer(scene, { timeout = dans(10) } = {}) {
  moteur.jouer(SCENES[scene]);
  await page.waitForFunction(
    (n) => JSON.stringify([...document.querySelectorAll(".onglet")].map((o) => o.textContent)) === JSON.stringify(n),
    noms(scene),
    { timeout },
  );
  await page.evaluate(() => document.fonts.ready);
  await page.mouse.move(5, 600);
}

/** The measure of the layout, once it shows no fault for the scene. */
async function mesurerSansDefaut(scene) {
  const mesure = await mesurer();
  assert.deepEqual(defauts(scene, mesure), [], "the layout's faults");
  return mesure;
}

/** Back to the main view at rest, whatever a failed step left open. */
async function remettre() {
  await page.keyboard.press("Escape");
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => !document.querySelector(".volet.ouvert"));
  await page.evaluate(() => document.activeElement?.blur()); // no focus ring in the pictures
  const details = page.locator(".btn-depliant");
  if ((await details.getAttribute("aria-expanded")) === "true") await details.click();
  await page.locator(".contenu").evaluate((c) => (c.scrollTop = 0));
  await page.mouse.move(5, 600);
  await pause(400); // the sheet slides out
}

const lesThemes = [
  ["jour", "light"],
  ["nuit", "dark"],
];

try {
  const debut = performance.now();
  await page.goto(serveur.url);
  await jouer("textes_longs", { timeout: 60000 }); // before any pace is known
  allure = Math.max(1000, performance.now() - debut);
  console.log(`pace: ${Math.round(allure)} ms, the page's load and its first scene`);

  for (const [theme, schema] of lesThemes) {
    await page.emulateMedia({ colorScheme: schema });
    await page.waitForFunction((t) => document.documentElement.dataset.theme === t, theme);
    await pause(800); // the theme's fades run out

    for (let i = 0; i < panneaux("textes_longs").length; i++) {
      const panneau = panneaux("textes_longs")[i];
      await etape(`${theme}, tab ${i + 1} selected: tabs on one line inside the window, titled`, async () => {
        await page.locator(".onglet").nth(i).click();
        await page.waitForFunction((n) => document.querySelectorAll(".onglet")[n]?.ariaSelected === "true", i);
        const mesure = await mesurerSansDefaut("textes_longs");
        if (panneau.name.length > 60) assert.ok(mesure.onglets[i].coupe, "a 67-character name is cut short");
      });

      await etape(`${theme}, tab ${i + 1}: "Détails" in view and opening on a click; port, firmware readable`, async () => {
        const bouton = await page.locator(".btn-depliant").boundingBox();
        assert.ok(
          bouton.x >= 0 && bouton.x + bouton.width <= 460 && bouton.y >= 0 && bouton.y + bouton.height <= 640,
          `"Détails" at ${JSON.stringify(bouton)}`,
        );
        // A person's click where the button stands, not a script's scroll to it.
        await page.mouse.click(bouton.x + bouton.width / 2, bouton.y + bouton.height / 2);
        await page.locator("#details").waitFor({ timeout: dans(10) });
        await page.mouse.move(5, 600);
        await page.locator(".contenu").evaluate((c) => (c.scrollTop = c.scrollHeight));
        await pause(400); // the chevron turns
        const mesure = await mesurer();
        await photo(`${theme}-onglet-${i + 1}-details`);
        assert.deepEqual(mesure.defauts, [], "texts out of their box");
        const valeurs = Object.fromEntries(mesure.details.map((d) => [d.libelle, d.texte]));
        assert.equal(valeurs["Port USB"], panneau.id);
        assert.equal(valeurs.Firmware, panneau.fw);
      });
    }

    await etape(`${theme}: the journal's ports and the versions stay inside the sheets`, async () => {
      await page.locator('.ctrl-fenetre button[aria-label="Réglages"]').click();
      await pause(400);
      const corps = page.locator('section.volet[aria-label="Réglages"] .volet-corps');
      await corps.evaluate((c) => (c.scrollTop = c.scrollHeight));
      assert.deepEqual((await mesurer()).defauts, [], "settings sheet");
      await photo(`${theme}-reglages`);
      await page.locator('section.volet[aria-label="Réglages"] .btn-secondaire').click();
      await pause(400);
      assert.deepEqual((await mesurer()).defauts, [], "journal sheet");
      await photo(`${theme}-journal`);
    });

    await etape(`${theme}: screenshot at rest`, async () => {
      await page.locator(".onglet").first().click();
      await page.mouse.move(5, 600);
      await pause(800); // the tabs' colours fade
      await photo(`${theme}-longs`);
    });
  }

  await etape("short names: whole, on one line, titled; screenshots by day and at night", async () => {
    await jouer("textes_courts");
    // Both themes pictured whatever the first one shows, so that a change of look can be seen.
    const echecs = [];
    for (const [theme, schema] of lesThemes) {
      await page.emulateMedia({ colorScheme: schema });
      await page.waitForFunction((t) => document.documentElement.dataset.theme === t, theme);
      await pause(800);
      await photo(`${theme}-courts`);
      await page.locator(".btn-depliant").click();
      await page.mouse.move(5, 600);
      await pause(800); // the chevron turns, the button's hover fades
      await photo(`${theme}-courts-details`);
      try {
        const mesure = await mesurerSansDefaut("textes_courts");
        assert.deepEqual(
          mesure.onglets.filter((o) => o.coupe).map((o) => o.texte),
          [],
          "short names are cut",
        );
      } catch (erreur) {
        echecs.push(`${theme}: ${erreur.message}`);
      }
      await page.locator(".btn-depliant").click();
    }
    assert.deepEqual(echecs, []);
  });

  // Thirty panels, more tabs than the bar can show: the bar scrolls, the selected tab always
  // shows whole, and each tab can be reached with the arrows and with the wheel and a click.
  // A right-to-left name, cut short, shows its beginning.
  const trente = panneaux("trente_panneaux").length;
  const choisi = (n) =>
    page.waitForFunction((n) => document.querySelectorAll(".onglet")[n]?.ariaSelected === "true", n, {
      timeout: dans(10),
    });
  // The bar at rest: its scroll the same over ten frames, so that a scroll still gliding (the
  // browser's own, on a key or a wheel) has ended before the tabs are measured. Within ten times
  // the pace; a bar that never rests fails with the scrolls it went through.
  const auRepos = async () => {
    const { repos, vus } = await page.evaluate(async (borne) => {
      const bande = document.querySelector(".onglets");
      const image = () => new Promise((r) => requestAnimationFrame(r));
      const fin = performance.now() + borne;
      const vus = [bande.scrollLeft];
      for (let pareilles = 0; pareilles < 10; ) {
        if (performance.now() > fin) return { repos: false, vus: vus.slice(-20) };
        await image();
        pareilles = bande.scrollLeft === vus.at(-1) ? pareilles + 1 : 0;
        vus.push(bande.scrollLeft);
      }
      return { repos: true, vus: [bande.scrollLeft] };
    }, dans(10));
    assert.ok(repos, `waited ${dans(10)} ms for the bar's scroll to hold over ten frames; its last: ${vus}`);
    return vus[0];
  };
  await etape(`${trente} tabs: the arrows select each in turn, shown whole in the bar`, async () => {
    await jouer("trente_panneaux");
    await page.emulateMedia({ colorScheme: "light" });
    await page.locator(".onglet").first().click();
    const vus = [];
    for (let i = 1; i <= trente; i++) {
      await page.keyboard.press("ArrowRight");
      await choisi(i % trente);
      await auRepos();
      const mesure = await mesurerSansDefaut("trente_panneaux");
      assert.ok(mesure.bande.defile, "the bar scrolls");
      vus.push(mesure.onglets[i % trente].dedans);
      if (i === 17) {
        await pause(800); // the tabs' colours fade
        await photo("trente-onglet-18-rtl-jour");
      }
    }
    assert.deepEqual(vus, Array(trente).fill(true), "each selected tab whole in the bar");
    const rtl = (await mesurer()).onglets.filter((o) => o.sens === "rtl").map((o) => [o.texte, o.coupe]);
    assert.deepEqual(
      rtl,
      panneaux("trente_panneaux")
        .filter((p) => /[\u0590-\u06ff]/.test(p.name))
        .map((p) => [p.name, true]),
      "right-to-left names, cut short, take their own direction",
    );
  });

  const repete = `${trente} tabs: the engine repeating its list each second leaves the bar where the wheel put it`;
  await etape(repete, async () => {
    await page.locator(".onglet").first().click();
    await choisi(0);
    const barre = await page.locator(".onglets").boundingBox();
    await page.mouse.move(barre.x + barre.width / 2, barre.y + barre.height / 2);
    await page.mouse.wheel(0, 300);
    const roulee = await auRepos();
    assert.ok(roulee > 0, `the wheel scrolled the bar to ${roulee}`);
    const vus = [];
    for (let fois = 0; fois < 4; fois++) {
      await pause(1000);
      const recues = await page.evaluate(() => window.__trames);
      moteur.jouer(SCENES.trente_panneaux);
      await page.waitForFunction((n) => window.__trames >= n, recues + SCENES.trente_panneaux.length, {
        timeout: dans(10),
      });
      vus.push(await auRepos());
    }
    assert.deepEqual(vus, Array(4).fill(roulee), `the bar's scroll after each repeat, from ${roulee}`);
    await page.mouse.move(5, 600);
  });

  await etape(`${trente} tabs: the wheel over the bar brings the last tab, which a click selects`, async () => {
    const barre = await page.locator(".onglets").boundingBox();
    await page.mouse.move(barre.x + barre.width / 2, barre.y + barre.height / 2);
    await page.mouse.wheel(0, 4000);
    await page.waitForFunction(() => {
      const b = document.querySelector(".onglets");
      return b.scrollLeft > 0 && b.scrollLeft + b.clientWidth >= b.scrollWidth - 1;
    });
    const derniere = await page.locator(".onglet").last().boundingBox();
    assert.ok(
      derniere.x >= barre.x && derniere.x + derniere.width <= barre.x + barre.width,
      `the last tab at ${JSON.stringify(derniere)} in the bar at ${JSON.stringify(barre)}`,
    );
    await page.mouse.click(derniere.x + derniere.width / 2, derniere.y + derniere.height / 2);
    await choisi(trente - 1);
    await page.mouse.move(5, 600);
    await mesurerSansDefaut("trente_panneaux");
    await page.emulateMedia({ colorScheme: "dark" });
    await page.waitForFunction(() => document.documentElement.dataset.theme === "nuit");
    await pause(800);
    await page.locator(".onglet").nth(17).click();
    await choisi(17);
    await page.mouse.move(5, 600);
    await pause(800);
    await mesurerSansDefaut("trente_panneaux");
    await photo("trente-onglet-18-rtl-nuit");
  });

  await etape("the page raised no script error", async () => {
    assert.deepEqual(erreursPage.map(String), []);
  });
} finally {
  await chromium.fermer();
  await serveur.fermer();
  await moteur.fermer();
}

console.log(`screenshots in ${dossier}`);
conclure();
