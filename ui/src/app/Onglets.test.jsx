import { fireEvent, render } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Onglets } from "./Onglets.jsx";

// jsdom lays nothing out: the bar is 200 px wide with a 3 px margin, and its tabs 60 px
// wide, 2 px apart, so three show at once. As in a browser, the bar scrolls no further than
// from its first tab's margin to its last one's.
beforeEach(() => {
  const rang = (el) => [...el.parentElement.children].indexOf(el);
  const defile = new WeakMap();
  vi.spyOn(Element.prototype, "scrollLeft", "get").mockImplementation(function () {
    return defile.get(this) ?? 0;
  });
  vi.spyOn(Element.prototype, "scrollLeft", "set").mockImplementation(function (x) {
    const largeur = this.role === "tablist" ? 3 + 62 * this.children.length + 1 : 0;
    defile.set(this, Math.min(Math.max(0, x), Math.max(0, largeur - 200)));
  });
  vi.spyOn(HTMLElement.prototype, "offsetLeft", "get").mockImplementation(function () {
    return this.role === "tab" ? 3 + 62 * rang(this) : 0;
  });
  vi.spyOn(HTMLElement.prototype, "offsetWidth", "get").mockImplementation(function () {
    return this.role === "tab" ? 60 : 0;
  });
  vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockImplementation(function () {
    return this.role === "tablist" ? 200 : 0;
  });
});

afterEach(() => vi.restoreAllMocks());

const panneaux = (n) => Array.from({ length: n }, (_, i) => ({ id: `COM${i + 1}`, name: `P${i + 1}` }));

function Barre({ panels, depart = 0 }) {
  const [actif, setActif] = useState(depart);
  return <Onglets panels={panels} actif={actif} onChoisir={setActif} />;
}

// Found by their role, without the slow accessible-name work of getByRole over thirty tabs.
const onglets = () => [...document.querySelectorAll("[role=tab]")];
const barre = () => document.querySelector("[role=tablist]");
const choisi = () => onglets().findIndex((o) => o.getAttribute("aria-selected") === "true");

describe("Onglets with more tabs than the bar shows", () => {
  it("brings the selected tab wholly into view whichever way it is chosen", () => {
    render(<Barre panels={panneaux(30)} />);
    expect(barre().scrollLeft).toBe(0);
    const etapes = [];
    const suivre = (quoi) => etapes.push([quoi, choisi(), barre().scrollLeft]);
    onglets()[0].focus();
    for (let i = 0; i < 3; i++) fireEvent.keyDown(onglets()[0], { key: "ArrowRight" });
    suivre("three arrows right");
    fireEvent.keyDown(onglets()[0], { key: "ArrowLeft" });
    suivre("one arrow left");
    fireEvent.keyDown(onglets()[0], { key: "ArrowLeft" });
    fireEvent.keyDown(onglets()[0], { key: "ArrowLeft" });
    fireEvent.keyDown(onglets()[0], { key: "ArrowLeft" });
    suivre("three more left, round to the last");
    fireEvent.click(onglets()[26]);
    suivre("a click on a tab half shown");
    for (let i = 0; i < 4; i++) fireEvent.keyDown(onglets()[0], { key: "ArrowRight" });
    suivre("four arrows right, past the last to the first");
    expect(etapes).toEqual([
      ["three arrows right", 3, 52], // 189 + 60 + 3 - 200
      ["one arrow left", 2, 52], // already in view
      ["three more left, round to the last", 29, 1664],
      ["a click on a tab half shown", 26, 1612],
      ["four arrows right, past the last to the first", 0, 0],
    ]);
    // The arrows count from the selection and leave the focus where it was.
    expect(document.activeElement).toBe(onglets()[0]);
  });

  it("keeps the browser's own scroll out of the arrows it takes, and only those", () => {
    render(<Barre panels={panneaux(30)} />);
    // fireEvent answers false when the handler prevented the key's default action.
    const parDefaut = Object.fromEntries(
      ["ArrowRight", "ArrowLeft", "Enter", "ArrowDown", "End"].map((key) => [key, fireEvent.keyDown(onglets()[0], { key })]),
    );
    expect(parDefaut).toEqual({ ArrowRight: false, ArrowLeft: false, Enter: true, ArrowDown: true, End: true });
  });

  it("shows the selected tab from the first render", () => {
    render(<Barre panels={panneaux(30)} depart={17} />);
    expect(barre().scrollLeft).toBe(17 * 62 + 3 + 60 + 3 - 200);
  });

  it.each([
    ["a wheel turned down scrolls right", { deltaY: 120 }, 220],
    ["a wheel turned up scrolls left, no further than the first tab", { deltaY: -120 }, 0],
    ["a sideways scroll is left to the bar", { deltaX: 80, deltaY: 10 }, 100],
  ])("%s", (_, roulette, attendu) => {
    render(<Barre panels={panneaux(30)} />);
    barre().scrollLeft = 100;
    fireEvent.wheel(onglets()[1], roulette);
    expect(barre().scrollLeft).toBe(attendu);
  });
});

describe("Onglets under an engine that sends its list again", () => {
  // The user has scrolled the bar with the wheel, the first tab still selected; then a new list.
  it.each([
    ["the same list, repeated", panneaux(30), 274],
    ["as many panels with other names", panneaux(30).map((p) => ({ ...p, name: `${p.name}!` })), 274],
    ["one panel more: the selected tab is brought back", panneaux(31), 0],
  ])("%s", (_, suivante, attendu) => {
    const { rerender } = render(<Barre panels={panneaux(30)} />);
    fireEvent.wheel(onglets()[5], { deltaY: 274 });
    expect(barre().scrollLeft).toBe(274);
    const vus = [];
    for (let fois = 0; fois < 3; fois++) {
      rerender(<Barre panels={suivante.map((p) => ({ ...p }))} />);
      vus.push(barre().scrollLeft);
    }
    expect(vus).toEqual(Array(3).fill(attendu));
    expect(choisi()).toBe(0);
  });
});

describe("Onglets' names", () => {
  it("let each name take its own direction, whole in the tooltip", () => {
    const noms = ["Radio COM", "לוח רדיו ראשי של המטוס", "لوحة الراديو"];
    render(<Barre panels={noms.map((name, i) => ({ id: i, name }))} />);
    expect(onglets().map((o) => [o.textContent, o.dir, o.title])).toEqual(noms.map((n) => [n, "auto", n]));
  });
});
