import { creerEtat } from "../commun/creerEtat.js";

export const CLE_THEME = "vantorel-dudivu.theme";
const PREFERENCES = ["auto", "clair", "sombre"];

/** The stored theme preference; anything unreadable or unknown reads as "auto". */
export function lirePreferenceTheme() {
  try {
    const valeur = window.localStorage.getItem(CLE_THEME);
    return PREFERENCES.includes(valeur) ? valeur : "auto";
  } catch {
    return "auto";
  }
}

const requeteSombre =
  typeof window !== "undefined" && typeof window.matchMedia === "function"
    ? window.matchMedia("(prefers-color-scheme: dark)")
    : null;

export const etatTheme = creerEtat((setState) => ({
  pref: lirePreferenceTheme(),
  windowsSombre: Boolean(requeteSombre?.matches),
  setPref: (pref) => {
    if (!PREFERENCES.includes(pref)) return;
    try {
      window.localStorage.setItem(CLE_THEME, pref);
    } catch {
      // Storage refused: the choice still applies until the page is loaded again.
    }
    setState({ pref });
  },
}));

if (requeteSombre) {
  const suivreWindows = (evenement) => etatTheme.setState({ windowsSombre: evenement.matches });
  if (typeof requeteSombre.addEventListener === "function") {
    requeteSombre.addEventListener("change", suivreWindows);
  } else {
    requeteSombre.addListener(suivreWindows);
  }
}

/** Night when the user chose dark, or chose automatic while Windows is dark. */
export function estNuit(etat) {
  return etat.pref === "sombre" || (etat.pref === "auto" && etat.windowsSombre === true);
}
