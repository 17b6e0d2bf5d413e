import { useLayoutEffect, useRef } from "react";
import { clesUniques } from "../commun/cles.js";
import { defilementOnglet, nomPanneau, ongletApresTouche } from "./regles.js";

/**
 * The panels' tabs. However many there are, each keeps a readable width and the bar scrolls
 * sideways within its bounds: the selected tab is always brought wholly into view, and the
 * wheel scrolls the bar to the others.
 */
export function Onglets({ panels, actif, onChoisir }) {
  const barre = useRef(null);
  const cles = clesUniques(panels.map((p) => String(p.id)));
  const nombre = panels.length;

  // Before paint, whichever way the tab was chosen: a click, an arrow, a list that shrank. Only
  // a new selection or a new number of tabs moves the bar: an engine repeating its list sends a
  // new array each time, and following that would undo the user's own scroll at every frame.
  useLayoutEffect(() => {
    const bande = barre.current;
    const onglet = bande.children[actif];
    if (!onglet) return;
    bande.scrollLeft = defilementOnglet(
      { gauche: onglet.offsetLeft, largeur: onglet.offsetWidth },
      { defile: bande.scrollLeft, largeur: bande.clientWidth, marge: bande.children[0].offsetLeft },
    );
  }, [actif, nombre]);

  // An arrow the bar takes is its own: left to the browser, it would also scroll the bar by a
  // line, carrying the tab just brought into view back out of it.
  const surTouche = (evenement) => {
    const suivant = ongletApresTouche(actif, nombre, evenement.key);
    if (suivant === null) return;
    evenement.preventDefault();
    onChoisir(suivant);
  };
  // A mouse wheel turns up and down: the bar takes that as sideways.
  const surRoulette = (evenement) => {
    if (Math.abs(evenement.deltaY) > Math.abs(evenement.deltaX)) barre.current.scrollLeft += evenement.deltaY;
  };
  return (
    <div className="onglets" role="tablist" aria-label="Panneaux" ref={barre} onWheel={surRoulette}>
      {panels.map((panneau, i) => {
        const nom = nomPanneau(panneau);
        // A long name is cut short on its tab, at its end in its own direction; the tooltip
        // always has it whole.
        return (
          <button
            key={cles[i]}
            type="button"
            className="onglet"
            role="tab"
            dir="auto"
            title={nom}
            aria-selected={i === actif}
            tabIndex={i === actif ? 0 : -1}
            onClick={() => onChoisir(i)}
            onKeyDown={surTouche}
          >
            {nom}
          </button>
        );
      })}
    </div>
  );
}
