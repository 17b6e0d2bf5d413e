import { describe, expect, it } from "vitest";
import { cleEvenement, formatHeure, texteEvenement } from "./journal.js";

describe("texteEvenement", () => {
  it.each([
    [{ panel: "COM3", kind: "swap", khz: 121500 }, "COM3 : transfert (TFR)"],
    [{ panel: "COM3", kind: "swap" }, "COM3 : transfert (TFR)"],
    [{ panel: "COM3", kind: "molette", khz: 121525 }, "COM3 : standby 121.525"],
    [{ panel: "/dev/ttyACM0", kind: "standby", khz: 136975 }, "/dev/ttyACM0 : standby 136.975"],
    [{ panel: "COM3", kind: "molette" }, "COM3 : standby 0.000"],
    [{ panel: "COM3", khz: 118000 }, "COM3 : standby 118.000"],
  ])("%j reads %j", (evenement, texte) => expect(texteEvenement(evenement)).toBe(texte));
});

describe("formatHeure", () => {
  it.each([
    [[2024, 0, 2, 9, 5, 7], "09:05:07"],
    [[2024, 6, 14, 0, 0, 0], "00:00:00"],
    [[2024, 11, 31, 23, 59, 59], "23:59:59"],
    [[2024, 2, 31, 13, 30, 0], "13:30:00"],
  ])("local %j reads %s", (partie, texte) => {
    expect(formatHeure(new Date(...partie).getTime())).toBe(texte);
  });
});

describe("cleEvenement", () => {
  it("runs the time's digits, the panel and the kind together", () => {
    expect(cleEvenement({ at: 1718000000123, panel: "COM3", kind: "swap", khz: 1 })).toBe("1718000000123COM3swap");
  });
});
