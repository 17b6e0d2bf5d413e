// The night sky: a fixed scatter of stars, the same at every drawing, stretched to the band.

const COULEURS = ["255,255,255", "214,228,255", "255,240,222", "190,214,255"];
const POUSSIERES = 1400;
const BRILLANTES = 150;
const MODULE = 2147483647;
// Past this the backing store costs memory for detail nobody sees.
const RATIO_MAX = 2;

/** The minimal-standard multiplicative congruential generator: draws in [0, 1]. */
export function generateurEtoiles(graine = 7) {
  let etat = graine;
  return () => {
    etat = (etat * 16807) % MODULE;
    return (etat - 1) / (MODULE - 1);
  };
}

const rgba = (couleur, alpha) => `rgba(${couleur},${alpha.toFixed(3)})`;

/** Sizes the starfield canvas to its displayed size and draws the stars. */
export function dessinerEtoiles(canvas, ratioEcran = globalThis.devicePixelRatio || 1) {
  const w = canvas.clientWidth;
  const h = canvas.clientHeight;
  if (!w || !h) return;
  const r = Math.min(ratioEcran, RATIO_MAX);
  canvas.width = Math.round(w * r);
  canvas.height = Math.round(h * r);
  const ctx = canvas.getContext("2d");
  if (!ctx) return;
  ctx.scale(r, r);

  const suivant = generateurEtoiles();
  for (let i = 0; i < POUSSIERES; i++) {
    const alpha = 0.05 + 0.28 * suivant();
    const x = suivant() * w;
    const y = suivant() * h * 0.9;
    ctx.fillStyle = rgba(COULEURS[i % 4], alpha);
    ctx.fillRect(x, y, 1, 1);
  }
  for (let i = 0; i < BRILLANTES; i++) {
    const x = suivant() * w;
    const y = suivant() * h * 0.78;
    const rayon = 0.5 + 1.5 * suivant() ** 2.2;
    const alpha = 0.35 + 0.65 * suivant();
    const couleur = COULEURS[i % 4];
    ctx.fillStyle = rgba(couleur, alpha);
    ctx.beginPath();
    ctx.arc(x, y, rayon, 0, 2 * Math.PI);
    ctx.fill();
    if (rayon > 1.4) {
      ctx.fillStyle = rgba(couleur, alpha * 0.3);
      ctx.fillRect(x - 3 * rayon, y - 0.5, 6 * rayon, 1);
      ctx.fillRect(x - 0.5, y - 3 * rayon, 1, 6 * rayon);
    }
  }
}
