import { describe, expect, it } from "vitest";
import { dessinerEtoiles, generateurEtoiles } from "./etoiles.js";

describe("generateurEtoiles", () => {
  it("starts from seed 7 with the known first draws", () => {
    const suivant = generateurEtoiles();
    expect([suivant(), suivant(), suivant()].map((v) => Number(v.toPrecision(6)))).toEqual([
      5.47841e-5, 0.920765, 0.289237,
    ]);
  });

  it("restarts at every call, so the sky is the same every time", () => {
    const a = generateurEtoiles();
    const b = generateurEtoiles();
    const tirages = Array.from({ length: 50 }, () => a());
    expect(Array.from({ length: 50 }, () => b())).toEqual(tirages);
    expect(tirages.every((t) => t >= 0 && t <= 1)).toBe(true);
  });
});

function toile(clientWidth, clientHeight, avecContexte = true) {
  const appels = [];
  const ctx = {
    fillStyle: null,
    scale: (...a) => appels.push(["scale", ...a]),
    fillRect(...a) {
      appels.push(["fillRect", this.fillStyle, ...a]);
    },
    beginPath: () => {},
    arc: (...a) => appels.push(["arc", ...a]),
    fill() {
      appels.push(["fill", this.fillStyle]);
    },
  };
  const getContext = () => (avecContexte ? ctx : null);
  return { appels, canvas: { clientWidth, clientHeight, width: 300, height: 150, getContext } };
}

describe("dessinerEtoiles", () => {
  it.each([
    [1, 460, 340],
    [1.25, 575, 425],
    [2, 920, 680],
    [3, 920, 680],
  ])("at device pixel ratio %s sizes a 460 x 340 band to %s x %s", (ratio, w, h) => {
    const { canvas, appels } = toile(460, 340);
    dessinerEtoiles(canvas, ratio);
    expect([canvas.width, canvas.height]).toEqual([w, h]);
    expect(appels[0]).toEqual(["scale", Math.min(ratio, 2), Math.min(ratio, 2)]);
  });

  it("draws 1400 dust stars then 150 bright ones, the first dust star from the first draws", () => {
    const { canvas, appels } = toile(460, 340);
    dessinerEtoiles(canvas, 1);
    const [premier] = appels.filter(([nom]) => nom === "fillRect");
    expect(premier[1]).toBe("rgba(255,255,255,0.050)");
    expect(premier[2]).toBeCloseTo(0.920765 * 460, 3);
    expect(premier[3]).toBeCloseTo(0.289237 * 340 * 0.9, 3);
    expect(premier.slice(4)).toEqual([1, 1]);
    const poussieres = appels.filter(([nom, , , , w, h]) => nom === "fillRect" && w === 1 && h === 1);
    expect(poussieres).toHaveLength(1400);
    expect(poussieres.every(([, , , y]) => y <= 340 * 0.9)).toBe(true);
    const disques = appels.filter(([nom]) => nom === "arc");
    expect(disques).toHaveLength(150);
    expect(disques.every(([, , y, r]) => y <= 340 * 0.78 && r >= 0.5 && r <= 2)).toBe(true);
    // Every disc over 1.4 px carries a two-bar glint.
    const glints = appels.filter(([nom, , , , w, h]) => nom === "fillRect" && !(w === 1 && h === 1));
    expect(glints.length).toBe(2 * disques.filter(([, , , r]) => r > 1.4).length);
    const styles = appels.filter(([nom]) => nom === "fillRect" || nom === "fill").map(([, style]) => style);
    expect(styles.filter((s) => !/^rgba\(\d+,\d+,\d+,\d\.\d{3}\)$/.test(s))).toEqual([]);
  });

  it.each([
    ["zero width", 0, 340],
    ["zero height", 460, 0],
  ])("with %s leaves the canvas alone", (_cas, w, h) => {
    const { canvas, appels } = toile(w, h);
    dessinerEtoiles(canvas, 1);
    expect([canvas.width, canvas.height, appels.length]).toEqual([300, 150, 0]);
  });

  it("without a 2D context resizes, which clears, and draws nothing", () => {
    const { canvas, appels } = toile(460, 340, false);
    dessinerEtoiles(canvas, 1);
    expect([canvas.width, canvas.height, appels.length]).toEqual([460, 340, 0]);
  });
});
