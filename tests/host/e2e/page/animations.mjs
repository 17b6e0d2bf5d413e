// How many animations and transitions the page runs, once it has drawn two frames since the
// question: a transition a style change has just started is counted.
async () => {
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  return document.getAnimations().length;
};
