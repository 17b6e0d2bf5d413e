import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { ecrireDemarrageAuto, lireDemarrageAuto } from "../hote/pont.js";
import { envoyer, etatMoteur } from "../moteur/lien.js";
import { etatTheme } from "../theme/theme.js";
import { VoletJournal } from "./VoletJournal.jsx";
import { VoletReglages } from "./VoletReglages.jsx";

vi.mock("../moteur/lien.js", async (original) => ({ ...(await original()), envoyer: vi.fn() }));
vi.mock("../hote/pont.js", () => ({ lireDemarrageAuto: vi.fn(), ecrireDemarrageAuto: vi.fn() }));

beforeEach(() => {
  etatMoteur.setState(etatMoteur.getInitialState(), true);
  etatTheme.setState({ pref: "auto" });
  envoyer.mockClear();
  lireDemarrageAuto.mockReset().mockResolvedValue(null);
  ecrireDemarrageAuto.mockReset().mockResolvedValue(undefined);
});

const moteur = (etat) => act(() => etatMoteur.setState(etat));
const attendreHote = () => act(async () => {});

function reglages(ouvert = true) {
  const props = { onFermer: vi.fn(), onJournal: vi.fn() };
  const vue = render(<VoletReglages ouvert={ouvert} {...props} />);
  return { ...props, ...vue, rouvrir: (o) => vue.rerender(<VoletReglages ouvert={o} {...props} />) };
}
const section = (c, n) => c.querySelectorAll(".reg-section")[n];
const textes = (element, s) => [...element.querySelectorAll(s)].map((e) => e.textContent);

// Each case renders the settings sheet in jsdom: 0.1 to 2.4 s beside a light load, up to 7.7 s
// beside a load of 40 on 8 cores.
const FEUILLE_REGLAGES = { timeout: 60_000 };

describe("VoletReglages lighting", FEUILLE_REGLAGES, () => {
  it.each([
    [null, [], "Réglages indisponibles : le moteur ne répond pas."],
    [{ retro: 70, ecran: 40, ecranSuitRetro: true }, ["Rétroéclairage"], null],
    [{ retro: 70, ecran: 40, ecranSuitRetro: false }, ["Rétroéclairage", "Écran"], null],
  ])("with %j shows sliders %j and note %j", (eclairage, curseurs, note) => {
    moteur({ eclairage });
    const { container } = reglages();
    const eclairageSection = section(container, 0);
    expect(eclairageSection.id).toBe("reg-eclairage");
    expect(eclairageSection.querySelector("h3").textContent).toBe("Éclairage des panneaux");
    expect(screen.queryAllByRole("slider").map((c) => c.getAttribute("aria-label"))).toEqual(curseurs);
    expect(eclairageSection.querySelector(".reg-note")?.textContent ?? null).toBe(note);
    expect(Boolean(screen.queryByRole("switch", { name: "L'écran suit le rétroéclairage" }))).toBe(!!eclairage);
  });

  it("sends one command per slider event and per switch change, showing only the stored state", () => {
    moteur({ eclairage: { retro: 70, ecran: 40, ecranSuitRetro: false } });
    reglages();
    fireEvent.change(screen.getByRole("slider", { name: "Rétroéclairage" }), { target: { value: "71" } });
    fireEvent.change(screen.getByRole("slider", { name: "Rétroéclairage" }), { target: { value: "72" } });
    fireEvent.change(screen.getByRole("slider", { name: "Écran" }), { target: { value: "0" } });
    const bascule = screen.getByRole("switch", { name: "L'écran suit le rétroéclairage" });
    fireEvent.click(bascule);
    expect(envoyer.mock.calls).toEqual([
      [{ cmd: "setEclairage", retro: 71 }],
      [{ cmd: "setEclairage", retro: 72 }],
      [{ cmd: "setEclairage", ecran: 0 }],
      [{ cmd: "setEclairage", ecranSuitRetro: true }],
    ]);
    expect(bascule.checked).toBe(false);
    expect(screen.getByRole("slider", { name: "Écran" })).toBeTruthy();
    moteur({ eclairage: { retro: 72, ecran: 0, ecranSuitRetro: true } });
    expect(bascule.checked).toBe(true);
    expect(screen.queryByRole("slider", { name: "Écran" })).toBeNull();
  });

  it("labels each slider by its row's text", () => {
    moteur({ eclairage: { retro: 70, ecran: 40, ecranSuitRetro: false } });
    const { container } = reglages();
    expect(container.querySelector('label[for="curseur-retro"]').textContent).toBe(
      "RétroéclairageCommun à tous les panneaux",
    );
    expect(container.querySelector('label[for="curseur-ecran"]').textContent).toBe("Écran");
  });
});

