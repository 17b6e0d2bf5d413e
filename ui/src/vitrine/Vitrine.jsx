import { useEffect, useLayoutEffect, useRef, useState } from "react";
import jour from "../assets/jour.png";
import nuitAllume from "../assets/nuit_allume.png";
import nuitEteint from "../assets/nuit_eteint.png";
import { dessinerEtoiles } from "./etoiles.js";
import { ancreBulle, boiteZone, BULLES, matricePerspective, quadrilatereOled, ZONES } from "./geometrie.js";
import { dessinerOled, HAUTEUR_OLED, LARGEUR_OLED } from "./oled.js";
import "./vitrine.css";

const POLICE_CHIFFRES = '700 23px "JetBrains Mono"';

// The ghost's grey, as the filter chain grayscale(1) brightness(b) contrast(c) written out
// primitive by primitive. WebKit's contrast() also lights the transparent parts of the box
// it filters (the whole band, here) and the parts an opacity has already faded; these
// primitives work on unpremultiplied colours, so what is transparent stays transparent and
// both web views draw the same ghost.
const GRIS = "0.2126 0.7152 0.0722 0 0 ".repeat(3) + "0 0 0 1 0";
function FiltreFantome({ id, luminosite, contraste }) {
  const droite = (pente, origine = 0) =>
    ["feFuncR", "feFuncG", "feFuncB"].map((F) => <F key={F} type="linear" slope={pente} intercept={origine} />);
  return (
    <filter id={id} colorInterpolationFilters="sRGB">
      <feColorMatrix type="matrix" values={GRIS} />
      <feComponentTransfer>{droite(luminosite)}</feComponentTransfer>
      <feComponentTransfer>{droite(contraste, Math.round((1 - contraste) * 500) / 1000)}</feComponentTransfer>
    </filter>
  );
}

const SOL = <div className="sol" aria-hidden="true" />;

const ZONE_INFOS = {
  tfr: "Bouton TFR : transférer",
  molette: "Molette : standby, un cran de 25 kHz",
};

/**
 * The live replica of the radio panel: the photographs on their sky, the OLED drawn in
 * perspective onto the photographed screen, and hit zones over the TFR key and the knob.
 * It holds no engine state: the main view passes everything in.
 */
export function Vitrine({ nuit, niveauRetro, niveauEcran, ecran, fantome, absent, onTfr, onMolette }) {
  const [taille, setTaille] = useState({ w: 0, h: 0 });
  const [survol, setSurvol] = useState(null);
  const photoRef = useRef(null);
  const etoilesRef = useRef(null);
  const oledRef = useRef(null);
  // The font can finish loading after any number of renders: it must redraw the latest.
  const dernierEcran = useRef(ecran);

  const interactif = !fantome && !absent && ecran.mode === "freq";

  useEffect(() => {
    const photo = photoRef.current;
    const observateur = new ResizeObserver(() => {
      const w = photo.clientWidth;
      const h = photo.clientHeight;
      setTaille((t) => (t.w === w && t.h === h ? t : { w, h }));
      dessinerEtoiles(etoilesRef.current);
    });
    observateur.observe(photo);
    return () => observateur.disconnect();
  }, []);

  // Before paint, so a new frequency never shows a frame late.
  useLayoutEffect(() => {
    dernierEcran.current = ecran;
    const canvas = oledRef.current;
    dessinerOled(canvas, ecran);
    // The first drawing may have used a fallback face; draw again once ours is there.
    document.fonts?.load(POLICE_CHIFFRES).then(
      () => dessinerOled(canvas, dernierEcran.current),
      () => {},
    );
  }, [ecran]);

  const classesPhoto = ["photo", fantome && "fantome", absent && "absent"].filter(Boolean).join(" ");
  const place = taille.w > 0;
  const styleOled = {
    opacity: nuit ? 0.55 + 0.45 * niveauEcran : 0.75 + 0.25 * niveauEcran,
    transform: place ? matricePerspective(LARGEUR_OLED, HAUTEUR_OLED, quadrilatereOled(taille)) : undefined,
    // Unmapped, the canvas would sit flat at the box's corner: it shows only once placed.
    visibility: place ? undefined : "hidden",
  };
  // The day photo and the night photos each in a layer of their own, which the theme
  // cross-fades (vitrine.css): the lit photo shows by the backlight's level within its layer,
  // whatever the theme.
  const photos = (
    <>
      <div className="calque jour">
        <img src={jour} alt="" draggable={false} />
      </div>
      <div className="calque nuit">
        <img className="nuit-eteint" src={nuitEteint} alt="" draggable={false} />
        <img
          className="nuit-allume"
          src={nuitAllume}
          alt=""
          draggable={false}
          style={{ opacity: niveauRetro ** 0.7 }}
        />
      </div>
    </>
  );

  const zone = (cle, actions) => (
    <button
      type="button"
      className="zone"
      aria-label={ZONE_INFOS[cle]}
      disabled={!interactif}
      style={boiteZone(ZONES[cle], taille)}
      onPointerEnter={() => setSurvol(cle)}
      onPointerLeave={() => setSurvol(null)}
      onFocus={() => setSurvol(cle)}
      onBlur={() => setSurvol(null)}
      {...actions}
    />
  );

  const bulle = survol && interactif ? ancreBulle(ZONES[survol], taille) : null;

  return (
    <div className="vitrine">
      <div className="ciel jour" />
      {/* The glow under the panel, by day, and at night in the night sky's layer (vitrine.css). */}
      {SOL}
      <div className="ciel nuit">
        <canvas className="etoiles" ref={etoilesRef} />
        <div className="halo" aria-hidden="true" />
        {SOL}
      </div>
      <div className={classesPhoto} ref={photoRef} role="img" aria-label="Panneau COM">
        {photos}
        {/* The same photos in the ghost's grey, faded in over the coloured ones (vitrine.css). */}
        <div className="gris" aria-hidden="true">
          {photos}
        </div>
        <canvas className="oled" ref={oledRef} width={LARGEUR_OLED} height={HAUTEUR_OLED} style={styleOled} />
        {place && (
          <>
            {zone("tfr", { onClick: () => interactif && onTfr() })}
            {zone("molette", {
              onClick: () => interactif && onMolette(1),
              // One event, one notch: the size of the scroll is not read.
              onWheel: (evenement) => interactif && onMolette(evenement.deltaY < 0 ? 1 : -1),
            })}
          </>
        )}
      </div>
      <div className="grain" aria-hidden="true" />
      <div className="fondu" aria-hidden="true" />
      <svg className="filtres" aria-hidden="true" width="0" height="0">
        <FiltreFantome id="fantome-jour" luminosite={1.5} contraste={0.9} />
        <FiltreFantome id="fantome-nuit" luminosite={2.6} contraste={0.8} />
      </svg>
      {bulle && (
        <div className="bulle" role="tooltip" style={bulle}>
          {BULLES[survol]}
        </div>
      )}
    </div>
  );
}
