// The accessible name of the open sheet, or null when none is open.
async () => document.querySelector("section.volet.ouvert")?.getAttribute("aria-label") ?? null;
