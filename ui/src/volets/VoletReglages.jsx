import { memo, useEffect, useState } from "react";
import { Curseur } from "../controles/Curseur.jsx";
import { Interrupteur } from "../controles/Interrupteur.jsx";
import { Volet } from "../controles/Volet.jsx";
import { ecrireDemarrageAuto, lireDemarrageAuto } from "../hote/pont.js";
import { envoyer, etatMoteur } from "../moteur/lien.js";
import { etatTheme } from "../theme/theme.js";
import { Note } from "./Note.jsx";
import "./volets.css";

export const VERSION_APP = "0.2.0";

const THEMES = [
  ["auto", "Auto"],
  ["clair", "Clair"],
  ["sombre", "Sombre"],
];

// A lighting level: its label above a slider that sends each new value in `champ`.
function LigneCurseur({ id, libelle, detail, valeur, champ }) {
  return (
    <div className="reg-ligne colonne">
      <label className="reg-lib" htmlFor={id}>
        {libelle}
        {detail && <small>{detail}</small>}
      </label>
      <div className="reg-curseur">
        <Curseur
          id={id}
          valeur={valeur}
          label={libelle}
          onChange={(niveau) => envoyer({ cmd: "setEclairage", [champ]: niveau })}
        />
      </div>
    </div>
  );
}

function Eclairage() {
  const eclairage = etatMoteur((s) => s.eclairage);
  if (eclairage === null) return <Note>Réglages indisponibles : le moteur ne répond pas.</Note>;
  return (
    <>
      <LigneCurseur
        id="curseur-retro"
        libelle="Rétroéclairage"
        detail="Commun à tous les panneaux"
        valeur={eclairage.retro}
        champ="retro"
      />
      <div className="reg-ligne">
        <div className="reg-lib" id="lbl-ecran-suit">
          L'écran suit le rétroéclairage
        </div>
        {/* Shows the stored state only: it moves when the engine reports the change. */}
        <Interrupteur
          id="lbl-ecran-suit"
          checked={eclairage.ecranSuitRetro}
          onChange={(ecranSuitRetro) => envoyer({ cmd: "setEclairage", ecranSuitRetro })}
        />
      </div>
      {!eclairage.ecranSuitRetro && (
        <LigneCurseur id="curseur-ecran" libelle="Écran" valeur={eclairage.ecran} champ="ecran" />
      )}
    </>
  );
}

function Apparence() {
  const pref = etatTheme((s) => s.pref);
  const setPref = etatTheme((s) => s.setPref);
  return (
    <>
      <div className="reg-ligne">
        <div className="reg-lib">Thème</div>
        <div className="seg" role="radiogroup" aria-label="Thème">
          {THEMES.map(([valeur, texte]) => (
            <button
              key={valeur}
              type="button"
              role="radio"
              aria-checked={valeur === pref}
              onClick={() => setPref(valeur)}
            >
              {texte}
            </button>
          ))}
        </div>
      </div>
      {pref === "auto" && <Note>Auto suit le thème de Windows (clair ou sombre).</Note>}
    </>
  );
}

function Application({ ouvert, onJournal }) {
  const engineVersion = etatMoteur((s) => s.engineVersion);
  // null until the host has answered once: the row stays hidden until then.
  const [demarrageAuto, setDemarrageAuto] = useState(null);

  // Read at every opening: the entry may have changed outside the page since.
  useEffect(() => {
    if (ouvert) lireDemarrageAuto().then(setDemarrageAuto);
  }, [ouvert]);

  const basculer = (voulu) => {
    // The switch moves at once; a refusal brings back whatever the host really has.
    setDemarrageAuto(voulu);
    ecrireDemarrageAuto(voulu).catch(() => lireDemarrageAuto().then(setDemarrageAuto));
  };

  return (
    <>
      {demarrageAuto !== null && (
        <div className="reg-ligne">
          <div className="reg-lib" id="lbl-demarrage-auto">
            Lancer au démarrage de Windows
            <small>L'app démarre cachée dans la zone de notification</small>
          </div>
          <Interrupteur id="lbl-demarrage-auto" checked={demarrageAuto} onChange={basculer} />
        </div>
      )}
      <div className="reg-ligne">
        <div className="reg-lib">
          Fermer la fenêtre la réduit dans la zone de notification
          <small>Clic sur l'icône pour la rouvrir, « Quitter » dans son menu pour arrêter les panneaux</small>
        </div>
      </div>
      <div className="reg-ligne">
        <div className="reg-lib">
          Version
          <small>
            Application {VERSION_APP}, moteur {engineVersion ?? "injoignable"}
          </small>
        </div>
        <button type="button" className="btn-secondaire" onClick={onJournal}>
          Journal
        </button>
      </div>
    </>
  );
}

/**
 * The settings sheet: panel lighting, theme, start with Windows and versions. Each part
 * selects only the store fields it shows, so an engine message about anything else
 * renders none of it; memoised, so the main view's own renders pass it by too.
 */
export const VoletReglages = memo(function VoletReglages({ ouvert, onFermer, onJournal }) {
  return (
    <Volet titre="Réglages" ouvert={ouvert} onFermer={onFermer}>
      <section className="reg-section" id="reg-eclairage">
        <h3>Éclairage des panneaux</h3>
        <Eclairage />
      </section>
      <section className="reg-section">
        <h3>Apparence</h3>
        <Apparence />
      </section>
      <section className="reg-section">
        <h3>Application</h3>
        <Application ouvert={ouvert} onJournal={onJournal} />
      </section>
    </Volet>
  );
});
