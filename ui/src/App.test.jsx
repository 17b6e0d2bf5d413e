import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { App } from "./App.jsx";
import { envoyer, etatMoteur, miseAJourPourTrame } from "./moteur/lien.js";
import { etatTheme } from "./theme/theme.js";

vi.mock("./moteur/lien.js", async (original) => ({ ...(await original()), envoyer: vi.fn() }));

// jsdom has no layout: give every box the band's size and report it at once.
class FauxObservateur {
  constructor(rappel) {
    this.rappel = rappel;
  }
  observe() {
    this.rappel([]);
  }
  disconnect() {}
}

beforeEach(() => {
  vi.stubGlobal("ResizeObserver", FauxObservateur);
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
  vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(460);
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(340);
  etatMoteur.setState(etatMoteur.getInitialState(), true);
  etatTheme.setState({ pref: "auto", windowsSombre: false });
  envoyer.mockClear();
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  document.documentElement.removeAttribute("data-theme");
});

const moteur = (etat) => act(() => etatMoteur.setState(etat));
const COM1 = { active: 122800, standby: 119100 };
const PANNEAU = { id: "COM3", name: "Radio COM", type: "com", fw: "2.3.1", proto: 2 };
const ECLAIRAGE = { retro: 70, ecran: 40, ecranSuitRetro: true };
const textes = (c, s) => [...c.querySelectorAll(s)].map((e) => e.textContent);

// Each case renders the whole page in jsdom: up to 2.6 s beside a light load, 10 s beside a load
// of 40 on 8 cores.
const PAGE_ENTIERE = { timeout: 60_000 };

function monter() {
  const vue = render(<App />);
  return { ...vue, $: (s) => vue.container.querySelector(s) };
}

describe("App by engine state", PAGE_ENTIERE, () => {
  it.each([
    [
      "engine down",
      {},
      { cls: "erreur", h: "Le moteur ne répond pas.", photo: "photo absent", lecture: false, lumiere: false },
      ["Les panneaux et les fréquences réapparaîtront dès que le moteur répondra."],
    ],
    [
      "engine up, simulator not running, no panel",
      { wsConnected: true },
      { cls: "attente", h: "En attente du simulateur.", photo: "photo fantome", lecture: false, lumiere: false },
      ["Simulateur : en attente.", "Panneau : en attente du câble USB. Il apparaît tout seul, sans rien configurer."],
    ],
    [
      "engine up, simulator connected, no panel",
      { wsConnected: true, sim: { connected: true, com1: COM1 }, eclairage: ECLAIRAGE },
      { cls: "attente", h: "Aucun panneau branché.", photo: "photo fantome", lecture: false, lumiere: false },
      ["Simulateur connecté.", "Panneau : en attente du câble USB. Il apparaît tout seul, sans rien configurer."],
    ],
    [
      "one panel, no COM 1 data",
      { wsConnected: true, sim: { connected: true, com1: null }, panels: [PANNEAU], eclairage: ECLAIRAGE },
      { cls: "ok", h: "Tout fonctionne.", photo: "photo", lecture: "lecture eteint", lumiere: true },
      [],
    ],
    [
      "one panel, everything up",
      { wsConnected: true, mock: true, sim: { connected: true, com1: COM1 }, panels: [PANNEAU], eclairage: ECLAIRAGE },
      { cls: "ok", h: "Tout fonctionne.", photo: "photo", lecture: "lecture", lumiere: true },
      [],
    ],
  ])("%s", (_cas, etat, attendu, vide) => {
    moteur(etat);
    const { $, container } = monter();
    expect($("output.titre").className).toBe(`titre ${attendu.cls}`);
    expect($("output.titre").getAttribute("aria-live")).toBe("polite");
    expect($("output.titre h1").textContent).toBe(attendu.h);
    expect($(".photo").className).toBe(attendu.photo);
    expect($(".lecture")?.className ?? false).toBe(attendu.lecture);
    expect(Boolean($(".lumiere"))).toBe(attendu.lumiere);
    expect(textes(container, ".vide li")).toEqual(vide);
    expect($(".ecran-note")).toBeNull();
  });

  it("uses the check icon once the simulator is there and the info icon before", () => {
    moteur({ wsConnected: true });
    const { $ } = monter();
    const icone = () => $(".vide li path").getAttribute("d");
    const avant = icone();
    moteur({ sim: { connected: true, com1: null } });
    expect(icone()).not.toBe(avant);
    expect(icone()).toBe("m5 12.5 4.5 4.5L19 7.5");
  });

  it("with a panel but no simulator dims the read-out and adds the note", () => {
    moteur({ wsConnected: true, panels: [PANNEAU] });
    const { $, container } = monter();
    expect($(".titre h1").textContent).toBe("En attente du simulateur.");
    expect(textes(container, ".lecture .freq")).toEqual(["–––.–––", "–––.–––"]);
    expect($(".btn-tfr").disabled).toBe(true);
    expect($(".ecran-note").textContent).toBe("Les fréquences s'afficheront quand le simulateur sera lancé.");
  });
});

