import { describe, expect, it } from "vitest";
import { clesUniques } from "./cles.js";

describe("clesUniques", () => {
  it.each([
    [[], []],
    [
      ["a", "b"],
      ["a", "b"],
    ],
    [
      ["a", "a", "a"],
      ["a", "a#1", "a#2"],
    ],
    // A natural key that looks like a ranked one still gets a key of its own.
    [
      ["a", "a", "a#1"],
      ["a", "a#1", "a#1#1"],
    ],
  ])("%j gives %j", (cles, uniques) => {
    const obtenues = clesUniques(cles);
    expect(obtenues).toEqual(uniques);
    expect(new Set(obtenues).size).toBe(cles.length);
  });
});
