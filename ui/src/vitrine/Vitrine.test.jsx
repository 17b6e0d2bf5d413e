import { act, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Vitrine } from "./Vitrine.jsx";
import { dessinerOled } from "./oled.js";

vi.mock("./oled.js", async (original) => ({ ...(await original()), dessinerOled: vi.fn() }));

// jsdom has no layout: the test plays the resize observer and gives the box its size.
let observateurs;
class FauxObservateur {
  constructor(rappel) {
    this.rappel = rappel;
    this.deconnecte = false;
    observateurs.push(this);
  }
  observe(element) {
    this.element = element;
  }
  disconnect() {
    this.deconnecte = true;
  }
}

beforeEach(() => {
  observateurs = [];
  vi.stubGlobal("ResizeObserver", FauxObservateur);
  // jsdom draws nothing; without a context the replica's drawings return at once.
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
  dessinerOled.mockClear();
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete document.fonts;
});

const FREQ = { mode: "freq", act: 118000, stb: 136975 };

function monter(props = {}) {
  const actions = { onTfr: vi.fn(), onMolette: vi.fn() };
  const tous = (p) => ({
    nuit: false,
    niveauRetro: 0.7,
    niveauEcran: 0.7,
    ecran: FREQ,
    fantome: false,
    absent: false,
    ...actions,
    ...props,
    ...p,
  });
  const vue = render(<Vitrine {...tous()} />);
  const $ = (s) => vue.container.querySelector(s);
  return {
    ...actions,
    $,
    rerendre: (p) => vue.rerender(<Vitrine {...tous(p)} />),
    dimensionner(w = 460, h = 340) {
      const photo = $(".photo");
      Object.defineProperty(photo, "clientWidth", { value: w, configurable: true });
      Object.defineProperty(photo, "clientHeight", { value: h, configurable: true });
      act(() => observateurs[0].rappel([]));
    },
    zone: (nom) => $(`button.zone[aria-label^="${nom}"]`),
    vue,
  };
}