describe("App commands", PAGE_ENTIERE, () => {
  const enLigne = () =>
    moteur({ wsConnected: true, sim: { connected: true, com1: COM1 }, panels: [PANNEAU], eclairage: ECLAIRAGE });

  it("shows COM 1 and sends swap from the read-out and the replica, setStandby from the knob", () => {
    enLigne();
    const { $, container } = monter();
    expect(textes(container, ".lecture .freq")).toEqual(["122.800", "119.100"]);
    fireEvent.click($(".btn-tfr"));
    fireEvent.click(screen.getByRole("button", { name: "Bouton TFR : transférer", hidden: true }));
    const molette = screen.getByRole("button", { name: "Molette : standby, un cran de 25 kHz", hidden: true });
    fireEvent.wheel(molette, { deltaY: -1 });
    fireEvent.wheel(molette, { deltaY: 1 });
    fireEvent.click(molette);
    expect(envoyer.mock.calls).toEqual([
      [{ cmd: "swap" }],
      [{ cmd: "swap" }],
      [{ cmd: "setStandby", khz: 119125 }],
      [{ cmd: "setStandby", khz: 119075 }],
      [{ cmd: "setStandby", khz: 119125 }],
    ]);
    // Nothing changes until the engine reports back.
    expect(textes(container, ".lecture .freq")).toEqual(["122.800", "119.100"]);
    moteur({ sim: { connected: true, com1: { active: 119100, standby: 122800 } } });
    expect(textes(container, ".lecture .freq")).toEqual(["119.100", "122.800"]);
  });

  it("sends nothing without COM 1 data", () => {
    moteur({ wsConnected: true, sim: { connected: true, com1: null }, panels: [PANNEAU] });
    const { $ } = monter();
    fireEvent.click($(".btn-tfr"));
    expect($(".btn-tfr").disabled).toBe(true);
    expect(envoyer).not.toHaveBeenCalled();
  });

  it("sends setEclairage with retro from the quick slider", () => {
    enLigne();
    monter();
    const curseur = screen.getByRole("slider", { name: "Rétroéclairage des panneaux" });
    fireEvent.change(curseur, { target: { value: "55" } });
    expect(envoyer.mock.calls).toEqual([[{ cmd: "setEclairage", retro: 55 }]]);
  });

  it("toggles the details of the panel card", () => {
    enLigne();
    const { $, container } = monter();
    expect($(".fiche-texte").textContent).toBe("Panneau branché, firmware 2.3.1");
    const bouton = $(".btn-depliant");
    expect([bouton.getAttribute("aria-expanded"), bouton.getAttribute("aria-controls")]).toEqual(["false", "details"]);
    expect($("#details")).toBeNull();
    fireEvent.click(bouton);
    expect(bouton.getAttribute("aria-expanded")).toBe("true");
    expect(textes(container, "#details .ligne-val")).toEqual(["COM 1", "COM3", "v2", "2.3.1"]);
    // The details stay open across a lost link and come back with the panel.
    moteur({ wsConnected: false, panels: [] });
    moteur({ wsConnected: true, panels: [PANNEAU] });
    expect($("#details")).not.toBeNull();
  });
});

