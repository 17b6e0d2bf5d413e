// Installed in the page before its scripts: the renderer reports every commit to this hook,
// and the hook counts which components rendered in it. A component rendered in a commit
// when its fiber was rebuilt in that commit (not the object left from the previous tree)
// and did its work (React's PerformedWork flag) rather than bail out.
(() => {
  const PERFORMED_WORK = 1;
  const COMPOSANTS = new Set([0, 2, 11, 14, 15]); // function, indeterminate, forwardRef, memo
  const HOTE = 5;
  const SECTIONS = { reglages: "Réglages", journal: "Journal des panneaux" };

  let precedents = new Set();
  let compte = null;
  const remettre = () => {
    compte = { commits: 0, app: 0, reglages: 0, journal: 0 };
  };
  remettre();

  function parcourir(racine, visite) {
    const pile = [racine];
    while (pile.length) {
      const fibre = pile.pop();
      visite(fibre);
      for (let enfant = fibre.child; enfant; enfant = enfant.sibling) pile.push(enfant);
    }
  }

  function surCommit(racine) {
    const actuels = new Set();
    const rendus = new Set();
    const sections = {};
    let app = null;
    parcourir(racine.current, (fibre) => {
      actuels.add(fibre);
      if (COMPOSANTS.has(fibre.tag)) {
        app ??= fibre;
        if (!precedents.has(fibre) && fibre.flags & PERFORMED_WORK) rendus.add(fibre);
      }
      if (fibre.tag === HOTE && fibre.type === "section") {
        for (const [cle, titre] of Object.entries(SECTIONS)) {
          // section <- Volet <- the sheet component
          if (fibre.memoizedProps?.["aria-label"] === titre) sections[cle] = fibre.return?.return;
        }
      }
    });
    precedents = actuels;
    compte.commits++;
    if (rendus.has(app)) compte.app++;
    for (const [cle, feuille] of Object.entries(sections)) {
      if (!feuille) continue;
      let rendu = false;
      parcourir(feuille, (fibre) => (rendu ||= rendus.has(fibre)));
      if (rendu) compte[cle]++;
    }
  }

  const renderers = new Map();
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    isDisabled: false,
    renderers,
    inject(renderer) {
      renderers.set(renderers.size + 1, renderer);
      return renderers.size;
    },
    onCommitFiberRoot: (_id, racine) => surCommit(racine),
    onCommitFiberUnmount() {},
    onPostCommitFiberRoot() {},
    onScheduleFiberRoot() {},
    checkDCE() {},
  };
  window.__rendus = { lire: () => ({ ...compte }), remettre };
})();
