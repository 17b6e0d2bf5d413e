import { useCallback, useEffect, useRef, useState } from "react";
import { useFocusVolets } from "./app/focusVolets.js";
import { GardeRendu } from "./app/GardeRendu.jsx";
import {
  bandeau,
  etatEcran,
  lignesDetails,
  niveauEcran,
  niveauRetro,
  nomPanneau,
  standbyApresCran,
  suffixeFiche,
  voletApresEchap,
} from "./app/regles.js";
import "./app/app.css";
import { Onglets } from "./app/Onglets.jsx";
import { suivreSurvol } from "./app/survol.js";
import wordmark from "./assets/wordmark.png";
import { formatMhz } from "./commun/format.js";
import { Curseur } from "./controles/Curseur.jsx";
import { Icone } from "./controles/Icone.jsx";
import { ICONES } from "./controles/icones.js";
import { fermerFenetre, glisserFenetre, reduireFenetre } from "./hote/pont.js";
import { envoyer, etatMoteur } from "./moteur/lien.js";
import { estNuit, etatTheme } from "./theme/theme.js";
import { Vitrine } from "./vitrine/Vitrine.jsx";
import { VoletJournal } from "./volets/VoletJournal.jsx";
import { VoletReglages } from "./volets/VoletReglages.jsx";

const SANS_FREQUENCE = "–––.–––";

function BarreTitre({ onReglages }) {
  return (
    <header className="barre-titre" onPointerDown={glisserFenetre}>
      <div className="logo" role="group" aria-label="Vantorel Dudivu">
        <img src={wordmark} alt="Vantorel" draggable={false} />
        <span className="logo-sep" aria-hidden="true" />
        <span className="logo-dudivu">DUDIVU</span>
      </div>
      <div className="ctrl-fenetre">
        <button type="button" title="Réglages" aria-label="Réglages" onClick={onReglages}>
          <Icone d={ICONES.roue} className="roue" />
        </button>
        <span className="sep" aria-hidden="true" />
        <button type="button" title="Réduire" aria-label="Réduire" onClick={reduireFenetre}>
          <Icone d={ICONES.reduire} className="petit" />
        </button>
        <button
          type="button"
          className="fermer"
          title="Fermer (réduit dans la zone de notification)"
          aria-label="Fermer"
          onClick={fermerFenetre}
        >
          <Icone d={ICONES.fermer} className="petit" />
        </button>
      </div>
    </header>
  );
}

function Lecture({ com1, eteinte, onTfr }) {
  const freq = (khz) => (eteinte ? SANS_FREQUENCE : formatMhz(khz));
  return (
    <div className={eteinte ? "lecture eteint" : "lecture"} aria-live="polite">
      <div className="freq-bloc">
        <span className="freq-lib">Active</span>
        <span className="freq">{freq(com1?.active)}</span>
      </div>
      <button
        type="button"
        className="btn-tfr"
        title="Transférer : la standby devient active (comme le bouton TFR)"
        aria-label="Transférer : la standby devient active"
        disabled={eteinte}
        onClick={onTfr}
      >
        <Icone d={ICONES.transfert} />
      </button>
      <div className="freq-bloc droite">
        <span className="freq-lib">Standby</span>
        <span className="freq standby">{freq(com1?.standby)}</span>
      </div>
    </div>
  );
}

function Fiche({ panneau, detailsOuverts, onDetails }) {
  return (
    <>
      <div className="fiche">
        <span className="pastille ok" aria-hidden="true" />
        <span className="fiche-texte">
          <b>Panneau branché</b>
          {suffixeFiche(panneau)}
        </span>
        <button
          type="button"
          className="btn-depliant"
          aria-expanded={detailsOuverts}
          aria-controls="details"
          onClick={onDetails}
        >
          Détails <Icone d={ICONES.chevron} />
        </button>
      </div>
      {detailsOuverts && (
        <div className="depliant" id="details">
          {lignesDetails(panneau).map(([libelle, valeur, mono]) => (
            <div className="ligne" key={libelle}>
              <span className="ligne-lib">{libelle}</span>
              <span className={mono ? "ligne-val mono" : "ligne-val"}>{valeur}</span>
            </div>
          ))}
        </div>
      )}
    </>
  );
}

function Vide({ elements }) {
  return (
    <ul className="vide">
      {elements.map(([icone, texte]) => (
        <li key={texte}>
          <Icone d={icone} />
          <span>{texte}</span>
        </li>
      ))}
    </ul>
  );
}

// What stands in for the replica and for the body while they cannot be drawn: the window keeps
// its title bar and its buttons, and says calmly when the view comes back.
const SECOURS_VITRINE = <div className="vitrine secours" />;
const SECOURS_CORPS = (
  <div className="corps">
    <div className="contenu">
      <Vide elements={[[ICONES.info, "L'affichage reprendra au prochain message du moteur."]]} />
    </div>
  </div>
);