describe("App tabs", PAGE_ENTIERE, () => {
  const panneaux = (n) => Array.from({ length: n }, (_, i) => ({ id: `COM${i + 1}`, name: `P${i + 1}`, proto: 2 }));
  const onglets = () => screen.queryAllByRole("tab");
  const choisi = () => onglets().findIndex((o) => o.getAttribute("aria-selected") === "true");

  it("shows no tab bar for one panel", () => {
    moteur({ wsConnected: true, panels: panneaux(1) });
    monter();
    expect(screen.queryByRole("tablist")).toBeNull();
  });

  it("moves the selection with the arrows, leaving the focus where it is", () => {
    moteur({ wsConnected: true, panels: panneaux(3) });
    monter();
    expect(screen.getByRole("tablist", { name: "Panneaux" })).toBeTruthy();
    expect(onglets().map((o) => [o.textContent, o.tabIndex])).toEqual([
      ["P1", 0],
      ["P2", -1],
      ["P3", -1],
    ]);
    onglets()[0].focus();
    fireEvent.keyDown(onglets()[0], { key: "ArrowLeft" });
    expect(choisi()).toBe(2);
    fireEvent.keyDown(onglets()[0], { key: "ArrowRight" });
    expect(choisi()).toBe(0);
    expect(document.activeElement).toBe(onglets()[0]);
    fireEvent.click(onglets()[1]);
    expect(choisi()).toBe(1);
    // The card and its details follow the selected tab.
    fireEvent.click(document.querySelector(".btn-depliant"));
    expect(document.querySelector("#details .ligne-val.mono").textContent).toBe("COM2");
  });

  it("gives each tab its whole name as its tooltip, however long or unusual", () => {
    const nom67 = "Vantorel Dudivu COM1 Radio Control Panel with Backlit OLED Rev 4.2b";
    moteur({
      wsConnected: true,
      panels: [
        { id: "/dev/serial/by-id/usb-Vantorel_COM1-if00-port0", name: nom67 },
        { id: "COM2", name: "Панель радиостанции — Ελληνικά — façade" },
        { id: "COM3", type: "nav" },
        { id: "COM4", name: "" },
        { id: "COM5" },
      ],
    });
    monter();
    expect(onglets().map((o) => [o.textContent, o.title])).toEqual(
      [nom67, "Панель радиостанции — Ελληνικά — façade", "Panneau NAV", "", "Panneau ?"].map((n) => [n, n]),
    );
  });

  it("selects the first tab when the list shrinks below the selection", () => {
    moteur({ wsConnected: true, panels: panneaux(2) });
    monter();
    fireEvent.click(onglets()[1]);
    moteur({ panels: panneaux(3) });
    expect(choisi()).toBe(1);
    moteur({ panels: panneaux(1) });
    moteur({ panels: panneaux(2) });
    expect(choisi()).toBe(0);
  });
});

