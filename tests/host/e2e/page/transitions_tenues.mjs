// The theme switch's transitions, held from their start and stepped by the test:
//   {faire: "tenir"}   holds every animation of the page as soon as the root's theme changes;
//   {faire: "compter"} how many were held, or null until the theme has changed;
//   {faire: "placer", ms} sets every held one to that time, and answers once the page has drawn
//                      two frames since;
//   {faire: "finir"}   runs them out.
export default async function transitionsTenues({ faire, ms }) {
  if (faire === "tenir") {
    window.__tenues = null;
    const racine = document.documentElement;
    const avant = racine.dataset.theme;
    new MutationObserver((_, o) => {
      if (racine.dataset.theme === avant) return;
      o.disconnect();
      // Asking for the page's animations works out its styles, so the switch's transitions
      // exist at once: held here, before any frame.
      const toutes = document.getAnimations();
      for (const a of toutes) a.pause();
      window.__tenues = toutes;
    }).observe(racine, { attributes: true, attributeFilter: ["data-theme"] });
    return null;
  }
  if (faire === "compter") return window.__tenues?.length ?? null;
  if (faire === "placer") {
    for (const a of window.__tenues) a.currentTime = ms;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return null;
  }
  if (faire === "finir") {
    for (const a of window.__tenues) a.finish();
    return null;
  }
  throw new Error(`nothing to do for ${faire}`);
}
