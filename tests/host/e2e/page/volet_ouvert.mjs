// The accessible name of the open sheet, or null when none is open.
export default async function voletOuvert() {
  return document.querySelector("section.volet.ouvert")?.getAttribute("aria-label") ?? null;
}
