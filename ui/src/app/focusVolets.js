import { useLayoutEffect, useRef } from "react";

// How deep a sheet lies: the journal is opened from the settings sheet and steps back to it.
const PROFONDEUR = { reglages: 1, journal: 2 };
const profondeur = (volet) => PROFONDEUR[volet] ?? 0;

/**
 * Keeps the keyboard focus with the sheets: a sheet that opens takes the focus on its
 * "Retour" button, and going back hands it to the control that opened that sheet. The view
 * under an open sheet is inert, so without this the focus would stay on a control nobody
 * can see or reach.
 *
 * Runs as a layout effect, straight after the sheet's classes change and before the browser
 * notices that the opener has become inert and drops its focus.
 */
export function useFocusVolets(racine, voletOuvert) {
  // The controls that opened the sheets now open, outermost first.
  const ouvreurs = useRef([]);
  const precedent = useRef(voletOuvert);

  useLayoutEffect(() => {
    const avant = precedent.current;
    if (avant === voletOuvert) return;
    precedent.current = voletOuvert;
    const volet = racine.current?.querySelector(".volet.ouvert") ?? null;
    const retour = volet?.querySelector(".btn-retour");

    if (profondeur(voletOuvert) > profondeur(avant)) {
      ouvreurs.current.push(document.activeElement);
      // The sheet is still sliding in from outside the view: no scrolling towards it.
      retour?.focus({ preventScroll: true });
      return;
    }
    const ouvreur = ouvreurs.current.pop();
    // The opener may have gone meanwhile (the lighting bar leaves with the engine link).
    if (ouvreur?.isConnected && (volet === null || volet.contains(ouvreur))) ouvreur.focus();
    else retour?.focus({ preventScroll: true });
  }, [racine, voletOuvert]);
}
