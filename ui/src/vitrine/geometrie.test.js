import { describe, expect, it } from "vitest";
import { ancreBulle, boiteZone, matricePerspective, quadrilatereOled, ZONES } from "./geometrie.js";

const BANDE = { w: 460, h: 340 };

/** Where the CSS matrix sends canvas point (X, Y): the column-major 4 x 4 applied, divided by w. */
function appliquer(matrice, X, Y) {
  const m = matrice.slice("matrix3d(".length, -1).split(",").map(Number);
  const q = m[3] * X + m[7] * Y + m[15];
  return [(m[0] * X + m[4] * Y + m[12]) / q, (m[1] * X + m[5] * Y + m[13]) / q];
}

describe("matricePerspective", () => {
  const matrice = matricePerspective(128, 64, quadrilatereOled(BANDE));

  it("gives the 460 x 340 band's sixteen terms, joined without blanks", () => {
    expect(matrice).toMatch(/^matrix3d\([^ ]+\)$/);
    const termes = matrice.slice(9, -1).split(",").map(Number);
    const attendus = [
      0.703826, 0.0437937, 0, 1.92794e-4, 0.0615368, 0.639807, 0, -1.68851e-4, 0, 0, 1, 0, 111.366, 135.388, 0, 1,
    ];
    expect(termes).toHaveLength(16);
    termes.forEach((t, i) => expect(Number(t.toPrecision(6)), `term ${i}`).toBe(attendus[i]));
  });

  it("writes each term in its shortest round-tripping form", () => {
    for (const texte of matrice.slice(9, -1).split(",")) expect(String(Number(texte))).toBe(texte);
  });

  it.each([
    ["top left", 0, 0, [111.37, 135.39]],
    ["top right", 128, 0, [196.6, 137.6]],
    ["bottom right", 128, 64, [202.58, 179.45]],
    ["bottom left", 0, 64, [116.56, 178.26]],
    ["centre", 64, 32, [157.29, 157.57]],
  ])("sends the canvas %s to its place on the photo", (_coin, X, Y, [x, y]) => {
    const [px, py] = appliquer(matrice, X, Y);
    expect(px).toBeCloseTo(x, 1);
    expect(py).toBeCloseTo(y, 1);
  });

  it("maps onto any quadrilateral, a plain rectangle giving a plain scale", () => {
    const termes = matricePerspective(128, 64, [
      [10, 20],
      [266, 20],
      [266, 148],
      [10, 148],
    ])
      .slice(9, -1)
      .split(",")
      .map(Number);
    expect(termes).toEqual([2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 10, 20, 0, 1]);
  });
});

describe("zone boxes and tooltip anchors on a 460 x 340 band", () => {
  it.each([
    ["tfr", { left: 222.596, top: 138.562, width: 49.722, height: 46.76 }, { left: 247.457, top: 140.562 }],
    ["molette", { left: 280.786, top: 95.688, width: 101.794, height: 94.122 }, { left: 331.683, top: 97.688 }],
  ])("%s", (cle, boite, ancre) => {
    const b = boiteZone(ZONES[cle], BANDE);
    for (const [cote, valeur] of Object.entries(boite)) expect(b[cote], cote).toBeCloseTo(valeur, 3);
    const a = ancreBulle(ZONES[cle], BANDE);
    expect(a.left).toBeCloseTo(ancre.left, 3);
    expect(a.top).toBeCloseTo(ancre.top, 3);
  });
});
