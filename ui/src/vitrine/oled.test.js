import { describe, expect, it } from "vitest";
import { dessinerOled, miseEnPageOled, PIXEL_ALLUME, policeOled, seuillerPixels } from "./oled.js";

describe("policeOled", () => {
  it.each([
    [9, '700 9px "JetBrains Mono", ui-monospace, monospace'],
    [23, '700 23px "JetBrains Mono", ui-monospace, monospace'],
  ])("at %s px", (taille, police) => expect(policeOled(taille)).toBe(police));
});

describe("miseEnPageOled", () => {
  const libelles = [
    { taille: 9, align: "left", x: 3, y: 25, texte: "ACT" },
    { taille: 9, align: "left", x: 3, y: 56, texte: "STB" },
  ];
  const chiffres = (haut, bas) => [
    { taille: 23, align: "right", x: 125, y: 27, texte: haut },
    { taille: 23, align: "right", x: 125, y: 57, texte: bas },
  ];

  it.each([
    [
      "freq",
      { mode: "freq", act: 118000, stb: 136975 },
      { textes: [...libelles, ...chiffres("118.000", "136.975")], barre: { x: 83.6, y: 60, w: 41.4, h: 2 } },
    ],
    ["tirets", { mode: "tirets" }, { textes: [...libelles, ...chiffres("---.---", "---.---")], barre: null }],
    ["off", { mode: "off" }, null],
  ])("mode %s", (_mode, ecran, page) => {
    const obtenue = miseEnPageOled(ecran);
    if (page?.barre) {
      for (const cote of ["x", "w"]) expect(obtenue.barre[cote]).toBeCloseTo(page.barre[cote], 10);
      obtenue.barre = page.barre;
    }
    expect(obtenue).toEqual(page);
  });
});

// A whole screen's pixels: 1.5 s beside a light load, 3.3 s beside a load of 40 on 8 cores.
describe("seuillerPixels", { timeout: 40_000 }, () => {
  // [r, g, b, a] in, lit or not out.
  it.each([
    [[255, 255, 255, 255], true],
    [[0, 0, 0, 121], true],
    [[255, 255, 255, 120], false],
    [[12, 200, 7, 60], false],
    [[255, 255, 255, 0], false],
  ])("%j becomes lit: %s", (pixel, allume) => {
    const donnees = seuillerPixels(Uint8ClampedArray.from(pixel));
    expect([...donnees]).toEqual(allume ? PIXEL_ALLUME : [219, 238, 255, 0]);
  });

  it("leaves only the lit colour or full transparency over a whole screen", () => {
    const donnees = Uint8ClampedArray.from({ length: 128 * 64 * 4 }, (_, i) => (i * 37) % 256);
    seuillerPixels(donnees);
    for (let i = 0; i < donnees.length; i += 4) {
      const pixel = [...donnees.subarray(i, i + 4)];
      if (pixel[3] === 0) expect(pixel.slice(0, 3)).toEqual([219, 238, 255]);
      else expect(pixel).toEqual(PIXEL_ALLUME);
    }
  });
});

// A 2D context that records what is asked of it and hands back one opaque pixel.
function contexteEnregistreur() {
  const appels = [];
  const ctx = new Proxy(
    {
      getImageData: (...a) => {
        appels.push(["getImageData", ...a]);
        return { data: Uint8ClampedArray.from([1, 2, 3, 200, 1, 2, 3, 10]) };
      },
      putImageData: (image, ...a) => appels.push(["putImageData", [...image.data], ...a]),
    },
    {
      get: (cible, nom) => cible[nom] ?? ((...a) => appels.push([nom, ...a])),
      set: (_cible, nom, valeur) => appels.push([`${nom}=`, valeur]) || true,
    },
  );
  return { appels, canvas: { getContext: (...a) => (appels.push(["getContext", ...a]), ctx) } };
}

describe("dessinerOled", () => {
  it("clears, draws the layout, then thresholds the read-back pixels", () => {
    const { appels, canvas } = contexteEnregistreur();
    dessinerOled(canvas, { mode: "tirets" });
    expect(appels).toEqual([
      ["getContext", "2d", { willReadFrequently: true }],
      ["clearRect", 0, 0, 128, 64],
      ["fillStyle=", "#fff"],
      ["textBaseline=", "alphabetic"],
      ["font=", policeOled(9)],
      ["textAlign=", "left"],
      ["fillText", "ACT", 3, 25],
      ["font=", policeOled(9)],
      ["textAlign=", "left"],
      ["fillText", "STB", 3, 56],
      ["font=", policeOled(23)],
      ["textAlign=", "right"],
      ["fillText", "---.---", 125, 27],
      ["font=", policeOled(23)],
      ["textAlign=", "right"],
      ["fillText", "---.---", 125, 57],
      ["getImageData", 0, 0, 128, 64],
      ["putImageData", [219, 238, 255, 255, 219, 238, 255, 0], 0, 0],
    ]);
  });

  it("draws the tuning bar in mode freq only", () => {
    const { appels, canvas } = contexteEnregistreur();
    dessinerOled(canvas, { mode: "freq", act: 121500, stb: 119125 });
    const rectangles = appels.filter(([nom]) => nom === "fillRect");
    expect(rectangles).toHaveLength(1);
    expect(appels.filter(([nom]) => nom === "fillText").map(([, texte]) => texte)).toEqual([
      "ACT",
      "STB",
      "121.500",
      "119.125",
    ]);
  });

  it("only clears the screen when it is off", () => {
    const { appels, canvas } = contexteEnregistreur();
    dessinerOled(canvas, { mode: "off" });
    expect(appels.map(([nom]) => nom)).toEqual(["getContext", "clearRect"]);
  });

  it("does nothing without a 2D context", () => {
    expect(() => dessinerOled({ getContext: () => null }, { mode: "freq", act: 1, stb: 2 })).not.toThrow();
  });
});
