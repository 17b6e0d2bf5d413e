import { describe, expect, it } from "vitest";
import { formatMhz } from "./format.js";

describe("formatMhz", () => {
  it.each([
    [118000, "118.000"],
    [136975, "136.975"],
    [121500, "121.500"],
    [0, "0.000"],
    [118012.6, "118.013"],
    [118012.4, "118.012"],
    [1234567, "1234.567"],
  ])("%s kHz reads %s", (khz, texte) => {
    expect(formatMhz(khz)).toBe(texte);
  });
});
