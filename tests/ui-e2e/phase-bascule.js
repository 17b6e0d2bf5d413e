// How far each part of the window has gone through a theme switch in one frame, from the
// pictures at rest before and after it. Shared by the host's and Chromium's live checks; it
// takes no import, so that a browser page can run it from its text as well.
//
// A part's way is the median, over the channels of its pixels that change by 40 levels or more
// between the two ends, of (frame - before) / (after - before): 0 at the start, 1 at the end.
// The band's sky, which the replica's night layer covers, and the app box below the band must
// go together; every pixel of the band must stay within the range between the ends, give or
// take a tolerance, or some layer of it was not drawn; so must the pixels of any zone given.

/**
 * @param {{avant: ArrayLike<number>, apres: ArrayLike<number>, image: ArrayLike<number>,
 *   largeur: number, pas: number, tolerance: number, zones?: number[][]}} p  three pictures of
 *   one size, `pas` bytes a pixel (3 for RGB, 4 for RGBA), `largeur` pixels a row; `zones`, as
 *   [x, y, width, height], are held to the range between the ends besides the band
 * @returns {{ciel: number|null, app: number|null, hors: number, pire: {ecart: number, x?: number, y?: number}}}
 *   the way of the band's sky and of the app box (null where nothing changes), how many pixels
 *   of the band and the zones stray beyond the tolerance, and the worst of them
 */
export function phaseBascule({ avant, apres, image, largeur, pas, tolerance, zones = [] }) {
  // The part's pixels given as [x0, x1) x [y0, y1) rectangles, every other row and column: a
  // median needs no more, and a frame is read in a few milliseconds.
  const chemin = (rectangles) => {
    let n = 0;
    const valeurs = new Float64Array(rectangles.reduce((s, [x0, x1, y0, y1]) => s + (x1 - x0) * (y1 - y0), 0) * 3);
    for (const [x0, x1, y0, y1] of rectangles) {
      for (let y = y0; y < y1; y += 2) {
        for (let p = (y * largeur + x0) * pas; p < (y * largeur + x1) * pas; p += 2 * pas) {
          for (let c = p; c < p + 3; c++) {
            const ecart = apres[c] - avant[c];
            if (ecart >= 40 || ecart <= -40) valeurs[n++] = (image[c] - avant[c]) / ecart;
          }
        }
      }
    }
    return n === 0 ? null : valeurs.subarray(0, n).sort()[n >> 1];
  };
  // The band's sky beside the panel, under the title bar and above the tabs; the app box from
  // just below the band to the window's foot.
  const ciel = chemin([
    [0, 40, 48, 250],
    [420, largeur, 48, 250],
  ]);
  const app = chemin([[0, largeur, 345, 640]]);
  let hors = 0;
  let pire = { ecart: 0 };
  // The band under the title bar, and the zones given.
  for (const [x, y0, l, h] of [[0, 44, largeur, 296], ...zones]) {
    for (let y = y0; y < y0 + h; y++) {
      for (let p = (y * largeur + x) * pas; p < (y * largeur + x + l) * pas; p += pas) {
        let ecart = 0;
        for (let c = p; c < p + 3; c++) {
          const [bas, haut] = avant[c] < apres[c] ? [avant[c], apres[c]] : [apres[c], avant[c]];
          ecart = Math.max(ecart, bas - image[c], image[c] - haut);
        }
        if (ecart > tolerance) hors++;
        if (ecart > pire.ecart) pire = { ecart, x: (p / pas) % largeur, y };
      }
    }
  }
  return { ciel, app, hors, pire };
}
