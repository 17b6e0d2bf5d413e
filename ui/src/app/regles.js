// The main view's rules as plain functions of the engine state, so each can be read and
// tested apart from the rendering.

// COM 1 band and knob notch, in kHz.
export const KHZ_MIN = 118000;
export const KHZ_MAX = 136975;
export const PAS_KHZ = 25;

// Lighting level shown before the engine reports one.
const NIVEAU_PAR_DEFAUT = 0.7;

const PHRASE_SIMULATEUR = (mock) => (mock ? "Simulateur simulé (--mock), connecté." : "Simulateur connecté.");

/** The status headline: {cls, h, p}. */
export function bandeau({ wsConnected, sim, panels, mock }) {
  if (!wsConnected) {
    return {
      cls: "erreur",
      h: "Le moteur ne répond pas.",
      p: "Reconnexion automatique en cours. Si rien ne change, relancez Vantorel Dudivu.",
    };
  }
  if (!sim.connected) {
    return {
      cls: "attente",
      h: "En attente du simulateur.",
      p: mock
        ? "Mode démo (--mock) : simulateur en cours de démarrage."
        : "Lancez Microsoft Dudivu Simulator, la connexion se fait toute seule.",
    };
  }
  if (panels.length === 0) return { cls: "attente", h: "Aucun panneau branché.", p: PHRASE_SIMULATEUR(mock) };
  return { cls: "ok", h: "Tout fonctionne.", p: PHRASE_SIMULATEUR(mock) };
}

/** What the replica's screen shows. */
export function etatEcran(lien, sim) {
  if (!lien) return { mode: "off" };
  if (sim.connected && sim.com1) return { mode: "freq", act: sim.com1.active, stb: sim.com1.standby };
  return { mode: "tirets" };
}

/** Backlight level 0 to 1 for the replica. */
export function niveauRetro(eclairage) {
  return eclairage ? eclairage.retro / 100 : NIVEAU_PAR_DEFAUT;
}

/** Screen level 0 to 1 for the replica: the backlight's when the screen follows it. */
export function niveauEcran(eclairage) {
  if (!eclairage) return NIVEAU_PAR_DEFAUT;
  return (eclairage.ecranSuitRetro ? eclairage.retro : eclairage.ecran) / 100;
}

/**
 * The standby after one knob notch in direction `sens` (+1 or -1). An off-grid standby
 * keeps its offset; past either end of the band the knob wraps to the other end.
 */
export function standbyApresCran(standby, sens) {
  const n = standby + PAS_KHZ * sens;
  if (n > KHZ_MAX) return KHZ_MIN;
  if (n < KHZ_MIN) return KHZ_MAX;
  return n;
}

/** A panel's tab label. */
export function nomPanneau(panneau) {
  if (panneau.name != null) return panneau.name;
  return `Panneau ${panneau.type != null ? String(panneau.type).toUpperCase() : "?"}`;
}

const protocoleV2 = (panneau) => (panneau.proto ?? 0) >= 2;

/** What follows "Panneau branché" on the panel card. */
export function suffixeFiche(panneau) {
  if (typeof panneau.fw === "string" && panneau.fw !== "") return `, firmware ${panneau.fw}`;
  if (!("proto" in panneau)) return "";
  return protocoleV2(panneau) ? "" : ", protocole v1";
}

/** The detail lines of a panel: [label, value, monospace]. */
export function lignesDetails(panneau) {
  return [
    ["Radio pilotée", "COM 1", false],
    ["Port USB", panneau.id, true],
    ["Protocole", protocoleV2(panneau) ? "v2" : "v1 (ancien)", false],
    ["Firmware", panneau.fw ?? "inconnu", true],
  ];
}

/** The selected tab after an arrow key on the tab bar, or null for any other key. */
export function ongletApresTouche(actif, nombre, touche) {
  if (touche === "ArrowRight") return (actif + 1) % nombre;
  if (touche === "ArrowLeft") return (actif - 1 + nombre) % nombre;
  return null;
}

/**
 * Where the tab bar must stand scrolled so that a tab shows whole, with the bar's own margin
 * beside it: as it stands when the tab already does, else moved by the least that shows it.
 * The tab's left edge and width, the bar's scroll, visible width and margin, in pixels.
 */
export function defilementOnglet({ gauche, largeur }, { defile, largeur: vue, marge }) {
  if (gauche - marge < defile) return Math.max(0, gauche - marge);
  if (gauche + largeur + marge > defile + vue) return gauche + largeur + marge - vue;
  return defile;
}

/** The open sheet after Escape: the journal steps back to the settings, anything else closes. */
export function voletApresEchap(volet) {
  return volet === "journal" ? "reglages" : null;
}
