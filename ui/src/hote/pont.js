import {
  COMMANDE_DEMARRAGE_AUTO_ACTIVER,
  COMMANDE_DEMARRAGE_AUTO_DESACTIVER,
  COMMANDE_DEMARRAGE_AUTO_LIRE,
  COMMANDE_FERMER,
  COMMANDE_GLISSER,
  COMMANDE_REDUIRE,
} from "./commandes.js";

// The host injects its bridge before any page script runs, so one look at module
// evaluation tells for good whether the page lives inside the host or in a browser.
const pont = typeof window !== "undefined" ? window.__DESK__ : undefined;
export const DANS_HOTE = pont != null;

// The window operations name the window they act on: the one the bridge says the page runs
// in, which is the application's only window, "main".
const FENETRE = { label: typeof pont?.windowLabel === "string" ? pont.windowLabel : "main" };

// Window operations are fire-and-forget: a refusal changes nothing on the page and
// must not surface as an unhandled rejection.
function appelerSansAttendre(commande) {
  try {
    Promise.resolve(pont.invoke(commande, { ...FENETRE })).catch(() => {});
  } catch {
    // A bridge that throws instead of rejecting is treated the same way.
  }
}

/** Pointer-down on the title bar: starts a window drag for the primary button, off buttons. */
export function glisserFenetre(evenement) {
  if (!DANS_HOTE) return;
  if (evenement.button !== 0) return;
  const cible = evenement.target;
  if (cible && typeof cible.closest === "function" && cible.closest("button")) return;
  appelerSansAttendre(COMMANDE_GLISSER);
}

export function reduireFenetre() {
  if (DANS_HOTE) appelerSansAttendre(COMMANDE_REDUIRE);
}

/** Asks the host to close the window; the host hides it to the tray instead. */
export function fermerFenetre() {
  if (DANS_HOTE) appelerSansAttendre(COMMANDE_FERMER);
}

/** Whether start with Windows is on: true, false, or null when it cannot be known. */
export async function lireDemarrageAuto() {
  if (!DANS_HOTE) return null;
  try {
    const reponse = await pont.invoke(COMMANDE_DEMARRAGE_AUTO_LIRE);
    return typeof reponse === "boolean" ? reponse : null;
  } catch {
    return null;
  }
}

/** Turns start with Windows on or off; rejects with the host's error when it fails. */
export async function ecrireDemarrageAuto(actif) {
  if (!DANS_HOTE) return;
  await pont.invoke(actif ? COMMANDE_DEMARRAGE_AUTO_ACTIVER : COMMANDE_DEMARRAGE_AUTO_DESACTIVER);
}
