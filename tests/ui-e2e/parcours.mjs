// End-to-end run of the interface in Chromium against the real stand-in engine:
//   node parcours.mjs <engine executable> <dist folder> <ui folder> <artifacts folder>
// Walks the page through every engine state, drives the replica and the controls, checks
// the commands on the wire and the echo on screen, takes day and night screenshots and
// prints two measurements. Ends with "N passed, N failed".
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { lancerMoteur, verifierPortLibre } from "./moteur.mjs";
import { lancerChromium, lireArguments } from "./navigateur.mjs";
import { etapes } from "./etapes.mjs";
import { servir } from "./serveur-statique.mjs";

const { engine: executable, dist, ui, artifacts } = lireArguments("parcours.mjs", ["engine", "dist", "ui", "artifacts"]);
const ICI = dirname(fileURLToPath(import.meta.url));

// The simulated simulator comes up well after the page's next retry (at most 2 s, longer on a
// loaded machine), so the page sees the engine alone first; the panel never acts on its own
// during the main walk, so every frequency change on screen is one of ours.
const RYTHME_CALME = { simulateur: 6000, panneau: 7500, actions: 3_600_000 };
const RYTHME_ACTIF = { simulateur: 300, panneau: 600, actions: 700 };

const { etape, conclure } = etapes({ lignes: 6, pile: true });

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

await verifierPortLibre();
mkdirSync(artifacts, { recursive: true });
const serveur = await servir({ dist, sources: join(ui, "src") });
const chromium = await lancerChromium(ui, { deviceScaleFactor: 2 });
const { contexte, page } = chromium;
let moteur = null;

// Every command the page sends to the engine, as parsed JSON, with the raw text kept.
const envoyes = [];
await page.addInitScript({ content: readFileSync(join(ICI, "compte-rendus.js"), "utf8") });
// Counts the page's sockets: the link must never hold more than one at a time.
await page.addInitScript(() => {
  const Natif = window.WebSocket;
  const vivants = new Set();
  window.__sockets = { crees: 0, maxVivants: 0 };
  window.WebSocket = class extends Natif {
    constructor(...args) {
      super(...args);
      window.__sockets.crees++;
      vivants.add(this);
      window.__sockets.maxVivants = Math.max(window.__sockets.maxVivants, vivants.size);
      this.addEventListener("close", () => vivants.delete(this));
    }
  };
});
page.on("websocket", (ws) => {
  ws.on("framesent", ({ payload }) => envoyes.push({ texte: String(payload), json: JSON.parse(payload) }));
});
const erreursPage = [];
page.on("pageerror", (e) => erreursPage.push(e));

const titre = () => page.locator("output.titre h1");
const attendreTitre = (texte, timeout = 8000) =>
  page.waitForFunction((t) => document.querySelector("output.titre h1")?.textContent === t, texte, { timeout });
const lecture = async () => ({
  active: await page.locator(".lecture .freq").first().textContent(),
  standby: await page.locator(".lecture .freq.standby").textContent(),
});
const attendreLecture = (active, standby) =>
  page.waitForFunction(
    ([a, s]) => {
      const f = document.querySelectorAll(".lecture .freq");
      return f[0]?.textContent === a && f[1]?.textContent === s;
    },
    [active, standby],
    { timeout: 5000 },
  );
const attendreEnvoi = async (predicat, depuis) => {
  for (let i = 0; i < 100; i++) {
    const trouve = envoyes.slice(depuis).find((e) => predicat(e.json));
    if (trouve) return trouve;
    await pause(20);
  }
  throw new Error(
    `no such command sent; sent: ${envoyes
      .slice(depuis)
      .map((e) => e.texte)
      .join(" ")}`,
  );
};
const centre = async (selecteur) => {
  const b = await page.locator(selecteur).boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
};

/**
 * The live OLED canvas against a reference drawn in the same page by the same module:
 * {pareil, valeursPermises, allumes}.
 */
