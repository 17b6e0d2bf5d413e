import { Icone } from "./Icone.jsx";
import { ICONES } from "./icones.js";

/**
 * A sheet sliding in from the right over the whole view. It stays mounted while closed
 * so its content is up to date the moment it opens; closed, it is hidden from focus
 * and assistive technology.
 */
export function Volet({ titre, ouvert, onFermer, children }) {
  return (
    <section
      className={ouvert ? "volet ouvert" : "volet"}
      aria-label={titre}
      aria-hidden={ouvert ? "false" : "true"}
    >
      <div className="volet-entete">
        <button type="button" className="btn-retour" tabIndex={ouvert ? 0 : -1} onClick={onFermer}>
          <Icone d={ICONES.retour} />
          Retour
        </button>
        <h2>{titre}</h2>
      </div>
      <div className="volet-corps">{children}</div>
    </section>
  );
}
