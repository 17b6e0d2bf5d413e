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
  if (typeof message !== "object" || message === null || Array.isArray(message)) return null;

  switch (message.type) {
    case "status":
      return {
        engineVersion: message.engine == null ? "?" : String(message.engine),
        mock: Boolean(message.mock),
      };
    case "sim":
      return { sim: message };
    case "panels":
      // Anything but a list would break every view that walks the panels: read it as none.
      return { panels: Array.isArray(message.panels) ? message.panels : [] };
    case "eclairage":
      return {
        eclairage: {
          retro: Number(message.retro),
          ecran: Number(message.ecran),
          ecranSuitRetro: Boolean(message.ecranSuitRetro),
        },
      };
    case "event": {
      const entree = { at: maintenant, panel: String(message.panel), kind: message.kind };
      if (typeof message.khz === "number") entree.khz = message.khz;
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
