import { useDebugValue, useSyncExternalStore } from "react";

const toutLEtat = (etat) => etat;

/**
 * A minimal external store. `createur(setState, getState, api)` returns the initial state.
 * The result is a hook, `useEtat(selecteur)`, carrying `setState`, `getState`,
 * `getInitialState` and `subscribe`.
 *
 * Updates replace fields rather than mutate them, so a view that selects one field
 * re-renders exactly when that field was written, and never for its neighbours.
 */
export function creerEtat(createur) {
  let etat;
  const auditeurs = new Set();

  const setState = (suivant, remplacer) => {
    const valeur = typeof suivant === "function" ? suivant(etat) : suivant;
    if (Object.is(valeur, etat)) return;
    const precedent = etat;
    etat =
      remplacer === true || typeof valeur !== "object" || valeur === null
        ? valeur
        : Object.assign({}, etat, valeur);
    // Copy first: a listener that unsubscribes (or subscribes) while being notified
    // must not change who hears about this update.
    for (const auditeur of [...auditeurs]) auditeur(etat, precedent);
  };
  const getState = () => etat;
  const getInitialState = () => etatInitial;
  const subscribe = (auditeur) => {
    auditeurs.add(auditeur);
    return () => auditeurs.delete(auditeur);
  };

  const api = { setState, getState, getInitialState, subscribe };
  const etatInitial = (etat = createur(setState, getState, api));

  function useEtat(selecteur = toutLEtat) {
    const tranche = useSyncExternalStore(
      subscribe,
      () => selecteur(getState()),
      () => selecteur(getInitialState()),
    );
    useDebugValue(tranche);
    return tranche;
  }
  return Object.assign(useEtat, api);
}
