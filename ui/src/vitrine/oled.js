import { formatMhz } from "../commun/format.js";

// The panel's screen: 128 x 64 pixels, each either lit pale blue or off.
export const LARGEUR_OLED = 128;
export const HAUTEUR_OLED = 64;
export const PIXEL_ALLUME = [219, 238, 255, 255];
// Anti-aliased edges at or under this alpha count as off, so the screen stays crisp.
const SEUIL_ALPHA = 120;
const TIRETS = "---.---";
// Advance of one character of the 23 px face: the tuning bar spans the last three.
const CHASSE = 13.8;

export function policeOled(taille) {
  return `700 ${taille}px "JetBrains Mono", ui-monospace, monospace`;
}

/**
 * What to draw for an `EtatEcran`: texts {taille, align, x, y, texte} and the tuning bar,
 * or null when the screen is dark.
 */
export function miseEnPageOled(ecran) {
  if (ecran.mode === "off") return null;
  const freq = ecran.mode === "freq";
  return {
    textes: [
      { taille: 9, align: "left", x: 3, y: 25, texte: "ACT" },
      { taille: 9, align: "left", x: 3, y: 56, texte: "STB" },
      { taille: 23, align: "right", x: 125, y: 27, texte: freq ? formatMhz(ecran.act) : TIRETS },
      { taille: 23, align: "right", x: 125, y: 57, texte: freq ? formatMhz(ecran.stb) : TIRETS },
    ],
    barre: freq ? { x: 125 - 3 * CHASSE, y: 60, w: 3 * CHASSE, h: 2 } : null,
  };
}

/** Turns RGBA pixels, in place, into lit or fully transparent ones. */
export function seuillerPixels(donnees) {
  const [r, v, b, a] = PIXEL_ALLUME;
  for (let i = 0; i < donnees.length; i += 4) {
    const allume = donnees[i + 3] > SEUIL_ALPHA;
    donnees[i] = r;
    donnees[i + 1] = v;
    donnees[i + 2] = b;
    donnees[i + 3] = allume ? a : 0;
  }
  return donnees;
}

/** Draws `ecran` into the 128 x 64 canvas. */
export function dessinerOled(canvas, ecran) {
  // Every drawing reads its pixels back, so the context is kept in memory, not on the GPU.
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  if (!ctx) return;
  ctx.clearRect(0, 0, LARGEUR_OLED, HAUTEUR_OLED);
  const page = miseEnPageOled(ecran);
  if (!page) return;
  ctx.fillStyle = "#fff";
  ctx.textBaseline = "alphabetic";
  for (const { taille, align, x, y, texte } of page.textes) {
    ctx.font = policeOled(taille);
    ctx.textAlign = align;
    ctx.fillText(texte, x, y);
  }
  if (page.barre) ctx.fillRect(page.barre.x, page.barre.y, page.barre.w, page.barre.h);
  const image = ctx.getImageData(0, 0, LARGEUR_OLED, HAUTEUR_OLED);
  seuillerPixels(image.data);
  ctx.putImageData(image, 0, 0);
}
