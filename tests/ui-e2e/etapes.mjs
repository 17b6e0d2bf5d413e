// What a browser run against the scripted engine is made of: its steps, each named, run to its
// end or failed on its own, the run ending with "N passed, N failed" (a failure when no step
// ran); and its stage, the scripted engine, the page's server and Chromium, with a fresh folder
// for its pictures.
import { mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { lancerMoteurScripte } from "./moteur-scripte.mjs";
import { verifierPortLibre } from "./moteur.mjs";
import { lancerChromium } from "./navigateur.mjs";
import { servir } from "./serveur-statique.mjs";

/**
 * The steps of a run. `avant` runs before each step, inside it, so that its failure is the
 * step's; a failure prints `lignes` lines of why, the stack with them when `pile` is set.
 */
export function etapes({ avant = async () => {}, lignes = 16, pile = false } = {}) {
  const resultats = { reussis: 0, echoues: 0 };
  return {
    /** Runs one step; a failure prints the step's name and the first lines of why. */
    async etape(nom, corps) {
      try {
        await avant();
        await corps();
        resultats.reussis++;
        console.log(`ok   ${nom}`);
      } catch (erreur) {
        resultats.echoues++;
        const pourquoi = String((pile ? erreur?.stack : erreur?.message) ?? erreur);
        console.log(`FAIL ${nom}\n     ${pourquoi.split("\n").slice(0, lignes).join("\n     ")}`);
      }
    },
    /**
     * Prints the count and ends the process: in success only when a step ran and none failed,
     * since a run that checked nothing shows nothing either.
     */
    conclure() {
      const { reussis, echoues } = resultats;
      console.log(`${reussis} passed, ${echoues} failed${reussis + echoues === 0 ? ": no step ran" : ""}`);
      process.exit(echoues === 0 && reussis > 0 ? 0 : 1);
    },
  };
}

/**
 * Starts the stage; resolves to {moteur, page, url, erreursPage, dossier, fermer()}. `url` is
 * the page's, `erreursPage` collects its script errors, `dossier` is artifacts/<nom>, emptied.
 */
export async function monterScene({ dist, ui, artifacts, nom }) {
  await verifierPortLibre();
  const dossier = join(artifacts, nom);
  rmSync(dossier, { recursive: true, force: true });
  mkdirSync(dossier, { recursive: true });
  const moteur = await lancerMoteurScripte();
  const serveur = await servir({ dist, sources: join(ui, "src") });
  const chromium = await lancerChromium(ui);
  const erreursPage = [];
  chromium.page.on("pageerror", (e) => erreursPage.push(e));
  return {
    moteur,
    page: chromium.page,
    url: serveur.url,
    erreursPage,
    dossier,
    async fermer() {
      await chromium.fermer();
      await serveur.fermer();
      await moteur.fermer();
    },
  };
}
