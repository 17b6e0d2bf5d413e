// Where the panel's screen, TFR key and knob lie on the photographs, as fractions of the
// photo box (x of its width, y of its height), and the layout computed from them.

export const ZONES = {
  // Corners top left, top right, bottom right, bottom left.
  oled: [
    [0.2421, 0.3982],
    [0.4274, 0.4047],
    [0.4404, 0.5278],
    [0.2534, 0.5243],
  ],
  tfr: { x0: 0.4926, y0: 0.4193, x1: 0.5833, y1: 0.5333 },
  molette: { x0: 0.6191, y0: 0.2932, x1: 0.823, y1: 0.5465 },
};

export const BULLES = {
  tfr: "TFR : transfert",
  molette: "Tourner : standby",
};

// A little slack around each hit zone so that a click on the edge of the key still counts.
const MARGE_ZONE = 4;

/** The screen quadrilateral in photo-box pixels for a box of `taille` {w, h}. */
export function quadrilatereOled({ w, h }) {
  return ZONES.oled.map(([x, y]) => [x * w, y * h]);
}

/**
 * The CSS transform that maps a w x h canvas, placed at the box's top left corner with
 * its origin there, onto the quadrilateral `quad` (four [x, y] corners in pixels).
 */
export function matricePerspective(w, h, quad) {
  const [[x0, y0], [x1, y1], [x2, y2], [x3, y3]] = quad;
  const dx1 = x1 - x2;
  const dx2 = x3 - x2;
  const dx3 = x0 - x1 + x2 - x3;
  const dy1 = y1 - y2;
  const dy2 = y3 - y2;
  const dy3 = y0 - y1 + y2 - y3;
  const det = dx1 * dy2 - dx2 * dy1;
  const g = (dx3 * dy2 - dx2 * dy3) / det;
  const k = (dx1 * dy3 - dx3 * dy1) / det;
  const a = x1 - x0 + g * x1;
  const b = x3 - x0 + k * x3;
  const d = y1 - y0 + g * y1;
  const e = y3 - y0 + k * y3;
  // Column-major; String() writes the shortest text that reads back as the same double.
  const termes = [a / w, d / w, 0, g / w, b / h, e / h, 0, k / h, 0, 0, 1, 0, x0, y0, 0, 1];
  return `matrix3d(${termes.map(String).join(",")})`;
}

/** The hit box of a zone in pixels, margin included. */
export function boiteZone({ x0, y0, x1, y1 }, { w, h }) {
  return {
    left: x0 * w - MARGE_ZONE,
    top: y0 * h - MARGE_ZONE,
    width: (x1 - x0) * w + 2 * MARGE_ZONE,
    height: (y1 - y0) * h + 2 * MARGE_ZONE,
  };
}

/** Where a zone's tooltip points: the middle of its top edge, 2 px above it. */
export function ancreBulle({ x0, y0, x1 }, { w, h }) {
  return { left: ((x0 + x1) / 2) * w, top: y0 * h - 2 };
}
