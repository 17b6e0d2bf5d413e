// How long an engine frame holds the page in Chromium, from its arrival to the end of the paint
// that follows, for lists and texts past the page's bounds, beside a baseline frame of one panel
// measured in the same run, and one of 256 panels, the most the page shows:
//   - 100,000 panels (a frame of some MiB), and its longest task, beside the time the page's
//     JSON.parse alone takes over the same text, which no reader of the frame can skip;
//   - 8 panels whose names are a million characters each.
// Every run is printed; a frame after which the page shows more tabs than the bound, or other
// than its panels, fails the bench once the run is printed.
//   node listes_bench.mjs <dist folder> <ui folder> [runs]
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { monterScene } from "../../tests/ui-e2e/etapes.mjs";
import { lireArguments } from "../../tests/ui-e2e/navigateur.mjs";
import { BORNE, CENT_MILLE, ETAT, MEGA, UN } from "./listes.mjs";

const { dist, ui } = lireArguments("listes_bench.mjs", ["dist", "ui"]);
const runs = Number(process.argv[4] ?? 5);
const artifacts = mkdtempSync(join(tmpdir(), "vd-listes-bench-"));

const scene = await monterScene({ dist, ui, artifacts, nom: "listes" });
const { moteur, page } = scene;
await page.addInitScript({ path: join(import.meta.dirname, "../../tests/ui-e2e/trames-comptees.js") });
await page.addInitScript(() => {
  window.__longues = [];
  new PerformanceObserver((l) => window.__longues.push(...l.getEntries().map((e) => e.duration))).observe({
    type: "longtask",
  });
});

const fautes = [];

/**
 * Has the engine send one frame; resolves to the ms it held the page and its longest task. Notes
 * a fault when the page then shows other than `onglets` tabs.
 */
async function tenue(trame, onglets) {
  const avant = await page.evaluate(() => {
    window.__longues.length = 0;
    return window.__tenues.length;
  });
  moteur.jouer([trame]);
  // A bound only for a page that never answers: the old page took half a minute.
  await page.waitForFunction((n) => window.__tenues.length > n, avant, { timeout: 600000 });
  const { ms, longue, vus } = await page.evaluate(() => ({
    ms: window.__tenues.at(-1).ms,
    longue: Math.max(0, ...window.__longues),
    vus: document.querySelectorAll(".onglet").length,
  }));
  if (vus !== onglets) fautes.push(`${trame.panels.length} panels: ${vus} tabs shown, not ${onglets}`);
  return { ms, longue };
}

try {
  await page.goto(scene.url);
  moteur.jouer([...ETAT, UN]);
  await page.waitForFunction(() => document.querySelector(".fiche"));
  const f = (x) => x.toFixed(0).padStart(5);
  for (let run = 1; run <= runs; run++) {
    const base = await tenue(UN, 0);
    const borne = await tenue(BORNE, 256);
    await tenue(UN, 0);
    const cent = await tenue(CENT_MILLE, 256);
    await tenue(UN, 0);
    const noms = await tenue(MEGA, 8);
    const analyse = await page.evaluate((texte) => {
      const debut = performance.now();
      JSON.parse(texte);
      return performance.now() - debut;
    }, JSON.stringify(CENT_MILLE));
    const fois = (x) => `${(x / base.ms).toFixed(1)} x`;
    console.log(
      `run ${run}: 1 panel ${f(base.ms)} ms; 256 panels ${f(borne.ms)} ms; ` +
        `100,000 panels ${f(cent.ms)} ms (${fois(cent.ms)}), longest task ${f(cent.longue)} ms, ` +
        `its JSON.parse alone ${f(analyse)} ms; 8 names of 1 M characters ${f(noms.ms)} ms (${fois(noms.ms)})`,
    );
    await tenue(UN, 0);
    if (fautes.length) throw new Error(fautes.join("; "));
  }
} finally {
  await scene.fermer();
  rmSync(artifacts, { recursive: true, force: true });
}
