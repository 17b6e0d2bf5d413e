import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { Curseur } from "./Curseur.jsx";
import { Icone } from "./Icone.jsx";
import { ICONES } from "./icones.js";
import { Interrupteur } from "./Interrupteur.jsx";
import { Volet } from "./Volet.jsx";

describe("Icone", () => {
  it.each([
    [undefined, null],
    ["petit", "petit"],
  ])("with className %s has class attribute %s", (className, attendu) => {
    const { container } = render(<Icone d={ICONES.fermer} className={className} />);
    const svg = container.querySelector("svg");
    expect(svg.getAttribute("class")).toBe(attendu);
    expect(svg.getAttribute("viewBox")).toBe("0 0 24 24");
    expect(svg.getAttribute("aria-hidden")).toBe("true");
    for (const attribut of ["width", "height", "fill", "stroke"]) expect(svg.hasAttribute(attribut)).toBe(false);
    expect(svg.querySelectorAll("path")).toHaveLength(1);
    expect(svg.querySelector("path").getAttribute("d")).toBe("M6 6l12 12M18 6L6 18");
  });
});

// The store's side of a slider: `valeur` changes only when the test says the engine echoed.
function banc(valeurInitiale) {
  const onChange = vi.fn();
  let echo;
  function Banc() {
    const [valeur, setValeur] = useState(valeurInitiale);
    echo = setValeur;
    return <Curseur id="curseur-test" valeur={valeur} onChange={onChange} label="Niveau" />;
  }
  const vue = render(<Banc />);
  const curseur = screen.getByRole("slider", { name: "Niveau" });
  const lecture = vue.container.querySelector("span.valeur");
  return {
    onChange,
    curseur,
    lecture,
    echo: (v) => act(() => echo(v)),
    glisser: (v) => fireEvent.change(curseur, { target: { value: String(v) } }),
  };
}

// Pointer moves over a rendered range in jsdom: 1.6 s beside a light load, 4.7 s beside a load
// of 40 on 8 cores.
describe("Curseur", { timeout: 40_000 }, () => {
  it("renders a 0 to 100 range and its read-out as siblings", () => {
    const { container } = render(<Curseur id="c" valeur={40} onChange={() => {}} label="Niveau" />);
    const [entree, lecture] = container.children;
    expect(container.children).toHaveLength(2);
    expect(entree.outerHTML).toMatch(/^<input/);
    expect(entree.type).toBe("range");
    expect(entree.id).toBe("c");
    expect([entree.min, entree.max, entree.step]).toEqual(["0", "100", "1"]);
    expect(entree.getAttribute("aria-label")).toBe("Niveau");
    expect(lecture.tagName).toBe("SPAN");
    expect(lecture.className).toBe("valeur");
  });

  it.each([
    [0, "éteint"],
    [1, "1 %"],
    [59, "59 %"],
    [100, "100 %"],
  ])("at %s reads %s", (valeur, texte) => {
    const { container } = render(<Curseur id="c" valeur={valeur} onChange={() => {}} label="L" />);
    expect(container.querySelector(".valeur").textContent).toBe(texte);
    expect(container.querySelector("input").value).toBe(String(valeur));
  });

  it("calls onChange once per input event and keeps the thumb under the pointer", () => {
    const b = banc(40);
    for (let v = 41; v <= 60; v++) b.glisser(v);
    expect(b.onChange.mock.calls).toEqual(Array.from({ length: 20 }, (_, i) => [41 + i]));
    expect(b.curseur.value).toBe("60");
    expect(b.lecture.textContent).toBe("60 %");
  });

  it("follows the store again after an exact echo", () => {
    const b = banc(40);
    b.glisser(60);
    b.echo(60);
    expect(b.curseur.value).toBe("60");
    b.echo(30);
    expect(b.curseur.value).toBe("30");
    expect(b.lecture.textContent).toBe("30 %");
  });

  it("holds the dragged value over a different answer until focus leaves", () => {
    const b = banc(40);
    b.curseur.focus();
    b.glisser(60);
    b.echo(59);
    expect(b.curseur.value).toBe("60");
    fireEvent.blur(b.curseur);
    expect(b.curseur.value).toBe("59");
    expect(b.lecture.textContent).toBe("59 %");
  });

  it("shows the store's value at once when focus leaves before any echo", () => {
    const b = banc(40);
    b.glisser(0);
    expect(b.lecture.textContent).toBe("éteint");
    fireEvent.blur(b.curseur);
    expect(b.curseur.value).toBe("40");
    expect(b.lecture.textContent).toBe("40 %");
  });
});

