/* What a person sees of the engine's texts, measured in the page: one expression, evaluated
   as is in Chromium and after "return " in the host's web view (whose control sends one line,
   hence block comments only). Gives {largeur, onglets, details, defauts}: the tabs' and the
   detail values' boxes, and every place where a text leaves its box or the window. */
(() => {
  const largeur = document.documentElement.clientWidth;
  const defauts = [];
  const boite = (el) => {
    const r = el.getBoundingClientRect();
    return { gauche: r.left, droite: r.right, haut: r.top, hauteur: r.height };
  };
  const nom = (el) => `${el.className} "${el.textContent.slice(0, 24)}"`;
  const visible = (el) => el.getClientRects().length > 0 && !el.closest("[aria-hidden=true]");
  const dansLaFenetre = (el) => {
    const b = boite(el);
    if (b.gauche < -0.5 || b.droite > largeur + 0.5) defauts.push(`${nom(el)} spans ${b.gauche}..${b.droite}`);
  };
  /* A text cut by its box must say what it holds in its tooltip. */
  const lisible = (el) => {
    const coupe = el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1;
    if (coupe && el.title !== el.textContent) defauts.push(`${nom(el)} is cut and its title is "${el.title}"`);
    return coupe;
  };

  const onglets = [...document.querySelectorAll(".onglet")].map((el) => {
    dansLaFenetre(el);
    const coupe = lisible(el);
    /* One line: the text's own rectangles stand on a single line of the tab. */
    const plage = document.createRange();
    plage.selectNodeContents(el);
    const lignes = new Set([...plage.getClientRects()].map((r) => Math.round(r.top))).size;
    if (lignes > 1) defauts.push(`${nom(el)} takes ${lignes} lines`);
    return { ...boite(el), texte: el.textContent, titre: el.title, coupe, lignes };
  });
  for (const el of document.querySelectorAll(".onglets, .btn-depliant, .fiche-texte")) dansLaFenetre(el);

  const details = [...document.querySelectorAll("#details .ligne")].map((ligne) => {
    const val = ligne.querySelector(".ligne-val");
    const cadre = boite(ligne.closest(".depliant"));
    const b = boite(val);
    if (b.gauche < cadre.gauche - 0.5 || b.droite > cadre.droite + 0.5)
      defauts.push(`${nom(val)} spans ${b.gauche}..${b.droite} in its box ${cadre.gauche}..${cadre.droite}`);
    dansLaFenetre(val);
    const libelle = ligne.querySelector(".ligne-lib").textContent;
    return { ...b, libelle, texte: val.textContent, coupe: lisible(val) };
  });

  /* Whatever scrolls must never hide a text sideways. */
  for (const el of document.querySelectorAll(".contenu, .volet.ouvert .volet-corps")) {
    if (visible(el) && el.scrollWidth > el.clientWidth + 1)
      defauts.push(`${el.className} is ${el.scrollWidth} wide for ${el.clientWidth}`);
  }
  for (const el of document.querySelectorAll(".volet.ouvert .journal span, .volet.ouvert .reg-lib small")) {
    if (visible(el)) dansLaFenetre(el);
  }
  return { largeur, onglets, details, defauts };
})()
