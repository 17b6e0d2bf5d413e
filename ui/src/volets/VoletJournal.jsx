import { memo } from "react";
import { clesUniques } from "../commun/cles.js";
import { Volet } from "../controles/Volet.jsx";
import { etatMoteur } from "../moteur/lien.js";
import { cleEvenement, formatHeure, texteEvenement } from "./journal.js";
import { Note } from "./Note.jsx";
import "./volets.css";

/**
 * The journal sheet: the panels' last actions as the engine reported them, newest first.
 * Memoised: it renders for new entries and for opening or closing, not for the main view.
 */
export const VoletJournal = memo(function VoletJournal({ ouvert, onFermer }) {
  const events = etatMoteur((s) => s.events);
  const cles = clesUniques(events.map(cleEvenement));
  return (
    <Volet titre="Journal des panneaux" ouvert={ouvert} onFermer={onFermer}>
      {events.length === 0 ? (
        <Note>Les actions des panneaux (molette, TFR) s'afficheront ici.</Note>
      ) : (
        <ul className="journal">
          {events.map((evenement, i) => (
            <li key={cles[i]}>
              <time>{formatHeure(evenement.at)}</time>
              <span>{texteEvenement(evenement)}</span>
            </li>
          ))}
        </ul>
      )}
    </Volet>
  );
});
