import { creerEtat } from "../commun/creerEtat.js";

export const URL_MOTEUR = "ws://127.0.0.1:8766";
export const DELAI_RECONNEXION = 2000;
export const MAX_EVENEMENTS = 30;

// Bounds no real engine reaches: a few panels, short names, one frame of a few kilobytes. What
// goes past them is cut where it enters, so that no list or text can hold the page.
export const MAX_PANNEAUX = 256;
export const MAX_TEXTE = 1000;
// A frame longer than this (in UTF-16 units) is not even parsed: ignored as a malformed one.
export const MAX_TRAME = 16 * 1024 * 1024;

// WebSocket.OPEN, spelled out so the check does not depend on the global class.
const OUVERT = 1;

const simHorsLigne = () => ({ connected: false, com1: null });

/**
 * The engine's last reported state. Only this module writes it; views select single
 * fields from it. Fields are always replaced, never changed in place.
 */
export const etatMoteur = creerEtat(() => ({
  wsConnected: false,
  engineVersion: null,
  mock: false,
  sim: simHorsLigne(),
  panels: [],
  events: [],
  eclairage: null,
}));

let socketMoteur = null;
let lienLance = false;

// The engine is a program of its own, updated apart from this page: every field is checked for
// its type where the frame enters, and a value of the wrong type is read as absent, so that no
// view ever meets one. A well-formed frame passes through as it came.
const estObjet = (v) => typeof v === "object" && v !== null && !Array.isArray(v);
const estTexte = (v) => typeof v === "string";

/** A text cut to `MAX_TEXTE` units, never between the two halves of a character. */
function texteBorne(texte) {
  if (texte.length <= MAX_TEXTE) return texte;
  const fin = /[\uD800-\uDBFF]/.test(texte[MAX_TEXTE - 1]) ? MAX_TEXTE - 1 : MAX_TEXTE;
  return texte.slice(0, fin);
}

/**
 * The one reading of every text field the engine sends: a text is kept, bounded; a finite number
 * becomes its decimal text; anything else is absent.
 */
const texteDe = (v) => (estTexte(v) ? texteBorne(v) : Number.isFinite(v) ? String(v) : undefined);

/**
 * A lighting level as a whole percent from 0 to 100, a number or numeric text; anything else is
 * absent. The read-out, the slider and the replica all take it as it is.
 */
function niveauDe(v) {
  const n = estTexte(v) && v.trim() !== "" ? Number(v) : v;
  return Number.isFinite(n) ? Math.min(100, Math.max(0, Math.round(n))) : undefined;
}

/** COM 1 as the views read it: null, or both frequencies as finite numbers. */
const com1Lisible = (com1) =>
  com1 === null || (estObjet(com1) && Number.isFinite(com1.active) && Number.isFinite(com1.standby));

// A panel's text fields. Its `id` names its tab too: a panel without one is dropped.
const TEXTES_PANNEAU = ["id", "name", "type", "fw"];

/** A panel as the views read it, its texts read as texts, or null when it has no `id`. */
function panneauLu(panneau) {
  if (!estObjet(panneau) || texteDe(panneau.id) === undefined) return null;
  const lu = { ...panneau };
  for (const champ of TEXTES_PANNEAU) {
    const texte = texteDe(panneau[champ]);
    if (texte === undefined) delete lu[champ];
    else lu[champ] = texte;
  }
  if ("proto" in lu && !Number.isFinite(lu.proto)) delete lu.proto;
  return lu;
}

/** The panels of a frame: the first `MAX_PANNEAUX` that can be read. */
function panneauxLus(liste) {
  const lus = [];
  for (let i = 0; i < liste.length && lus.length < MAX_PANNEAUX; i++) {
    const panneau = panneauLu(liste[i]);
    if (panneau) lus.push(panneau);
  }
  return lus;
}