const comparerOled = (ecran) =>
  page.evaluate(async (ecran) => {
    const { dessinerOled } = await import("/__src/vitrine/oled.js");
    await document.fonts.load('700 23px "JetBrains Mono"');
    const vivant = document.querySelector("canvas.oled");
    const reference = document.createElement("canvas");
    reference.width = 128;
    reference.height = 64;
    dessinerOled(reference, ecran);
    const a = vivant.getContext("2d").getImageData(0, 0, 128, 64).data;
    const b = reference.getContext("2d").getImageData(0, 0, 128, 64).data;
    let pareil = true;
    let valeursPermises = true;
    let allumes = 0;
    for (let i = 0; i < a.length; i += 4) {
      if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2] || a[i + 3] !== b[i + 3]) pareil = false;
      const allume = a[i] === 219 && a[i + 1] === 238 && a[i + 2] === 255 && a[i + 3] === 255;
      if (allume) allumes++;
      else if (a[i + 3] !== 0) valeursPermises = false;
    }
    return { pareil, valeursPermises, allumes };
  }, ecran);

try {
  await page.goto(serveur.url);

  await etape("with no engine the headline says the engine does not answer", async () => {
    await attendreTitre("Le moteur ne répond pas.");
    assert.match(await page.locator("output.titre").getAttribute("class"), /\berreur\b/);
    assert.equal(
      await page.locator("ul.vide li").textContent(),
      "Les panneaux et les fréquences réapparaîtront dès que le moteur répondra.",
    );
    assert.match(await page.locator(".photo").getAttribute("class"), /\babsent\b/);
  });

  moteur = await lancerMoteur(executable, RYTHME_CALME);
  const vus = [];
  await etape("the headline passes through every engine state to 'Tout fonctionne.'", async () => {
    // Note each headline as it changes, so none is missed however fast the next one comes.
    await page.evaluate(() => {
      window.__titres = [];
      const h1 = () => document.querySelector("output.titre h1")?.textContent;
      new MutationObserver(() => {
        const t = h1();
        if (t !== window.__titres.at(-1)) window.__titres.push(t);
      }).observe(document.querySelector("output.titre"), { subtree: true, childList: true, characterData: true });
    });
    await attendreTitre("Aucun panneau branché.", 15000);
    // Engine up, no panel yet: the panel shows as a ghost.
    await pause(700);
    await page.screenshot({ path: join(artifacts, "jour-fantome.png") });
    await attendreTitre("Tout fonctionne.", 15000);
    vus.push(...(await page.evaluate(() => window.__titres)));
    assert.deepEqual(vus, ["En attente du simulateur.", "Aucun panneau branché.", "Tout fonctionne."]);
    assert.equal(await page.locator("output.titre p").textContent(), "Simulateur simulé (--mock), connecté.");
    assert.equal(await page.locator(".fiche-texte").textContent(), "Panneau branché, firmware 2.3.1");
  });

  await etape("the read-out and the OLED show the engine's COM 1", async () => {
    await attendreLecture("122.800", "119.100");
    const oled = await comparerOled({ mode: "freq", act: 122800, stb: 119100 });
    assert.deepEqual(oled.pareil && oled.valeursPermises, true, JSON.stringify(oled));
    assert.ok(oled.allumes > 300, `only ${oled.allumes} lit pixels`);
  });

  await etape("a wheel notch on the knob zone sends setStandby; read-out and OLED follow the echo", async () => {
    const { x, y } = await centre('button.zone[aria-label^="Molette"]');
    await page.mouse.move(x, y);
    let depuis = envoyes.length;
    await page.mouse.wheel(0, -120);
    const haut = await attendreEnvoi((c) => c.cmd === "setStandby", depuis);
    assert.equal(haut.texte, '{"cmd":"setStandby","khz":119125}');
    await attendreLecture("122.800", "119.125");
    assert.deepEqual(await comparerOled({ mode: "freq", act: 122800, stb: 119125 }).then((o) => o.pareil), true);
    depuis = envoyes.length;
    await page.mouse.wheel(0, 120);
    const bas = await attendreEnvoi((c) => c.cmd === "setStandby", depuis);
    assert.equal(bas.texte, '{"cmd":"setStandby","khz":119100}');
    await attendreLecture("122.800", "119.100");
    assert.equal(await page.locator(".bulle").textContent(), "Tourner : standby");
  });

  await etape("the TFR button and the TFR zone send swap; both frequencies follow", async () => {
    let depuis = envoyes.length;
    await page.locator(".btn-tfr").click();
    assert.equal((await attendreEnvoi((c) => c.cmd === "swap", depuis)).texte, '{"cmd":"swap"}');
    await attendreLecture("119.100", "122.800");
    assert.equal((await comparerOled({ mode: "freq", act: 119100, stb: 122800 })).pareil, true);
    depuis = envoyes.length;
    await page.locator('button.zone[aria-label^="Bouton TFR"]').click();
    assert.equal((await attendreEnvoi((c) => c.cmd === "swap", depuis)).texte, '{"cmd":"swap"}');
    await attendreLecture("122.800", "119.100");
  });

  await etape("the quick slider sends setEclairage with retro and shows the echo", async () => {
    const curseur = page.locator("#curseur-rapide");
    const avant = Number(await curseur.inputValue());
    const depuis = envoyes.length;
    await curseur.focus();
    await page.keyboard.press("ArrowRight");
    const envoi = await attendreEnvoi((c) => c.cmd === "setEclairage", depuis);
    assert.equal(envoi.texte, `{"cmd":"setEclairage","retro":${avant + 1}}`);
    await page.waitForFunction((v) => document.querySelector(".lumiere .valeur")?.textContent === `${v} %`, avant + 1);
    await curseur.blur();
  });

  await etape("a 'sim' message renders the main view but neither sheet", async () => {
    // The lighting's echoes of the step before may still be on their way (the screen follows the
    // backlight): the count starts once the settings sheet has held still for half a second.
    for (let avant = -1, i = 0; i < 20; i++) {
      const { reglages } = await page.evaluate(() => window.__rendus.lire());
      if (reglages === avant) break;
      avant = reglages;
      await pause(500);
    }
    await page.evaluate(() => window.__rendus.remettre());
    const { x, y } = await centre('button.zone[aria-label^="Molette"]');
    await page.mouse.move(x, y);
    const CRANS = 10;
    for (let i = 1; i <= CRANS; i++) {
      await page.mouse.wheel(0, -120);
      await attendreLecture("122.800", (119.1 + 0.025 * i).toFixed(3));
    }
    const compte = await page.evaluate(() => window.__rendus.lire());
    console.log(
      `     renders over ${CRANS} "sim" echoes: ${compte.commits} commits, main view ${compte.app}, ` +
        `settings sheet ${compte.reglages}, journal sheet ${compte.journal}`,
    );
    assert.ok(compte.app >= CRANS, JSON.stringify(compte));
    assert.equal(compte.reglages, 0);
    assert.equal(compte.journal, 0);
  });

  await etape("day screenshot", async () => {
    await page.mouse.move(5, 600);
    await pause(1200);
    await page.screenshot({ path: join(artifacts, "jour.png") });
  });

  await etape("the sheets open and close, and Escape steps back", async () => {
    const reglages = page.locator('section.volet[aria-label="Réglages"]');
    const journal = page.locator('section.volet[aria-label="Journal des panneaux"]');
    await page.locator('.ctrl-fenetre button[aria-label="Réglages"]').click();
    assert.equal(await reglages.getAttribute("class"), "volet ouvert");
    await pause(400);
    await page.screenshot({ path: join(artifacts, "reglages-jour.png") });
    await page.keyboard.press("Escape");
    assert.equal(await reglages.getAttribute("class"), "volet");
    await page.locator(".btn-icone").click();
    await pause(400); // let the sheet slide in, as a person would
    await reglages.locator(".btn-secondaire").click();
    assert.equal(await reglages.getAttribute("class"), "volet");
    assert.equal(await journal.getAttribute("class"), "volet ouvert");
    await page.keyboard.press("Escape");
    assert.equal(await journal.getAttribute("class"), "volet");
    assert.equal(await reglages.getAttribute("class"), "volet ouvert");
    await page.keyboard.press("Escape");
    assert.equal(await reglages.getAttribute("class"), "volet");
    await page.keyboard.press("Escape");
    assert.equal(await reglages.getAttribute("class"), "volet");
  });

  await etape("under an open sheet, Tab stays inside and Space or Enter send nothing anywhere", async () => {
    // A page of its own with a stand-in host bridge that notes every call, so that the window
    // buttons under the sheet would show if they could be worked.
    const hote = await contexte.newPage();
    try {
      await hote.addInitScript(() => {
        window.__appelsHote = [];
        window.__DESK__ = {
          windowLabel: "main",
          invoke(cle, args) {
            window.__appelsHote.push(cle);
            return Promise.resolve(cle === "desk:autostart|is_enabled" ? false : null);
          },
        };
      });
      const commandes = [];
      hote.on("websocket", (ws) => ws.on("framesent", ({ payload }) => commandes.push(String(payload))));
      await hote.goto(serveur.url);
      await hote.waitForFunction(() => document.querySelector("output.titre h1")?.textContent === "Tout fonctionne.");
      await hote.locator(".btn-depliant").click();
      const roue = hote.locator('.ctrl-fenetre button[aria-label="Réglages"]');
      await roue.focus();
      await hote.keyboard.press("Enter");
      await hote.waitForFunction(() => document.activeElement?.closest("section.volet.ouvert"));
      await hote.waitForFunction(() => window.__appelsHote.includes("desk:autostart|is_enabled"));
      await pause(400);

      // Every control that takes the focus while Tab and Shift+Tab go round the page twice.
      await hote.evaluate(() => {
        window.__arrets = [];
        document.addEventListener("focusin", (e) => {
          const el = e.target;
          window.__arrets.push({
            nom: el.getAttribute("aria-label") ?? el.textContent.trim(),
            dansVolet: Boolean(el.closest("section.volet.ouvert")),
          });
        });
      });
      const debut = { commandes: commandes.length, hote: await hote.evaluate(() => window.__appelsHote.length) };
      const controles = await hote.evaluate(() => document.querySelectorAll("button, input").length);
      for (const touche of ["Tab", "Shift+Tab"]) {
        for (let i = 0; i < 2 * controles; i++) {
          await hote.keyboard.press(touche);
          // Where the focus stopped outside the sheet, act there as a person would.
          if (await hote.evaluate(() => !document.activeElement?.closest("section.volet.ouvert"))) {
            if (await hote.evaluate(() => document.activeElement !== document.body)) {
              await hote.keyboard.press("Space");
              await hote.keyboard.press("Enter");
            }
          }
        }
      }
      const arrets = await hote.evaluate(() => window.__arrets);
      assert.ok(arrets.length > 0, "Tab moved the focus nowhere");
      assert.deepEqual(
        arrets.filter((a) => !a.dansVolet).map((a) => a.nom),
        [],
        "controls outside the sheet took the focus",
      );

      // Nor can a script or a stray click give those controls the focus.
      const dessous = [
        '.ctrl-fenetre button[aria-label="Réduire"]',
        ".ctrl-fenetre button.fermer",
        ".btn-tfr",
        'button.zone[aria-label^="Bouton TFR"]',
        'button.zone[aria-label^="Molette"]',
        ".btn-depliant",
        "#curseur-rapide",
      ];
      for (const selecteur of dessous) {
        const pris = await hote.evaluate((s) => {
          document.activeElement?.blur();
          document.querySelector(s).focus();
          return document.activeElement === document.querySelector(s);
        }, selecteur);
        assert.equal(pris, false, `${selecteur} took the focus under the sheet`);
        await hote.keyboard.press("Space");
        await hote.keyboard.press("Enter");
      }
      await pause(300);
      assert.deepEqual(commandes.slice(debut.commandes), [], "commands reached the engine");
      const appels = await hote.evaluate(() => window.__appelsHote);
      assert.deepEqual(appels.slice(debut.hote), [], "calls reached the host");

      // Escape closes the sheet and hands the focus back to the button that opened it.
      await hote.keyboard.press("Escape");
      await hote.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Réglages");
    } finally {
      await hote.close();
    }
  });

  await etape("night follows Windows' dark mode; night screenshots", async () => {
    await page.emulateMedia({ colorScheme: "dark" });
    await page.waitForFunction(() => document.documentElement.dataset.theme === "nuit");
    await pause(1200);
    await page.screenshot({ path: join(artifacts, "nuit.png") });
    const { x, y } = await centre('button.zone[aria-label^="Bouton TFR"]');
    await page.mouse.move(x, y);
    await pause(300);
    await page.screenshot({ path: join(artifacts, "nuit-bulle.png") });
    await page.mouse.move(5, 600);
  });

  await etape("engine killed: the error headline; restarted: back within a few seconds", async () => {
    await moteur.tuer();
    await attendreTitre("Le moteur ne répond pas.", 3000);
    await pause(1200); // the panel fades out over 1 s
    await page.screenshot({ path: join(artifacts, "nuit-sans-moteur.png") });
    const relance = Date.now();
    moteur = await lancerMoteur(executable, RYTHME_ACTIF);
    // The simulated simulator comes up at once now, so wait for any headline but the error.
    await page.waitForFunction(
      () => document.querySelector("output.titre h1")?.textContent !== "Le moteur ne répond pas.",
      null,
      { timeout: 4000, polling: 20 },
    );
    const retour = Date.now() - relance;
    await attendreTitre("Tout fonctionne.", 8000);
    console.log(`     link back ${retour} ms after the restart (retry every 2000 ms)`);
    assert.ok(retour <= 4000, `${retour} ms`);
  });

  await etape("the journal lists the panel's own actions; night screenshots of the sheets", async () => {
    await page.waitForFunction(() => document.querySelectorAll(".journal li").length >= 3, null, { timeout: 8000 });
    const lignes = await page.locator(".journal li span").allTextContents();
    assert.ok(
      lignes.some((l) => /^\/dev\/ttyACM0 : standby \d+\.\d{3}$/.test(l)),
      lignes.join(" | "),
    );
    assert.ok(lignes.includes("/dev/ttyACM0 : transfert (TFR)"), lignes.join(" | "));
    await page.locator('.ctrl-fenetre button[aria-label="Réglages"]').click();
    await pause(400);
    await page.screenshot({ path: join(artifacts, "reglages-nuit.png") });
    await page.locator('section.volet[aria-label="Réglages"] .btn-secondaire').click();
    await pause(400);
    await page.screenshot({ path: join(artifacts, "journal-nuit.png") });
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");
  });

  await etape("dessinerOled in Chromium (timed beside the canvas read-back alone)", async () => {
    const mesure = await page.evaluate(async () => {
      const { dessinerOled } = await import("/__src/vitrine/oled.js");
      const canvas = document.createElement("canvas");
      canvas.width = 128;
      canvas.height = 64;
      const ctx = canvas.getContext("2d", { willReadFrequently: true });
      const ecrans = [
        { mode: "freq", act: 118000, stb: 136975 },
        { mode: "freq", act: 121500, stb: 119125 },
      ];
      const N = 3000;
      const chrono = (corps) => {
        for (let i = 0; i < 200; i++) corps(i);
        const debut = performance.now();
        for (let i = 0; i < N; i++) corps(i);
        return ((performance.now() - debut) / N) * 1000;
      };
      const dessin = chrono((i) => dessinerOled(canvas, ecrans[i & 1]));
      const relecture = chrono(() => ctx.putImageData(ctx.getImageData(0, 0, 128, 64), 0, 0));
      return { dessin, relecture };
    });
    console.log(
      `     dessinerOled: ${mesure.dessin.toFixed(1)} µs per call (goal ≤ 1000 µs); ` +
        `baseline, a 128 x 64 read-back and write alone: ${mesure.relecture.toFixed(1)} µs`,
    );
  });

  await etape("the link never held more than one socket", async () => {
    const sockets = await page.evaluate(() => window.__sockets);
    console.log(`     ${sockets.crees} connection attempts, at most ${sockets.maxVivants} socket alive at once`);
    assert.equal(sockets.maxVivants, 1);
  });

  await etape("the page raised no script error", async () => {
    assert.deepEqual(erreursPage.map(String), []);
  });
} finally {
  await moteur?.arreter();
  await chromium.fermer();
  await serveur.fermer();
}

console.log(`screenshots in ${artifacts}`);
conclure();
