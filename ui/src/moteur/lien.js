import { creerEtat } from "../commun/creerEtat.js";

export const URL_MOTEUR = "ws://127.0.0.1:8766";
export const DELAI_RECONNEXION = 2000;
export const MAX_EVENEMENTS = 30;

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

/** A text field's text: a number becomes its decimal text; anything else is absent. */
const texteDe = (v) => (estTexte(v) ? v : Number.isFinite(v) ? String(v) : undefined);

/** A level 0 to 100: a number, or numeric text as its number; anything else is absent. */
function niveauDe(v) {
  const n = estTexte(v) && v.trim() !== "" ? Number(v) : v;
  return Number.isFinite(n) ? n : undefined;
}

/** COM 1 as the views read it: null, or both frequencies as finite numbers. */
const com1Lisible = (com1) =>
  com1 === null || (estObjet(com1) && Number.isFinite(com1.active) && Number.isFinite(com1.standby));

// The optional fields of a panel and the type each must have to be read.
const CHAMPS_PANNEAU = { name: estTexte, type: estTexte, fw: estTexte, proto: Number.isFinite };

/** A panel as the views read it, or null when it is not an object with a text `id`. */
function panneauLu(panneau) {
  if (!estObjet(panneau) || !estTexte(panneau.id)) return null;
  const faux = Object.keys(CHAMPS_PANNEAU).filter((c) => c in panneau && !CHAMPS_PANNEAU[c](panneau[c]));
  if (faux.length === 0) return panneau;
  const lu = { ...panneau };
  for (const champ of faux) delete lu[champ];
  return lu;
}

/**
 * The store update for one engine frame, or null when the frame is to be ignored.
 * `maintenant` is the reception time stamped on journal entries.
 */
export function miseAJourPourTrame(donnees, maintenant) {
  // A binary frame (Blob, ArrayBuffer) is not part of the protocol.
  if (typeof donnees !== "string") return null;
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
      return { panels: Array.isArray(message.panels) ? message.panels.map(panneauLu).filter(Boolean) : [] };
    case "eclairage": {
      // A record without both levels cannot be shown: read as no lighting report.
      const retro = niveauDe(message.retro);
      const ecran = niveauDe(message.ecran);
      if (retro === undefined || ecran === undefined) return { eclairage: null };
      return { eclairage: { retro, ecran, ecranSuitRetro: Boolean(message.ecranSuitRetro) } };
    }
    case "event": {
      const entree = { at: maintenant, panel: texteDe(message.panel) ?? "?" };
      if (estTexte(message.kind)) entree.kind = message.kind;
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

/**
 * Sends one command as compact JSON with `cmd` first, if the socket is open; otherwise
 * the command is dropped: no queue, no retry.
 */
export function envoyer(commande) {
  if (!socketMoteur || socketMoteur.readyState !== OUVERT) return;
  const { cmd, ...parametres } = commande;
  socketMoteur.send(JSON.stringify({ cmd, ...parametres }));
}
