// Whether the theme's own transition, the one every layer of a switch follows, still runs once
// the page has drawn two frames since the question.
async () => {
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  return document.getAnimations().some((a) => a.transitionProperty === "--nuit");
};
