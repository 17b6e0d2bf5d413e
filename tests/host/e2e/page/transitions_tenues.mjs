// Holds every transition of the page as soon as the root's theme changes, and keeps them in
// window.__tenues for transitions_au_temps.mjs to step (null until then).
export default async function transitionsTenues() {
  window.__tenues = null;
  const racine = document.documentElement, avant = racine.dataset.theme;
  new MutationObserver((_, o) => {
    if (racine.dataset.theme === avant) return;
    o.disconnect();
    const toutes = document.getAnimations();
    for (const a of toutes) a.pause();
    window.__tenues = toutes;
  }).observe(racine, { attributes: true, attributeFilter: ['data-theme'] });
  return null;
}
