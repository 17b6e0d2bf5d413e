// Whether the theme's own transition, the one every layer of a switch follows, still runs once
// the page has drawn two frames since the question.
export default async function themeEnCours() {
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  return document.getAnimations().some((a) => a.transitionProperty === "--nuit");
}