// Its first case renders the replica in jsdom for the first time: 0.4 s beside a light load,
// 1.4 s beside a load of 30 on 8 cores.
describe("Vitrine layers", { timeout: 40_000 }, () => {
  it("stacks the sky, stars, halo, glow, photo box, grain and fade in order", () => {
    const { $ } = monter();
    const enfants = [...$(".vitrine").children].map((e) => `${e.tagName.toLowerCase()}.${e.getAttribute("class")}`);
    expect(enfants).toEqual([
      "div.ciel jour",
      // The day's glow, under the night sky's layer.
      "div.sol",
      "div.ciel nuit",
      "div.photo",
      "div.grain",
      "div.fondu",
      // Not a layer: the ghost's filters, drawn nowhere themselves.
      "svg.filtres",
    ]);
    // The night sky fades as one layer with its stars, halo and glow.
    expect([...$(".ciel.nuit").children].map((e) => `${e.tagName.toLowerCase()}.${e.getAttribute("class")}`)).toEqual([
      "canvas.etoiles",
      "div.halo",
      "div.sol",
    ]);
    for (const s of [".halo", ".vitrine > .sol", ".ciel > .sol", ".grain", ".fondu"]) {
      expect($(s).getAttribute("aria-hidden")).toBe("true");
    }
    const photo = $(".photo");
    expect([photo.getAttribute("role"), photo.getAttribute("aria-label")]).toEqual(["img", "Panneau COM"]);
    // The day photo's layer, then the night photos' one, the lit photo over the unlit one.
    const calques = (boite) =>
      [...boite.querySelectorAll(":scope > .calque")].map((c) => [
        c.className,
        [...c.children].map((img) => [img.tagName, img.getAttribute("class"), img.getAttribute("src")]),
      ]);
    expect(calques(photo).map(([c, imgs]) => [c, imgs.map(([t, cls]) => [t, cls])])).toEqual([
      ["calque jour", [["IMG", null]]],
      ["calque nuit", [["IMG", "nuit-eteint"], ["IMG", "nuit-allume"]]],
    ]);
    expect([...photo.children].map((e) => e.getAttribute("class"))).toEqual([
      "calque jour",
      "calque nuit",
      "gris",
      "oled",
    ]);
    // The ghost's grey copy: the same photos, hidden from assistive technology.
    const gris = $(".photo > .gris");
    expect(gris.getAttribute("aria-hidden")).toBe("true");
    expect(calques(gris)).toEqual(calques(photo));
    for (const img of photo.querySelectorAll("img")) {
      expect([img.getAttribute("alt"), img.getAttribute("draggable")]).toEqual(["", "false"]);
    }
    expect([$("canvas.oled").width, $("canvas.oled").height]).toEqual([128, 64]);
  });

  // grayscale(1) brightness(b) contrast(c): the grey, then v -> b v, then v -> c v + (1 - c) / 2.
  it.each([
    ["fantome-jour", "1.5", "0.9", "0.05"],
    ["fantome-nuit", "2.6", "0.8", "0.1"],
  ])("draws the ghost through %s: brightness %s, contrast %s", (id, luminosite, contraste, origine) => {
    const { $ } = monter();
    const filtre = $(`svg.filtres filter#${id}`);
    expect(filtre.getAttribute("color-interpolation-filters")).toBe("sRGB");
    const [gris, ...transferts] = filtre.children;
    expect(gris.getAttribute("values").split(/\s+/).filter(Boolean).map(Number)).toEqual([
      ...[0.2126, 0.7152, 0.0722, 0, 0],
      ...[0.2126, 0.7152, 0.0722, 0, 0],
      ...[0.2126, 0.7152, 0.0722, 0, 0],
      ...[0, 0, 0, 1, 0],
    ]);
    const droites = transferts.map((t) =>
      [...t.children].map((f) => [f.getAttribute("slope"), f.getAttribute("intercept")]),
    );
    expect(droites).toEqual([Array(3).fill([luminosite, "0"]), Array(3).fill([contraste, origine])]);
  });

  it.each([
    // The lit photo within the night photos' layer, which the theme shows or hides.
    [false, 0.5, 0.5, 0.6156, 0.875],
    [true, 0.5, 0.5, 0.6156, 0.775],
    [true, 0.7, 0.7, 0.7791, 0.865],
    [true, 0, 0, 0, 0.55],
    [true, 1, 1, 1, 1],
    [false, 1, 0, 1, 0.75],
  ])("night %s, backlight %s, screen %s: lit photo %s, OLED %s", (nuit, niveauRetro, niveauEcran, allume, oled) => {
    const { $ } = monter({ nuit, niveauRetro, niveauEcran });
    // The coloured photo and its grey copy alike.
    for (const photo of document.querySelectorAll(".nuit-allume")) {
      expect(Number(photo.style.opacity)).toBeCloseTo(allume, 4);
    }
    expect(Number($("canvas.oled").style.opacity)).toBeCloseTo(oled, 4);
  });

  it.each([
    [{}, "photo"],
    [{ fantome: true }, "photo fantome"],
    [{ absent: true }, "photo absent"],
  ])("%j gives the photo box class %s", (props, classe) => {
    expect(monter(props).$(".photo").className).toBe(classe);
  });
});