/**
 * The store update for one engine frame, or null when the frame is to be ignored.
 * `maintenant` is the reception time stamped on journal entries.
 */
export function miseAJourPourTrame(donnees, maintenant) {
  // A binary frame (Blob, ArrayBuffer) is not part of the protocol.
  if (typeof donnees !== "string" || donnees.length > MAX_TRAME) return null;
  let message;
  try {
    message = JSON.parse(donnees);
  } catch {
    return null;
  }
  if (!estObjet(message)) return null;

  switch (message.type) {
    case "status":
      return {
        engineVersion: texteDe(message.engine) ?? "?",
        mock: Boolean(message.mock),
      };
    case "sim":
      // Kept whole; only a COM 1 the views cannot read is replaced by none.
      return { sim: message.com1 === undefined || com1Lisible(message.com1) ? message : { ...message, com1: null } };
    case "panels":
      // Anything but a list is read as none; a bad panel drops that panel only.
      return { panels: Array.isArray(message.panels) ? panneauxLus(message.panels) : [] };
    case "eclairage": {
      // A record without both levels cannot be shown: read as no lighting report.
      const retro = niveauDe(message.retro);
      const ecran = niveauDe(message.ecran);
      if (retro === undefined || ecran === undefined) return { eclairage: null };
      return { eclairage: { retro, ecran, ecranSuitRetro: Boolean(message.ecranSuitRetro) } };
    }
    case "event": {
      const entree = { at: maintenant, panel: texteDe(message.panel) ?? "?" };
      const kind = texteDe(message.kind);
      if (kind !== undefined) entree.kind = kind;
      if (Number.isFinite(message.khz)) entree.khz = message.khz;
      return (etat) => ({ events: [entree, ...etat.events].slice(0, MAX_EVENEMENTS) });
    }
    default:
      return null;
  }
}

function surFermeture() {
  etatMoteur.setState({
    wsConnected: false,
    sim: simHorsLigne(),
    panels: [],
    eclairage: null,
  });
  setTimeout(ouvrir, DELAI_RECONNEXION);
}

function ouvrir() {
  let socket;
  try {
    socket = new WebSocket(URL_MOTEUR);
  } catch {
    // No socket means no close event to drive the retry: count the failed
    // construction as a close so the link still comes back by itself.
    socketMoteur = null;
    surFermeture();
    return;
  }
  socketMoteur = socket;
  socket.addEventListener("open", () => etatMoteur.setState({ wsConnected: true }));
  socket.addEventListener("message", (evenement) => {
    const maj = miseAJourPourTrame(evenement.data, Date.now());
    if (maj) etatMoteur.setState(maj);
  });
  // Every socket closes exactly once, whatever the cause, so the close alone schedules
  // the retry; an error only makes sure the close comes.
  socket.addEventListener("close", surFermeture);
  socket.addEventListener("error", () => socket.close());
}

/** Opens the link once for the life of the page; it then keeps itself alive. */
export function connecterMoteur() {
  // A second call would start a second reconnection loop beside the first.
  if (lienLance) return;
  lienLance = true;
  ouvrir();
}

// The lighting levels a command may carry.
const NIVEAUX = ["retro", "ecran"];

/**
 * Sends one command as compact JSON with `cmd` first, if the socket is open; otherwise
 * the command is dropped: no queue, no retry. A lighting level leaves as a whole percent within
 * 0 to 100 whatever a control hands over, and a command whose level is no number is dropped.
 */
export function envoyer(commande) {
  if (!socketMoteur || socketMoteur.readyState !== OUVERT) return;
  const { cmd, ...parametres } = commande;
  if (cmd === "setEclairage") {
    for (const champ of NIVEAUX.filter((c) => c in parametres)) {
      if (!Number.isFinite(parametres[champ])) return;
      parametres[champ] = niveauDe(parametres[champ]);
    }
  }
  socketMoteur.send(JSON.stringify({ cmd, ...parametres }));
}
