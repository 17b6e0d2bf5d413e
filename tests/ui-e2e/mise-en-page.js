/* What a person sees of the engine's texts, measured in the page: one expression, evaluated
   as is in Chromium and after "return " in the host's web view (whose control sends one line,
   hence block comments only). Gives {largeur, onglets, bande, details, defauts}: the tabs',
   their bar's view and the detail values' boxes, and every place where a text leaves its box
   or the window. */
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

  /* Tabs too many for the bar scroll within it: a tab may lie beyond the bar's edges only when
     the bar scrolls sideways, its part in view stays inside the bar, and the selected tab shows
     whole. Each tab must fit the bar, so that scrolling can show it. */
  const bande = document.querySelector(".onglets");
  let vue = null;
  if (bande) {
    const b = boite(bande);
    const s = getComputedStyle(bande);
    const bord = parseFloat(s.borderLeftWidth);
    vue = { gauche: b.gauche + bord, droite: b.gauche + bord + bande.clientWidth };
    vue.defile = /auto|scroll/.test(s.overflowX) && bande.scrollWidth > bande.clientWidth + 1;
  }
  const onglets = [...document.querySelectorAll(".onglet")].map((el, i) => {
    const b = boite(el);
    const choisi = el.ariaSelected === "true";
    const dedans = b.gauche >= vue.gauche - 0.5 && b.droite <= vue.droite + 0.5;
    if (!dedans && (choisi || !vue.defile)) defauts.push(`tab ${i + 1} ${nom(el)} spans ${b.gauche}..${b.droite} outside its bar's view ${vue.gauche}..${vue.droite}`);
    if (b.droite - b.gauche > vue.droite - vue.gauche + 0.5) defauts.push(`tab ${i + 1} ${nom(el)} is wider than its bar`);
    if (dedans || !vue.defile) dansLaFenetre(el);
    const coupe = lisible(el);
    /* Cut short, a name shows its beginning, in its own direction: its first letter is in view. */
    const premiere = document.createRange();
    premiere.setStart(el.firstChild ?? el, 0);
    premiere.setEnd(el.firstChild ?? el, Math.min(1, el.textContent.length));
    const l = premiere.getBoundingClientRect();
    const s = getComputedStyle(el);
    const bordGauche = b.gauche + parseFloat(s.paddingLeft);
    const bordDroit = b.droite - parseFloat(s.paddingRight);
    if (el.textContent && (l.left < bordGauche - 0.5 || l.right > bordDroit + 0.5))
      defauts.push(`tab ${i + 1} ${nom(el)} is cut at its start (first letter at ${l.left}..${l.right} in ${bordGauche}..${bordDroit})`);
    /* One line: the text's own rectangles stand on a single line of the tab. */
    const plage = document.createRange();
    plage.selectNodeContents(el);
    const lignes = new Set([...plage.getClientRects()].map((r) => Math.round(r.top))).size;
    if (lignes > 1) defauts.push(`${nom(el)} takes ${lignes} lines`);
    return { ...b, texte: el.textContent, titre: el.title, coupe, lignes, choisi, dedans, sens: s.direction };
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
  return { largeur, onglets, bande: vue, details, defauts };
})()
