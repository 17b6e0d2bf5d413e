import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// A socket under the test's control: it records what the link sends and lets the test
// fire open, message, error and close as an engine (or its absence) would.
class FausseSocket extends EventTarget {
  static instances = [];
  constructor(url) {
    super();
    this.url = url;
    this.readyState = 0;
    this.envoyes = [];
    this.fermetures = 0;
    FausseSocket.instances.push(this);
  }
  send(texte) {
    if (this.readyState !== 1) throw new Error("send on a socket that is not open");
    this.envoyes.push(texte);
  }
  close() {
    this.fermetures += 1;
    if (this.readyState === 3) return;
    this.readyState = 3;
    this.dispatchEvent(new Event("close"));
  }
  ouvrir() {
    this.readyState = 1;
    this.dispatchEvent(new Event("open"));
  }
  recevoir(donnees) {
    this.dispatchEvent(new MessageEvent("message", { data: donnees }));
  }
  recevoirObjet(objet) {
    this.recevoir(JSON.stringify(objet));
  }
  echouer() {
    this.dispatchEvent(new Event("error"));
  }
  perdre() {
    this.readyState = 3;
    this.dispatchEvent(new Event("close"));
  }
}

let lien;
const derniere = () => FausseSocket.instances.at(-1);
const etat = () => lien.etatMoteur.getState();