describe("Interrupteur", () => {
  it.each([true, false])("shows checked %s and is named by its row's label", (checked) => {
    render(
      <>
        <div id="lbl">L'écran suit le rétroéclairage</div>
        <Interrupteur id="lbl" checked={checked} onChange={() => {}} />
      </>,
    );
    const bascule = screen.getByRole("switch", { name: "L'écran suit le rétroéclairage" });
    expect(bascule.type).toBe("checkbox");
    expect(bascule.className).toBe("switch");
    expect(bascule.checked).toBe(checked);
    expect(bascule.getAttribute("aria-checked")).toBe(String(checked));
    expect(bascule.hasAttribute("id")).toBe(false);
  });

  it("reports the wanted state and stays as the caller says", () => {
    const onChange = vi.fn();
    render(<Interrupteur id="x" checked={false} onChange={onChange} />);
    const bascule = screen.getByRole("switch");
    fireEvent.click(bascule);
    expect(onChange).toHaveBeenCalledWith(true);
    expect(bascule.checked).toBe(false);
  });
});

describe("Volet", () => {
  it.each([
    [false, "volet", "true", "-1"],
    [true, "volet ouvert", "false", "0"],
  ])("open %s: class %s, aria-hidden %s, Retour tab index %s", (ouvert, classe, cache, tab) => {
    const { container } = render(
      <Volet titre="Réglages" ouvert={ouvert} onFermer={() => {}}>
        <p>contenu</p>
      </Volet>,
    );
    const section = container.firstChild;
    expect(section.tagName).toBe("SECTION");
    expect(section.className).toBe(classe);
    expect(section.getAttribute("aria-label")).toBe("Réglages");
    expect(section.getAttribute("aria-hidden")).toBe(cache);
    const [entete, corps] = section.children;
    expect(entete.className).toBe("volet-entete");
    const [bouton, titre] = entete.children;
    expect(bouton.className).toBe("btn-retour");
    expect(bouton.type).toBe("button");
    expect(bouton.getAttribute("tabindex")).toBe(tab);
    expect(bouton.textContent).toBe("Retour");
    expect(bouton.querySelector("path").getAttribute("d")).toBe(ICONES.retour);
    expect(titre.outerHTML).toBe("<h2>Réglages</h2>");
    expect(corps.className).toBe("volet-corps");
    expect(corps.innerHTML).toBe("<p>contenu</p>");
  });

  it("keeps its content mounted and current while closed, and Retour calls onFermer", () => {
    const onFermer = vi.fn();
    const { container, rerender } = render(
      <Volet titre="Journal" ouvert={false} onFermer={onFermer}>
        <span>1</span>
      </Volet>,
    );
    rerender(
      <Volet titre="Journal" ouvert={false} onFermer={onFermer}>
        <span>2</span>
      </Volet>,
    );
    expect(container.querySelector(".volet-corps").textContent).toBe("2");
    const avant = container.querySelector(".volet-corps span");
    rerender(
      <Volet titre="Journal" ouvert onFermer={onFermer}>
        <span>2</span>
      </Volet>,
    );
    expect(container.querySelector(".volet-corps span")).toBe(avant);
    fireEvent.click(screen.getByRole("button", { name: "Retour" }));
    expect(onFermer).toHaveBeenCalledTimes(1);
  });
});