describe("Vitrine size", () => {
  it("has no zones and no OLED transform until the first size, and shows no unmapped OLED", () => {
    const m = monter();
    expect(m.$("button.zone")).toBeNull();
    expect(m.$("canvas.oled").style.transform).toBe("");
    expect(m.$("canvas.oled").style.visibility).toBe("hidden");
    expect(observateurs[0].element).toBe(m.$(".photo"));
    m.dimensionner();
    expect(m.$("canvas.oled").style.transform).toMatch(/^matrix3d\(0\.7038/);
    expect(m.$("canvas.oled").style.visibility).toBe("");
    const tfr = m.zone("Bouton TFR");
    expect(tfr.getAttribute("aria-label")).toBe("Bouton TFR : transférer");
    expect(parseFloat(tfr.style.left)).toBeCloseTo(222.596, 3);
    expect(m.zone("Molette").getAttribute("aria-label")).toBe("Molette : standby, un cran de 25 kHz");
  });

  it("releases its observer when removed", () => {
    const m = monter();
    m.vue.unmount();
    expect(observateurs[0].deconnecte).toBe(true);
  });
});

describe("Vitrine zones", () => {
  it.each([
    ["scroll up", -3, 1],
    ["a purely horizontal scroll", 0, -1],
    ["scroll down", 240, -1],
  ])("a wheel event of %s is one step of %s", (_cas, deltaY, pas) => {
    const m = monter();
    m.dimensionner();
    fireEvent.wheel(m.zone("Molette"), { deltaY, deltaX: 50 });
    expect(m.onMolette.mock.calls).toEqual([[pas]]);
  });

  it("a click on the knob is one step up, two notches two steps, a click on TFR a transfer", () => {
    const m = monter();
    m.dimensionner();
    fireEvent.click(m.zone("Molette"));
    fireEvent.wheel(m.zone("Molette"), { deltaY: -1 });
    fireEvent.wheel(m.zone("Molette"), { deltaY: -1 });
    fireEvent.click(m.zone("Bouton TFR"));
    expect(m.onMolette.mock.calls).toEqual([[1], [1], [1]]);
    expect(m.onTfr).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["a ghost", { fantome: true }],
    ["an absent panel", { absent: true }],
    ["dashes", { ecran: { mode: "tirets" } }],
    ["a dark screen", { ecran: { mode: "off" } }],
  ])("with %s the zones are disabled and show no tooltip", (_cas, props) => {
    const m = monter(props);
    m.dimensionner();
    for (const nom of ["Molette", "Bouton TFR"]) {
      const zone = m.zone(nom);
      expect(zone.disabled).toBe(true);
      fireEvent.pointerEnter(zone);
      fireEvent.wheel(zone, { deltaY: -1 });
      fireEvent.click(zone);
    }
    expect(m.$(".bulle")).toBeNull();
    expect(m.onMolette).not.toHaveBeenCalled();
    expect(m.onTfr).not.toHaveBeenCalled();
  });

  it.each([
    ["Bouton TFR", "TFR : transfert", 247.457, 140.562],
    ["Molette", "Tourner : standby", 331.683, 97.688],
  ])("hovering %s shows %s at its anchor, until the pointer leaves", (nom, texte, left, top) => {
    const m = monter();
    m.dimensionner();
    fireEvent.pointerEnter(m.zone(nom));
    const bulle = m.$(".bulle");
    expect([bulle.getAttribute("role"), bulle.textContent]).toEqual(["tooltip", texte]);
    expect(parseFloat(bulle.style.left)).toBeCloseTo(left, 3);
    expect(parseFloat(bulle.style.top)).toBeCloseTo(top, 3);
    fireEvent.pointerLeave(m.zone(nom));
    expect(m.$(".bulle")).toBeNull();
  });

  it("keeps the hovered zone while the screen goes dark, and shows the tooltip again after", () => {
    const m = monter();
    m.dimensionner();
    fireEvent.focus(m.zone("Molette"));
    m.rerendre({ ecran: { mode: "tirets" } });
    expect(m.$(".bulle")).toBeNull();
    m.rerendre({ ecran: FREQ });
    expect(m.$(".bulle").textContent).toBe("Tourner : standby");
  });
});

describe("Vitrine OLED drawing", () => {
  it("draws each new screen record, and again with the latest once the face has loaded", async () => {
    let charger;
    document.fonts = { load: vi.fn(() => new Promise((r) => (charger = r))) };
    const m = monter({ ecran: FREQ });
    const canvas = m.$("canvas.oled");
    expect(dessinerOled.mock.calls).toEqual([[canvas, FREQ]]);
    expect(document.fonts.load).toHaveBeenCalledWith('700 23px "JetBrains Mono"');
    const premiereDemande = charger;
    const suivant = { mode: "freq", act: 121500, stb: 119125 };
    m.rerendre({ ecran: suivant });
    m.rerendre({ ecran: suivant, nuit: true });
    expect(dessinerOled.mock.calls).toEqual([
      [canvas, FREQ],
      [canvas, suivant],
    ]);
    // The first request completes late: it must draw the latest record, not its own.
    await act(async () => premiereDemande());
    expect(dessinerOled.mock.calls.at(-1)).toEqual([canvas, suivant]);
    expect(dessinerOled.mock.calls.filter(([, e]) => e === FREQ)).toHaveLength(1);
  });

  it("keeps the first drawing when the face cannot be loaded", async () => {
    document.fonts = { load: vi.fn(() => Promise.reject(new Error("network"))) };
    monter({ ecran: FREQ });
    await act(async () => {});
    expect(dessinerOled).toHaveBeenCalledTimes(1);
  });
});
