// The theme the page has applied to the document: "jour", "nuit", or null before the first.
export default async function theme() {
  return document.documentElement.dataset.theme ?? null;
}