beforeEach(async () => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2025-03-01T10:00:00Z"));
  FausseSocket.instances = [];
  vi.stubGlobal("WebSocket", FausseSocket);
  vi.resetModules();
  lien = await import("./lien.js");
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function connecte() {
  lien.connecterMoteur();
  derniere().ouvrir();
  return derniere();
}

describe("engine link: connection", () => {
  it("starts with the documented initial state", () => {
    expect(etat()).toEqual({
      wsConnected: false,
      engineVersion: null,
      mock: false,
      sim: { connected: false, com1: null },
      panels: [],
      events: [],
      eclairage: null,
    });
  });

  it("connects to the engine's loopback endpoint and only flags the open", () => {
    lien.connecterMoteur();
    expect(FausseSocket.instances).toHaveLength(1);
    expect(derniere().url).toBe("ws://127.0.0.1:8766");
    const avant = etat();
    derniere().ouvrir();
    expect(etat()).toEqual({ ...avant, wsConnected: true });
    expect(derniere().envoyes).toEqual([]);
  });

  it("opens one socket however often it is asked", () => {
    lien.connecterMoteur();
    lien.connecterMoteur();
    expect(FausseSocket.instances).toHaveLength(1);
  });

  it("resets the live fields in one update on close and keeps version, mock and journal", () => {
    const socket = connecte();
    socket.recevoirObjet({ type: "status", engine: "1.4.0", mock: true });
    socket.recevoirObjet({ type: "sim", connected: true, com1: { active: 118000, standby: 121500 } });
    socket.recevoirObjet({ type: "panels", panels: [{ id: "usb-1", proto: 2 }] });
    socket.recevoirObjet({ type: "eclairage", retro: 40, ecran: 60, ecranSuitRetro: false });
    socket.recevoirObjet({ type: "event", panel: "usb-1", kind: "swap" });
    const journal = etat().events;

    const auditeur = vi.fn();
    lien.etatMoteur.subscribe(auditeur);
    socket.perdre();

    expect(auditeur).toHaveBeenCalledTimes(1);
    expect(etat()).toEqual({
      wsConnected: false,
      engineVersion: "1.4.0",
      mock: true,
      sim: { connected: false, com1: null },
      panels: [],
      events: journal,
      eclairage: null,
    });
    expect(etat().events).toBe(journal);
  });

  it("makes exactly one new attempt 2000 ms after each close, with or without an error first", () => {
    lien.connecterMoteur();
    // Refused connection: error, then the close it causes.
    derniere().echouer();
    expect(derniere().fermetures).toBe(1);
    vi.advanceTimersByTime(1999);
    expect(FausseSocket.instances).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(FausseSocket.instances).toHaveLength(2);

    // Engine gone while open: a close alone.
    derniere().ouvrir();
    derniere().perdre();
    vi.advanceTimersByTime(2000);
    expect(FausseSocket.instances).toHaveLength(3);

    // An error on a socket already closed adds no attempt.
    FausseSocket.instances[1].echouer();
    vi.advanceTimersByTime(10_000);
    expect(FausseSocket.instances).toHaveLength(3);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("keeps trying while no engine answers, version staying null", () => {
    lien.connecterMoteur();
    for (let i = 0; i < 5; i++) {
      derniere().echouer();
      vi.advanceTimersByTime(2000);
    }
    expect(FausseSocket.instances).toHaveLength(6);
    expect(etat().wsConnected).toBe(false);
    expect(etat().engineVersion).toBeNull();
  });

  it("retries when the socket cannot even be created", () => {
    let refus = 2;
    class SocketRefusee extends FausseSocket {
      constructor(url) {
        if (refus-- > 0) throw new SyntaxError("refused");
        super(url);
      }
    }
    vi.stubGlobal("WebSocket", SocketRefusee);
    lien.connecterMoteur();
    expect(FausseSocket.instances).toHaveLength(0);
    vi.advanceTimersByTime(4000);
    expect(FausseSocket.instances).toHaveLength(1);
  });
});

describe("engine link: engine messages", () => {
  const T = Date.parse("2025-03-01T10:00:00Z");

  it.each([
    [
      "status with text version",
      { type: "status", engine: "2.0.1", mock: false },
      { engineVersion: "2.0.1", mock: false },
    ],
    ["status with numeric version", { type: "status", engine: 3, mock: 1 }, { engineVersion: "3", mock: true }],
    ["status without engine", { type: "status" }, { engineVersion: "?", mock: false }],
    ["status with null engine", { type: "status", engine: null, mock: "" }, { engineVersion: "?", mock: false }],
    ["status with mock 0", { type: "status", engine: "x", mock: 0 }, { engineVersion: "x", mock: false }],
    ["status with mock null", { type: "status", engine: "x", mock: null }, { engineVersion: "x", mock: false }],
    ["status with mock text", { type: "status", engine: "x", mock: "oui" }, { engineVersion: "x", mock: true }],
    [
      "sim kept whole, unknown fields included",
      { type: "sim", connected: true, com1: { active: 118000, standby: 136975 }, extra: 1 },
      { sim: { type: "sim", connected: true, com1: { active: 118000, standby: 136975 }, extra: 1 } },
    ],
    ["sim with no other field", { type: "sim" }, { sim: { type: "sim" } }],
    [
      "panels",
      { type: "panels", panels: [{ id: "a", name: "COM", type: "radio", fw: "1.2", proto: 2 }] },
      { panels: [{ id: "a", name: "COM", type: "radio", fw: "1.2", proto: 2 }] },
    ],
    ["panels without panels", { type: "panels" }, { panels: [] }],
    ["panels with null panels", { type: "panels", panels: null }, { panels: [] }],
    ["panels with a non-list", { type: "panels", panels: { id: "a" } }, { panels: [] }],
    [
      "eclairage",
      { type: "eclairage", retro: 40, ecran: 75, ecranSuitRetro: true, autre: 1 },
      { eclairage: { retro: 40, ecran: 75, ecranSuitRetro: true } },
    ],
    [
      "eclairage with numeric text",
      { type: "eclairage", retro: "40", ecran: "0", ecranSuitRetro: 0 },
      { eclairage: { retro: 40, ecran: 0, ecranSuitRetro: false } },
    ],
    [
      "event of a standby change",
      { type: "event", panel: "usb-1", kind: "standby", khz: 121500 },
      { events: [{ at: T, panel: "usb-1", kind: "standby", khz: 121500 }] },
    ],
    [
      "event swap without khz",
      { type: "event", panel: "usb-1", kind: "swap" },
      { events: [{ at: T, panel: "usb-1", kind: "swap" }] },
    ],
    [
      "event with khz as text and a numeric panel",
      { type: "event", panel: 7, kind: "standby", khz: "121500" },
      { events: [{ at: T, panel: "7", kind: "standby" }] },
    ],
  ])("%s", (_cas, message, attendu) => {
    const socket = connecte();
    const avant = etat();
    socket.recevoirObjet(message);
    expect(etat()).toEqual({ ...avant, ...attendu });
  });

  it("leaves no khz key on an entry whose khz is not a number", () => {
    const socket = connecte();
    socket.recevoirObjet({ type: "event", panel: "p", kind: "standby", khz: "121500" });
    expect("khz" in etat().events[0]).toBe(false);
  });

  it.each([
    ["the text null", "null"],
    ["an empty list", "[]"],
    ["a number", "5"],
    ["a JSON string", '"status"'],
    ["a boolean", "true"],
    ["invalid JSON", "{type: status"],
    ["an object without type", '{"engine":"1.0"}'],
    ["an unknown type", '{"type":"hello","engine":"1.0"}'],
    ["a byte frame", new ArrayBuffer(4)],
    ["a blob frame", new Blob(['{"type":"status","engine":"1"}'])],
    ["a frame past the bound, however well formed", `{"type":"status","engine":"${"9".repeat(16 * 1024 * 1024)}"}`],
  ])("ignores %s without closing the connection", (_cas, trame) => {
    const socket = connecte();
    const avant = etat();
    socket.recevoir(trame);
    expect(etat()).toBe(avant);
    expect(socket.fermetures).toBe(0);
    socket.recevoirObjet({ type: "status", engine: "1.0" });
    expect(etat().engineVersion).toBe("1.0");
  });

  it("keeps the 30 newest events, newest first, across reconnections", () => {
    const socket = connecte();
    for (let i = 1; i <= 31; i++) {
      vi.setSystemTime(T + i);
      socket.recevoirObjet({ type: "event", panel: "p", kind: "standby", khz: 118000 + 25 * i });
    }
    const events = etat().events;
    expect(events).toHaveLength(30);
    expect(events[0]).toEqual({ at: T + 31, panel: "p", kind: "standby", khz: 118000 + 25 * 31 });
    expect(events.at(-1).khz).toBe(118000 + 25 * 2);

    socket.perdre();
    vi.advanceTimersByTime(2000);
    derniere().ouvrir();
    derniere().recevoirObjet({ type: "event", panel: "q", kind: "swap" });
    expect(etat().events[0].panel).toBe("q");
    expect(etat().events[1]).toBe(events[0]);
    expect(etat().events).toHaveLength(30);
  });
});

describe("engine link: malformed frames", () => {
  const T = Date.parse("2025-03-01T10:00:00Z");
  const COM1 = { active: 118000, standby: 121500 };
  const ECLAIRAGE = { type: "eclairage", retro: 40, ecran: 75, ecranSuitRetro: true };

  // Each frame, as text (JSON cannot write 1e999 otherwise), and the fields it leaves in the
  // store: a value of the wrong type is read as absent, a panel that cannot be read is dropped.
  it.each([
    [
      "sim whose com1.active is an object",
      { type: "sim", connected: true, com1: { active: {}, standby: 121500 } },
      { sim: { type: "sim", connected: true, com1: null } },
    ],
    [
      "sim whose com1.active is text",
      { type: "sim", connected: true, com1: { active: "118000", standby: 121500 } },
      { sim: { type: "sim", connected: true, com1: null } },
    ],
    [
      "sim whose com1.standby is missing",
      { type: "sim", connected: true, com1: { active: 118000 } },
      { sim: { type: "sim", connected: true, com1: null } },
    ],
    [
      "sim whose com1.standby is null",
      { type: "sim", connected: true, com1: { active: 118000, standby: null } },
      { sim: { type: "sim", connected: true, com1: null } },
    ],
    [
      "sim whose com1.active is beyond any number",
      '{"type":"sim","connected":true,"com1":{"active":1e999,"standby":121500}}',
      { sim: { type: "sim", connected: true, com1: null } },
    ],
    [
      "sim whose com1 is a number",
      { type: "sim", connected: true, com1: 118000 },
      { sim: { type: "sim", connected: true, com1: null } },
    ],
    [
      "sim whose com1 is a list",
      { type: "sim", connected: true, com1: [118000, 121500] },
      { sim: { type: "sim", connected: true, com1: null } },
    ],
    [
      "sim whose com1 is text",
      { type: "sim", connected: true, com1: "COM1" },
      { sim: { type: "sim", connected: true, com1: null } },
    ],
    // connected is read by its truth, as the views always did: no type can break that.
    [
      "sim whose connected is an object",
      { type: "sim", connected: {}, com1: COM1 },
      { sim: { type: "sim", connected: {}, com1: COM1 } },
    ],
    ["panels: [1]", { type: "panels", panels: [1] }, { panels: [] }],
    ["panels: [null]", { type: "panels", panels: [null] }, { panels: [] }],
    ["panels of text and lists", { type: "panels", panels: ["COM3", [], true] }, { panels: [] }],
    ["a panel whose id is an object", { type: "panels", panels: [{ id: {}, name: "Radio" }] }, { panels: [] }],
    ["a panel without id", { type: "panels", panels: [{ name: "Radio" }] }, { panels: [] }],
    [
      "two panels, one whose name is an object",
      { type: "panels", panels: [{ id: "a", name: "COM", proto: 2 }, { id: "b", name: { fr: "Radio" }, type: "com" }] },
      { panels: [{ id: "a", name: "COM", proto: 2 }, { id: "b", type: "com" }] },
    ],
    [
      "one bad panel among three drops that panel only",
      { type: "panels", panels: [{ id: "a" }, { id: ["b"] }, { id: "c" }] },
      { panels: [{ id: "a" }, { id: "c" }] },
    ],
    [
      "a panel whose optional fields all have the wrong type",
      { type: "panels", panels: [{ id: "a", name: true, type: {}, fw: ["2.1"], proto: "2" }] },
      { panels: [{ id: "a" }] },
    ],
    [
      "a panel whose optional fields are null",
      { type: "panels", panels: [{ id: "a", name: null, type: null, fw: null, proto: null }] },
      { panels: [{ id: "a" }] },
    ],
    [
      "a panel whose proto is an object",
      { type: "panels", panels: [{ id: "a", proto: { v: 2 } }] },
      { panels: [{ id: "a" }] },
    ],
    ["eclairage whose retro is an object", { ...ECLAIRAGE, retro: { v: 40 } }, { eclairage: null }],
    ["eclairage whose ecran is a list", { ...ECLAIRAGE, ecran: [75] }, { eclairage: null }],
    ["eclairage whose retro is null", { ...ECLAIRAGE, retro: null }, { eclairage: null }],
    ["eclairage whose retro is a boolean", { ...ECLAIRAGE, retro: true }, { eclairage: null }],
    ["eclairage whose retro is text but no number", { ...ECLAIRAGE, retro: "fort" }, { eclairage: null }],
    ["eclairage whose ecran is empty text", { ...ECLAIRAGE, ecran: "" }, { eclairage: null }],
    ["eclairage without levels", { type: "eclairage", ecranSuitRetro: true }, { eclairage: null }],
    [
      "eclairage whose ecranSuitRetro is an object, read by its truth",
      { ...ECLAIRAGE, ecranSuitRetro: {} },
      { eclairage: { retro: 40, ecran: 75, ecranSuitRetro: true } },
    ],
    [
      "status whose engine is an object",
      { type: "status", engine: { v: "1.0" }, mock: false },
      { engineVersion: "?", mock: false },
    ],
    [
      "status whose engine is a list",
      { type: "status", engine: ["1.0"], mock: false },
      { engineVersion: "?", mock: false },
    ],
    [
      "status whose engine is a boolean",
      { type: "status", engine: true, mock: false },
      { engineVersion: "?", mock: false },
    ],
    [
      "status whose mock is an object, read by its truth",
      { type: "status", engine: "1.0", mock: {} },
      { engineVersion: "1.0", mock: true },
    ],
    [
      "event whose panel is an object",
      { type: "event", panel: { id: "usb-1" }, kind: "swap" },
      { events: [{ at: T, panel: "?", kind: "swap" }] },
    ],
    ["event without panel", { type: "event", kind: "swap" }, { events: [{ at: T, panel: "?", kind: "swap" }] }],
    [
      "event whose kind is an object",
      { type: "event", panel: "usb-1", kind: { k: "swap" }, khz: 121500 },
      { events: [{ at: T, panel: "usb-1", khz: 121500 }] },
    ],
    [
      "event whose khz is an object",
      { type: "event", panel: "usb-1", kind: "standby", khz: { v: 121500 } },
      { events: [{ at: T, panel: "usb-1", kind: "standby" }] },
    ],
    [
      "event whose khz is beyond any number",
      '{"type":"event","panel":"usb-1","kind":"standby","khz":1e999}',
      { events: [{ at: T, panel: "usb-1", kind: "standby" }] },
    ],
  ])("%s", (_cas, trame, attendu) => {
    const socket = connecte();
    const avant = etat();
    socket.recevoir(typeof trame === "string" ? trame : JSON.stringify(trame));
    expect(etat()).toStrictEqual({ ...avant, ...attendu });
    expect(socket.fermetures).toBe(0);
  });

  it("passes a well-formed sim and well-formed panels through as they came", () => {
    const socket = connecte();
    socket.recevoirObjet({ type: "sim", connected: true, com1: COM1 });
    const sim = etat().sim;
    expect(sim).toStrictEqual({ type: "sim", connected: true, com1: COM1 });
    socket.recevoirObjet({ type: "panels", panels: [{ id: "a", name: "COM", type: "com", fw: "1.2", proto: 1 }] });
    expect(etat().panels).toStrictEqual([{ id: "a", name: "COM", type: "com", fw: "1.2", proto: 1 }]);
  });

  it("takes the next good frame after a malformed one", () => {
    const socket = connecte();
    socket.recevoirObjet({ type: "sim", connected: true, com1: { active: {}, standby: 1 } });
    socket.recevoirObjet({ type: "panels", panels: [1] });
    socket.recevoirObjet({ type: "sim", connected: true, com1: COM1 });
    socket.recevoirObjet({ type: "panels", panels: [{ id: "a" }] });
    expect(etat().sim.com1).toStrictEqual(COM1);
    expect(etat().panels).toStrictEqual([{ id: "a" }]);
  });
});

describe("engine link: text fields", () => {
  // Every text field the engine sends: a frame carrying a value in it, the field as the store
  // holds it, and what the store holds when the value cannot be read as a text.
  const CHAMPS = [
    ["the engine's version", (v) => ({ type: "status", engine: v }), () => etat().engineVersion, "?"],
    ["an event's panel", (v) => ({ type: "event", panel: v, kind: "swap" }), () => etat().events[0].panel, "?"],
    ["an event's kind", (v) => ({ type: "event", panel: "p", kind: v }), () => etat().events[0].kind, undefined],
    // A panel without an id is dropped whole.
    ["a panel's id", (v) => ({ type: "panels", panels: [{ id: v }] }), () => etat().panels[0]?.id, undefined],
    ...["name", "type", "fw"].map((champ) => [
      `a panel's ${champ}`,
      (v) => ({ type: "panels", panels: [{ id: "a", [champ]: v }] }),
      () => etat().panels[0][champ],
      undefined,
    ]),
  ];
  // Each value and its text; null where it is no text.
  const VALEURS = [
    ["a text", "COM 3", "COM 3"],
    ["an empty text", "", ""],
    ["a text past the bound", "x".repeat(1001), "x".repeat(1000)],
    ["a whole number", 3, "3"],
    ["a negative number with a fraction", -2.5, "-2.5"],
    ["a large number", 1e21, "1e+21"],
    ["a boolean", true, null],
    ["a list", ["3"], null],
    ["an object", { v: "3" }, null],
    ["null", null, null],
  ];
  it.each(CHAMPS.flatMap(([champ, ...c]) => VALEURS.map(([valeur, ...v]) => [champ, valeur, ...c, ...v])))(
    "%s holding %s",
    (_champ, _valeur, trame, lu, absent, envoye, texte) => {
      const socket = connecte();
      socket.recevoirObjet(trame(envoye));
      expect(lu()).toBe(texte ?? absent);
    },
  );

  it("leaves no key for an optional text that is absent", () => {
    const socket = connecte();
    socket.recevoirObjet({ type: "panels", panels: [{ id: "a", name: null, type: true, fw: {} }] });
    socket.recevoirObjet({ type: "event", panel: "p", kind: [] });
    expect(etat().panels).toStrictEqual([{ id: "a" }]);
    expect(etat().events).toStrictEqual([{ at: Date.parse("2025-03-01T10:00:00Z"), panel: "p" }]);
  });
});

describe("engine link: bounds", () => {
  const T = Date.parse("2025-03-01T10:00:00Z");
  const long = (n, c = "x") => c.repeat(n);
  const ECLAIRAGE = { type: "eclairage", retro: 40, ecran: 75, ecranSuitRetro: false };
  const NIVEAUX = { retro: 40, ecran: 75, ecranSuitRetro: false };

  // Each frame and what the store holds of it: lists and texts cut to their bounds, levels read
  // as whole percents within 0 to 100.
  it.each([
    [
      "100,000 panels: the first 256",
      { type: "panels", panels: Array.from({ length: 100000 }, (_, i) => ({ id: `COM${i}` })) },
      { panels: Array.from({ length: 256 }, (_, i) => ({ id: `COM${i}` })) },
    ],
    [
      "panels that cannot be read do not count toward the bound",
      { type: "panels", panels: Array.from({ length: 1000 }, (_, i) => (i % 2 ? { id: `COM${i}` } : null)) },
      { panels: Array.from({ length: 256 }, (_, i) => ({ id: `COM${2 * i + 1}` })) },
    ],
    [
      "a panel's texts of 100,000 characters: the first thousand of each",
      {
        type: "panels",
        panels: [{ id: long(1e5, "i"), name: long(1e5, "n"), type: long(1e5, "t"), fw: long(1e5, "f") }],
      },
      { panels: [{ id: long(1000, "i"), name: long(1000, "n"), type: long(1000, "t"), fw: long(1000, "f") }] },
    ],
    [
      "a name cut where it would split a character keeps the character out whole",
      { type: "panels", panels: [{ id: "a", name: `x${long(1000, "😀")}` }] },
      { panels: [{ id: "a", name: `x${long(499, "😀")}` }] },
    ],
    [
      "a name of exactly the bound is left whole",
      { type: "panels", panels: [{ id: "a", name: long(1000) }] },
      { panels: [{ id: "a", name: long(1000) }] },
    ],
    [
      "an engine version of 100,000 characters",
      { type: "status", engine: long(1e5, "v"), mock: false },
      { engineVersion: long(1000, "v"), mock: false },
    ],
    [
      "an event whose panel and kind are 100,000 characters",
      { type: "event", panel: long(1e5, "p"), kind: long(1e5, "k"), khz: 121500 },
      { events: [{ at: T, panel: long(1000, "p"), kind: long(1000, "k"), khz: 121500 }] },
    ],
    ["levels below 0", { ...ECLAIRAGE, retro: -50, ecran: "-1" }, { eclairage: { ...NIVEAUX, retro: 0, ecran: 0 } }],
    ["levels above 100", { ...ECLAIRAGE, retro: 1e308, ecran: "101" }, { eclairage: { ...NIVEAUX, retro: 100, ecran: 100 } }],
    ["levels between whole percents", { ...ECLAIRAGE, retro: 40.4, ecran: "99.5" }, { eclairage: { ...NIVEAUX, retro: 40, ecran: 100 } }],
  ])("%s", (_cas, message, attendu) => {
    const socket = connecte();
    const avant = etat();
    socket.recevoirObjet(message);
    expect(etat()).toStrictEqual({ ...avant, ...attendu });
  });

  it.each([
    ["a level below 0 leaves as 0", { retro: -5 }, '{"cmd":"setEclairage","retro":0}'],
    ["a level above 100 leaves as 100", { ecran: 250 }, '{"cmd":"setEclairage","ecran":100}'],
    ["a level between whole percents leaves rounded", { retro: 40.6 }, '{"cmd":"setEclairage","retro":41}'],
    ["a level that is no number is not sent", { retro: Number.NaN }, undefined],
    ["a level given as text is not sent", { ecran: "40" }, undefined],
    ["the screen's switch is left as it is", { ecranSuitRetro: true }, '{"cmd":"setEclairage","ecranSuitRetro":true}'],
  ])("%s", (_cas, champ, texte) => {
    const socket = connecte();
    lien.envoyer({ cmd: "setEclairage", ...champ });
    expect(socket.envoyes).toEqual(texte === undefined ? [] : [texte]);
  });
});

describe("engine link: commands", () => {
  it("drops a command while connecting and sends it once after the open", () => {
    lien.connecterMoteur();
    const socket = derniere();
    lien.envoyer({ cmd: "swap" });
    expect(socket.envoyes).toEqual([]);
    socket.ouvrir();
    lien.envoyer({ cmd: "swap" });
    expect(socket.envoyes).toEqual(['{"cmd":"swap"}']);
  });

  it("drops commands before the first attempt and after a close", () => {
    lien.envoyer({ cmd: "swap" });
    const socket = connecte();
    socket.perdre();
    lien.envoyer({ cmd: "swap" });
    vi.advanceTimersByTime(2000);
    lien.envoyer({ cmd: "swap" });
    expect(FausseSocket.instances.flatMap((s) => s.envoyes)).toEqual([]);
  });

  it.each([
    [{ cmd: "swap" }, '{"cmd":"swap"}'],
    [{ cmd: "setStandby", khz: 118025 }, '{"cmd":"setStandby","khz":118025}'],
    [{ khz: 136975, cmd: "setStandby" }, '{"cmd":"setStandby","khz":136975}'],
    [{ cmd: "setEclairage", retro: 0 }, '{"cmd":"setEclairage","retro":0}'],
    [{ cmd: "setEclairage", ecran: 100 }, '{"cmd":"setEclairage","ecran":100}'],
    [{ cmd: "setEclairage", ecranSuitRetro: false }, '{"cmd":"setEclairage","ecranSuitRetro":false}'],
  ])("sends %j as compact JSON with cmd first", (commande, texte) => {
    const socket = connecte();
    lien.envoyer(commande);
    expect(socket.envoyes).toEqual([texte]);
  });

  it("sends each command as it comes, neither merged nor delayed", () => {
    const socket = connecte();
    for (const retro of [41, 42, 43]) lien.envoyer({ cmd: "setEclairage", retro });
    expect(socket.envoyes).toEqual([41, 42, 43].map((r) => `{"cmd":"setEclairage","retro":${r}}`));
  });
});

describe("engine link: views", () => {
  it("renders again only the view whose field a message writes", () => {
    const socket = connecte();
    const rendus = { version: 0, sim: 0, events: 0 };
    function Version() {
      rendus.version += 1;
      return lien.etatMoteur((s) => s.engineVersion);
    }
    function Sim() {
      rendus.sim += 1;
      return String(lien.etatMoteur((s) => s.sim).connected);
    }
    function Journal() {
      rendus.events += 1;
      return lien.etatMoteur((s) => s.events).length;
    }
    render(
      <>
        <Version />
        <Sim />
        <Journal />
      </>,
    );
    act(() => socket.recevoirObjet({ type: "status", engine: "1.0" }));
    expect(rendus).toEqual({ version: 2, sim: 1, events: 1 });
    // Each "sim" message is a new object, so an identical one still renders its view.
    act(() => socket.recevoirObjet({ type: "sim", connected: false, com1: null }));
    act(() => socket.recevoirObjet({ type: "sim", connected: false, com1: null }));
    expect(rendus).toEqual({ version: 2, sim: 3, events: 1 });
  });
});