describe("App sheets and theme", PAGE_ENTIERE, () => {
  const classe = (titre) => screen.getByLabelText(titre, { selector: "section" }).className;
  const echap = () => fireEvent.keyDown(document.body, { key: "Escape" });

  it("opens and closes the sheets by their buttons and Escape", () => {
    const { $ } = monter();
    echap();
    expect([classe("Réglages"), classe("Journal des panneaux")]).toEqual(["volet", "volet"]);
    fireEvent.click($('.ctrl-fenetre button[title="Réglages"]'));
    expect(classe("Réglages")).toBe("volet ouvert");
    const reglages = screen.getByLabelText("Réglages", { selector: "section" });
    fireEvent.click(within(reglages).getByText("Journal"));
    expect([classe("Réglages"), classe("Journal des panneaux")]).toEqual(["volet", "volet ouvert"]);
    echap();
    expect([classe("Réglages"), classe("Journal des panneaux")]).toEqual(["volet ouvert", "volet"]);
    echap();
    expect(classe("Réglages")).toBe("volet");
    fireEvent.click($('.ctrl-fenetre button[title="Réglages"]'));
    fireEvent.click(within(reglages).getByText("Retour"));
    expect(classe("Réglages")).toBe("volet");
  });

  it("puts everything but the open sheet out of reach, and gives it all back on closing", () => {
    moteur({
      wsConnected: true,
      sim: { connected: true, com1: COM1 },
      panels: [PANNEAU, { ...PANNEAU, id: "COM4" }],
      eclairage: ECLAIRAGE,
    });
    const { $, container } = monter();
    fireEvent.click($(".btn-depliant"));
    const vue = $(".vue");
    // Every control a person could reach by Tab or pointer, outside any closed sheet.
    const joignables = () =>
      [...container.querySelectorAll("button, input, [tabindex]")].filter(
        (e) => !e.closest("[inert]") && !e.closest(".volet:not(.ouvert)") && !e.disabled && e.tabIndex >= 0,
      );
    const horsVolets = joignables().filter((e) => !e.closest(".volet"));
    expect(horsVolets.map((e) => e.getAttribute("aria-label") ?? e.textContent)).toEqual(
      expect.arrayContaining(["Réglages", "Réduire", "Fermer", "Bouton TFR : transférer", "Radio COM", "Détails "]),
    );
    expect([vue.hasAttribute("inert"), vue.getAttribute("aria-hidden")]).toEqual([false, null]);

    fireEvent.click($('.ctrl-fenetre button[title="Réglages"]'));
    const reglages = screen.getByLabelText("Réglages", { selector: "section" });
    expect([vue.getAttribute("inert"), vue.getAttribute("aria-hidden")]).toEqual(["", "true"]);
    expect(horsVolets.every((e) => vue.contains(e))).toBe(true);
    expect(joignables().every((e) => reglages.contains(e))).toBe(true);
    expect(reglages.contains(document.activeElement)).toBe(true);

    fireEvent.click(within(reglages).getByText("Journal"));
    const journal = screen.getByLabelText("Journal des panneaux", { selector: "section" });
    expect(vue.hasAttribute("inert")).toBe(true);
    expect(joignables().every((e) => journal.contains(e))).toBe(true);

    fireEvent.keyDown(document.body, { key: "Escape" });
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect([vue.hasAttribute("inert"), vue.getAttribute("aria-hidden")]).toEqual([false, null]);
    expect(joignables()).toEqual(expect.arrayContaining(horsVolets));
  });

  describe("focus", () => {
    const retourDe = (titre) => within(screen.getByLabelText(titre, { selector: "section" })).getByText("Retour");
    const ouvreurs = {
      "the title bar's settings button": ($) => $('.ctrl-fenetre button[title="Réglages"]'),
      "the lighting bar's button": ($) => $(".btn-icone"),
    };
    const fermetures = {
      Retour: () => fireEvent.click(retourDe("Réglages")),
      Escape: echap,
    };

    it.each(
      Object.keys(ouvreurs).flatMap((ouvreur) => Object.keys(fermetures).map((fermeture) => [ouvreur, fermeture])),
    )("opened from %s goes to Retour, and back there after %s", (ouvreur, fermeture) => {
      moteur({ wsConnected: true, sim: { connected: true, com1: COM1 }, panels: [PANNEAU], eclairage: ECLAIRAGE });
      const { $ } = monter();
      const bouton = ouvreurs[ouvreur]($);
      bouton.focus();
      fireEvent.click(bouton);
      expect(document.activeElement).toBe(retourDe("Réglages"));
      fermetures[fermeture]();
      expect(classe("Réglages")).toBe("volet");
      expect(document.activeElement).toBe(bouton);
    });

    it("steps into the journal and back out through the button that opened each sheet", () => {
      const { $ } = monter();
      const roue = $('.ctrl-fenetre button[title="Réglages"]');
      roue.focus();
      fireEvent.click(roue);
      const boutonJournal = within(screen.getByLabelText("Réglages", { selector: "section" })).getByText("Journal");
      boutonJournal.focus();
      fireEvent.click(boutonJournal);
      expect(document.activeElement).toBe(retourDe("Journal des panneaux"));
      fireEvent.click(retourDe("Journal des panneaux"));
      expect(document.activeElement).toBe(boutonJournal);
      echap();
      expect(document.activeElement).toBe(roue);
    });
  });

  it("labels the title bar's buttons", () => {
    const { $, container } = monter();
    expect($(".logo").getAttribute("aria-label")).toBe("Vantorel Dudivu");
    expect([$(".logo img").getAttribute("alt"), $(".logo-dudivu").textContent]).toEqual(["Vantorel", "DUDIVU"]);
    const boutons = [...container.querySelectorAll(".ctrl-fenetre button")];
    expect(boutons.map((b) => [b.title, b.getAttribute("aria-label")])).toEqual([
      ["Réglages", "Réglages"],
      ["Réduire", "Réduire"],
      ["Fermer (réduit dans la zone de notification)", "Fermer"],
    ]);
  });

  it("sets data-theme from the theme rule, and follows the settings sheet's choice", () => {
    monter();
    expect(document.documentElement.getAttribute("data-theme")).toBe("jour");
    act(() => etatTheme.setState({ windowsSombre: true }));
    expect(document.documentElement.getAttribute("data-theme")).toBe("nuit");
    fireEvent.click(screen.getByRole("radio", { name: "Clair", hidden: true }));
    expect(document.documentElement.getAttribute("data-theme")).toBe("jour");
    fireEvent.click(screen.getByRole("radio", { name: "Auto", hidden: true }));
    expect(document.documentElement.getAttribute("data-theme")).toBe("nuit");
  });
});