describe("VoletReglages theme", FEUILLE_REGLAGES, () => {
  it("checks the chosen theme, calls setPref, and shows the note under Auto only", () => {
    const { container } = reglages();
    const groupe = screen.getByRole("radiogroup", { name: "Thème" });
    const boutons = screen.getAllByRole("radio");
    expect(groupe.className).toBe("seg");
    expect(boutons.map((b) => [b.textContent, b.getAttribute("aria-checked")])).toEqual([
      ["Auto", "true"],
      ["Clair", "false"],
      ["Sombre", "false"],
    ]);
    const note = () => section(container, 1).querySelector(".reg-note")?.textContent ?? null;
    expect(note()).toBe("Auto suit le thème de Windows (clair ou sombre).");
    fireEvent.click(boutons[2]);
    expect(etatTheme.getState().pref).toBe("sombre");
    expect(boutons.map((b) => b.getAttribute("aria-checked"))).toEqual(["false", "false", "true"]);
    expect(note()).toBeNull();
  });
});

describe("VoletReglages application rows", FEUILLE_REGLAGES, () => {
  it.each([
    [{}, "Application 0.2.0, moteur injoignable"],
    [{ engineVersion: "?" }, "Application 0.2.0, moteur ?"],
    [{ engineVersion: "1.4.2" }, "Application 0.2.0, moteur 1.4.2"],
  ])("with %j the version line reads %j", (etat, ligne) => {
    moteur(etat);
    const { container, onJournal } = reglages();
    const rangees = section(container, 2).querySelectorAll(".reg-ligne");
    const version = rangees[rangees.length - 1];
    expect(version.querySelector("small").textContent).toBe(ligne);
    fireEvent.click(screen.getByRole("button", { name: "Journal" }));
    expect(onJournal).toHaveBeenCalledTimes(1);
    expect(textes(container, ".reg-section")[2]).toContain(
      "Clic sur l'icône pour la rouvrir, « Quitter » dans son menu pour arrêter les panneaux",
    );
  });

  it("reads start with Windows at each opening only, and hides the row without an answer", async () => {
    const { rouvrir } = reglages(false);
    await attendreHote();
    expect(lireDemarrageAuto).not.toHaveBeenCalled();
    expect(screen.queryByRole("switch", { name: /Lancer au démarrage/, hidden: true })).toBeNull();
    lireDemarrageAuto.mockResolvedValue(true);
    rouvrir(true);
    await attendreHote();
    expect(screen.getByRole("switch", { name: /Lancer au démarrage de Windows/ }).checked).toBe(true);
    rouvrir(false);
    lireDemarrageAuto.mockResolvedValue(null);
    rouvrir(true);
    await attendreHote();
    expect(lireDemarrageAuto).toHaveBeenCalledTimes(2);
    expect(screen.queryByRole("switch", { name: /Lancer au démarrage/ })).toBeNull();
  });

  // [case, the write's answer, what the read after a refusal gives, the switch at the end]
  it.each([
    ["accepts", () => Promise.resolve(), undefined, true],
    ["refuses, and reads back off", () => Promise.reject(new Error("refusé")), false, false],
    ["refuses, and cannot read", () => Promise.reject(new Error("refusé")), null, "hidden"],
  ])("a toggle that the host %s", async (_cas, ecriture, relu, final) => {
    lireDemarrageAuto.mockResolvedValueOnce(false).mockResolvedValueOnce(relu);
    ecrireDemarrageAuto.mockImplementation(ecriture);
    reglages();
    await attendreHote();
    const bascule = screen.getByRole("switch", { name: /Lancer au démarrage/ });
    fireEvent.click(bascule);
    // The switch moves before the host answers.
    expect(bascule.checked).toBe(true);
    await attendreHote();
    expect(ecrireDemarrageAuto.mock.calls).toEqual([[true]]);
    expect(lireDemarrageAuto).toHaveBeenCalledTimes(relu === undefined ? 1 : 2);
    const apres = screen.queryByRole("switch", { name: /Lancer au démarrage/ });
    expect(apres === null ? "hidden" : apres.checked).toBe(final);
  });
});

describe("VoletJournal", () => {
  it("shows its note until the first entry", () => {
    const { container } = render(<VoletJournal ouvert onFermer={() => {}} />);
    expect(container.querySelector(".volet").getAttribute("aria-label")).toBe("Journal des panneaux");
    expect(container.querySelector(".reg-note").textContent).toBe(
      "Les actions des panneaux (molette, TFR) s'afficheront ici.",
    );
    expect(container.querySelector("ul.journal")).toBeNull();
  });

  it("lists every entry newest first, twins included", () => {
    const at = new Date(2024, 4, 1, 14, 3, 9).getTime();
    moteur({
      events: [
        { at, panel: "COM3", kind: "swap" },
        { at, panel: "COM3", kind: "swap" },
        { at: at - 61000, panel: "COM3", kind: "molette", khz: 121525 },
      ],
    });
    const { container } = render(<VoletJournal ouvert onFermer={() => {}} />);
    expect(
      [...container.querySelectorAll(".journal li")].map((li) => [...li.children].map((e) => e.textContent)),
    ).toEqual([
      ["14:03:09", "COM3 : transfert (TFR)"],
      ["14:03:09", "COM3 : transfert (TFR)"],
      ["14:02:08", "COM3 : standby 121.525"],
    ]);
    expect(container.querySelector(".journal time")).not.toBeNull();
  });
});