/** The main view: replica, title bar, status, read-out, panel card, lighting and sheets. */
export function App() {
  const wsConnected = etatMoteur((s) => s.wsConnected);
  const mock = etatMoteur((s) => s.mock);
  const sim = etatMoteur((s) => s.sim);
  const panels = etatMoteur((s) => s.panels);
  const eclairage = etatMoteur((s) => s.eclairage);
  const nuit = etatTheme(estNuit);

  const [voletOuvert, setVoletOuvert] = useState(null);
  const [ongletActif, setOngletActif] = useState(0);
  const [detailsOuverts, setDetailsOuverts] = useState(false);
  const racine = useRef(null);
  useFocusVolets(racine, voletOuvert);

  // The list shrank below the selection (or emptied): back to the first tab at once.
  if (ongletActif !== 0 && ongletActif >= panels.length) setOngletActif(0);

  const com1 = sim.com1;
  const lien = wsConnected && panels.length > 0;
  const lectureEteinte = !(lien && sim.connected && com1);
  const panneau = panels[ongletActif] ?? panels[0];
  const titre = bandeau({ wsConnected, sim, panels, mock });

  const tfr = () => {
    if (com1) envoyer({ cmd: "swap" });
  };
  const molette = (sens) => {
    // Each notch starts from the last reported standby; the read-out follows the echo.
    if (com1) envoyer({ cmd: "setStandby", khz: standbyApresCran(com1.standby, sens) });
  };
  const retro = (niveau) => envoyer({ cmd: "setEclairage", retro: niveau });

  // Stable, so the memoised sheets are not rendered by the main view's own renders.
  const ouvrirReglages = useCallback(() => setVoletOuvert("reglages"), []);
  const ouvrirJournal = useCallback(() => setVoletOuvert("journal"), []);
  const fermerVolets = useCallback(() => setVoletOuvert(null), []);

  useEffect(() => {
    const surTouche = (evenement) => {
      if (evenement.key === "Escape") setVoletOuvert(voletApresEchap);
    };
    document.addEventListener("keydown", surTouche);
    return () => document.removeEventListener("keydown", surTouche);
  }, []);

  useEffect(() => {
    document.documentElement.setAttribute("data-theme", nuit ? "nuit" : "jour");
  }, [nuit]);

  useEffect(() => suivreSurvol(), []);

  // An open sheet covers the whole view: what lies under it can be neither seen nor reached,
  // so it leaves the tab order, the pointer and the accessibility tree. React 18 does not
  // know `inert`, so it is given as a plain attribute text.
  const sousVolet = voletOuvert === null ? {} : { inert: "", "aria-hidden": "true" };

  return (
    <div className="app" ref={racine}>
      <div className="vue" {...sousVolet}>
        <GardeRendu secours={SECOURS_VITRINE}>
          <Vitrine
            nuit={nuit}
            niveauRetro={niveauRetro(eclairage)}
            niveauEcran={niveauEcran(eclairage)}
            ecran={etatEcran(lien, sim)}
            fantome={wsConnected && panels.length === 0}
            absent={!wsConnected}
            onTfr={tfr}
            onMolette={molette}
          />
        </GardeRendu>
        <BarreTitre onReglages={ouvrirReglages} />
        <GardeRendu secours={SECOURS_CORPS}>
          {lien && panels.length >= 2 && <Onglets panels={panels} actif={ongletActif} onChoisir={setOngletActif} />}
          <div className="corps">
            <div className="contenu">
              <output className={`titre ${titre.cls}`} aria-live="polite">
                <span className="point" aria-hidden="true" />
                <div>
                  <h1>{titre.h}</h1>
                  <p>{titre.p}</p>
                </div>
              </output>
              {lien && <Lecture com1={com1} eteinte={lectureEteinte} onTfr={tfr} />}
              {lien && !sim.connected && (
                <p className="ecran-note">Les fréquences s'afficheront quand le simulateur sera lancé.</p>
              )}
              {lien && panneau && (
                <Fiche
                  panneau={panneau}
                  detailsOuverts={detailsOuverts}
                  onDetails={() => setDetailsOuverts((o) => !o)}
                />
              )}
              {wsConnected && panels.length === 0 && (
                <Vide
                  elements={[
                    sim.connected ? [ICONES.coche, "Simulateur connecté."] : [ICONES.info, "Simulateur : en attente."],
                    [ICONES.usb, "Panneau : en attente du câble USB. Il apparaît tout seul, sans rien configurer."],
                  ]}
                />
              )}
              {!wsConnected && (
                <Vide
                  elements={[
                    [ICONES.info, "Les panneaux et les fréquences réapparaîtront dès que le moteur répondra."],
                  ]}
                />
              )}
            </div>
            {lien && eclairage && (
              <div className="lumiere">
                <Icone d={ICONES.soleil} className="ico" />
                <label className="lumiere-lib" htmlFor="curseur-rapide">
                  Éclairage
                </label>
                <Curseur
                  id="curseur-rapide"
                  valeur={eclairage.retro}
                  label="Rétroéclairage des panneaux"
                  onChange={retro}
                />
                <button
                  type="button"
                  className="btn-icone"
                  title="Tous les réglages d'éclairage"
                  aria-label="Tous les réglages d'éclairage"
                  onClick={ouvrirReglages}
                >
                  <Icone d={ICONES.curseurs} />
                </button>
              </div>
            )}
          </div>
        </GardeRendu>
      </div>
      {/* A sheet that cannot be drawn closes, or the view it covers would stay out of reach;
          opening one again tries again. */}
      <GardeRendu surEchec={fermerVolets} remise={voletOuvert}>
        <VoletReglages ouvert={voletOuvert === "reglages"} onFermer={fermerVolets} onJournal={ouvrirJournal} />
        <VoletJournal ouvert={voletOuvert === "journal"} onFermer={ouvrirReglages} />
      </GardeRendu>
    </div>
  );
}