describe("App after a malformed frame", () => {
  const BON = [
    { type: "status", engine: "1.0", mock: false },
    { type: "sim", connected: true, com1: COM1 },
    { type: "panels", panels: [PANNEAU] },
    { type: "eclairage", ...ECLAIRAGE },
  ];
  const SECOURS = "L'affichage reprendra au prochain message du moteur.";
  // Through the frame reader, as the engine link applies them.
  const recevoir = (...trames) => {
    for (const trame of trames) {
      const maj = miseAJourPourTrame(JSON.stringify(trame), 0);
      if (maj) act(() => etatMoteur.setState(maj));
    }
  };
  const barreTitre = (container) => textes(container, ".ctrl-fenetre button").length;
  const enBonEtat = ($, container) => {
    expect(textes(container, ".lecture .freq")).toEqual(["122.800", "119.100"]);
    expect(textes(container, "#details .ligne-val")).toEqual(["COM 1", "COM3", "v2", "2.3.1"]);
    expect(container.textContent).not.toContain(SECOURS);
  };
  // An object that cannot even be turned into text: a view that renders it fails.
  const intraduisible = () => Object.create(null);
  // The failures the guard catches are expected here: keep React's and jsdom's reports of them quiet.
  const echecsAttendus = () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const taire = (evenement) => evenement.preventDefault();
    window.addEventListener("error", taire);
    onTestFinished(() => window.removeEventListener("error", taire));
  };

  it.each([
    [
      "sim whose com1.active is an object: the read-out goes dim",
      { type: "sim", connected: true, com1: { active: { mhz: 118 }, standby: 121500 } },
      ($, container) => {
        expect($(".lecture").className).toBe("lecture eteint");
        expect(textes(container, ".lecture .freq")).toEqual(["–––.–––", "–––.–––"]);
      },
    ],
    [
      "panels: [1]: no panel",
      { type: "panels", panels: [1] },
      ($) => expect([$(".titre h1").textContent, $(".fiche")]).toEqual(["Aucun panneau branché.", null]),
    ],
    [
      "a panel whose id is an object, details open: no panel",
      { type: "panels", panels: [{ ...PANNEAU, id: { port: "COM3" } }] },
      ($) => expect([$(".titre h1").textContent, $(".fiche")]).toEqual(["Aucun panneau branché.", null]),
    ],
    [
      "two panels, one whose name is an object: that one is named by its type",
      { type: "panels", panels: [PANNEAU, { ...PANNEAU, id: "COM4", name: { fr: "Radio" } }] },
      ($, container) => expect(textes(container, ".onglet")).toEqual(["Radio COM", "Panneau COM"]),
    ],
  ])("%s, then the next good state", (_cas, trame, voit) => {
    const { $, container } = monter();
    act(() => etatMoteur.setState({ wsConnected: true }));
    recevoir(...BON);
    fireEvent.click($(".btn-depliant"));
    recevoir(trame);
    voit($, container);
    expect([barreTitre(container), container.textContent.includes(SECOURS)]).toEqual([3, false]);
    recevoir(...BON);
    enBonEtat($, container);
  });

  // Values the frame reader never lets through, put in the store directly: the last guard.
  it.each([
    ["a panel that is a number", { panels: [1] }],
    ["a panel whose id is an object", { panels: [{ ...PANNEAU, id: {} }] }],
    ["two panels, one whose name is an object", { panels: [PANNEAU, { ...PANNEAU, id: "COM4", name: {} }] }],
    ["a frequency that is no number", { sim: { connected: true, com1: { active: intraduisible(), standby: 1 } } }],
  ])("a view that fails on %s gives way to a calm note under the title bar, until the next state", (_cas, etat) => {
    echecsAttendus();
    const { $, container } = monter();
    act(() => etatMoteur.setState({ wsConnected: true }));
    recevoir(...BON);
    fireEvent.click($(".btn-depliant"));
    act(() => etatMoteur.setState(etat));
    expect(textes(container, ".vide li")).toEqual([SECOURS]);
    expect([barreTitre(container), Boolean($(".vitrine"))]).toEqual([3, true]);
    recevoir(...BON);
    enBonEtat($, container);
  });

  it("closes a sheet that fails, leaves the window within reach and opens it again once it can", () => {
    echecsAttendus();
    const { $ } = monter();
    const roue = $('.ctrl-fenetre button[title="Réglages"]');
    fireEvent.click(roue);
    act(() => etatMoteur.setState({ events: [{ at: 0, panel: "COM3", kind: intraduisible() }] }));
    expect([$(".volet"), $(".vue").hasAttribute("inert")]).toEqual([null, false]);
    // Opening it again tries again, and closes again while it still fails.
    fireEvent.click(roue);
    expect([$(".volet"), $(".vue").hasAttribute("inert")]).toEqual([null, false]);
    act(() => etatMoteur.setState({ events: [] }));
    fireEvent.click(roue);
    expect(screen.getByLabelText("Réglages", { selector: "section" }).className).toBe("volet ouvert");
  });
});
