// Checks the built page in ../dist as the host will serve it: the document, the font
// faces opening the style sheet, the inlined small fonts, and the assets' names.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const DIST = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "dist");
const ASSETS = join(DIST, "assets");
const present = existsSync(join(DIST, "index.html"));

if (!present) {
  const message = `${DIST} has no build: run "npm run build" first`;
  // CI always builds before testing, so a missing build there is a fault, not a skip.
  if (process.env.CI) throw new Error(message);
  console.warn(`${message}; the build checks are skipped.`);
}

const HASH = "[A-Za-z0-9_-]{8}";
const lire = (fichier) => readFileSync(join(DIST, fichier), "utf8");
const fichiersAssets = present ? readdirSync(ASSETS) : [];
const feuille = () => lire(`assets/${fichiersAssets.find((f) => f.endsWith(".css"))}`);

const SOUS_ENSEMBLES = {
  "cyrillic-ext": "U+0460-052F, U+1C80-1C8A, U+20B4, U+2DE0-2DFF, U+A640-A69F, U+FE2E-FE2F",
  cyrillic: "U+0301, U+0400-045F, U+0490-0491, U+04B0-04B1, U+2116",
  "greek-ext": "U+1F00-1FFF",
  greek: "U+0370-0377, U+037A-037F, U+0384-038A, U+038C, U+038E-03A1, U+03A3-03FF",
  vietnamese:
    "U+0102-0103, U+0110-0111, U+0128-0129, U+0168-0169, U+01A0-01A1, U+01AF-01B0, U+0300-0301, U+0303-0304, U+0308-0309, U+0323, U+0329, U+1EA0-1EF9, U+20AB",
  "latin-ext":
    "U+0100-02BA, U+02BD-02C5, U+02C7-02CC, U+02CE-02D7, U+02DD-02FF, U+0304, U+0308, U+0329, U+1D00-1DBF, U+1E00-1E9F, U+1EF2-1EFF, U+2020, U+20A0-20AB, U+20AD-20C0, U+2113, U+2C60-2C7F, U+A720-A7FF",
  latin:
    "U+0000-00FF, U+0131, U+0152-0153, U+02BB-02BC, U+02C6, U+02DA, U+02DC, U+0304, U+0308, U+0329, U+2000-206F, U+20AC, U+2122, U+2191, U+2193, U+2212, U+2215, U+FEFF, U+FFFD",
};
const INTER = ["cyrillic-ext", "cyrillic", "greek-ext", "greek", "vietnamese", "latin-ext", "latin"];
const MONO = ["cyrillic-ext", "cyrillic", "greek", "vietnamese", "latin-ext", "latin"];

// The 40 faces in the order they must open the sheet.
const FACES = [
  ...[400, 500, 600, 700].flatMap((poids) =>
    INTER.map((sousEnsemble) => ({ famille: "Inter", fichier: "inter", poids, sousEnsemble })),
  ),
  ...[500, 700].flatMap((poids) =>
    MONO.map((sousEnsemble) => ({ famille: "JetBrains Mono", fichier: "jetbrains-mono", poids, sousEnsemble })),
  ),
];

// Font files under 4,096 bytes travel in the style sheet.
const INLINES = [
  "jetbrains-mono-cyrillic-ext-500-normal.woff2",
  "jetbrains-mono-cyrillic-ext-500-normal.woff",
  "jetbrains-mono-vietnamese-500-normal.woff2",
  "jetbrains-mono-cyrillic-ext-700-normal.woff2",
  "jetbrains-mono-cyrillic-ext-700-normal.woff",
  "jetbrains-mono-vietnamese-700-normal.woff2",
];

/** Splits text on a separator that stands outside brackets and quotes. */
function decouper(texte, separateur) {
  const parts = [];
  let profondeur = 0;
  let guillemet = null;
  let debut = 0;
  for (let i = 0; i < texte.length; i++) {
    const c = texte[i];
    if (guillemet) {
      if (c === guillemet) guillemet = null;
    } else if (c === '"' || c === "'") guillemet = c;
    else if (c === "(") profondeur++;
    else if (c === ")") profondeur--;
    else if (c === separateur && profondeur === 0) {
      parts.push(texte.slice(debut, i));
      debut = i + 1;
    }
  }
  parts.push(texte.slice(debut));
  return parts.map((p) => p.trim()).filter(Boolean);
}

/** The @font-face blocks at the very start of the sheet, as declaration maps, and what follows. */
function facesEnTete(css) {
  const faces = [];
  let reste = css.replace(/^@charset "[^"]*";/, "").trimStart();
  while (reste.startsWith("@font-face{") || reste.startsWith("@font-face {")) {
    const ouverture = reste.indexOf("{");
    const fermeture = reste.indexOf("}", ouverture);
    const declarations = new Map();
    for (const declaration of decouper(reste.slice(ouverture + 1, fermeture), ";")) {
      const deuxPoints = declaration.indexOf(":");
      declarations.set(declaration.slice(0, deuxPoints).trim(), declaration.slice(deuxPoints + 1).trim());
    }
    faces.push(declarations);
    reste = reste.slice(fermeture + 1).trimStart();
  }
  return { faces, reste };
}

// "U+460-52F", "U+0460-052F" name the same range, and so do "U+1F??" and "U+1F00-1FFF":
// compare ranges as numbers.
const plages = (texte) =>
  texte.split(",").map((plage) => {
    const [debut, fin = debut] = plage.trim().toUpperCase().replace(/^U\+/, "").split("-");
    const bas = parseInt(debut.replaceAll("?", "0"), 16);
    const haut = parseInt(fin.replaceAll("?", "F"), 16);
    return `${bas}-${haut}`;
  });

const sansGuillemets = (texte) => texte.replace(/^["']|["']$/g, "");

/** One `url(...) format(...)` source of a face, as { url, format }. */
function source(texte) {
  const m = /^url\(\s*(["']?)(.*?)\1\s*\)\s*format\(\s*["']?([\w-]+)["']?\s*\)$/.exec(texte);
  if (!m) throw new Error(`unreadable font source: ${texte.slice(0, 80)}`);
  return { url: m[2], format: m[3] };
}

describe.skipIf(!present)("built page document", () => {
  const document_ = () => new DOMParser().parseFromString(lire("index.html"), "text/html");

  it("declares the HTML document type and a French root", () => {
    const doc = document_();
    expect(lire("index.html")).toMatch(/^<!doctype html>/i);
    expect(doc.doctype.name).toBe("html");
    expect(doc.documentElement.getAttribute("lang")).toBe("fr");
  });

  it("holds in head the charset, viewport, title, one module script and one style sheet, in order", () => {
    const [charset, viewport, titre, script, lien, ...autres] = document_().head.children;
    expect(autres).toEqual([]);
    expect(charset.outerHTML).toBe('<meta charset="UTF-8">');
    expect(viewport.getAttribute("name")).toBe("viewport");
    expect(viewport.getAttribute("content")).toBe("width=device-width, initial-scale=1.0");
    expect(titre.tagName).toBe("TITLE");
    expect(titre.textContent).toBe("Vantorel Dudivu");
    expect(script.tagName).toBe("SCRIPT");
    expect(script.getAttribute("type")).toBe("module");
    expect(script.hasAttribute("crossorigin")).toBe(true);
    expect(script.getAttribute("src")).toMatch(new RegExp(`^/assets/index-${HASH}\\.js$`));
    expect(script.textContent).toBe("");
    expect(lien.tagName).toBe("LINK");
    expect(lien.getAttribute("rel")).toBe("stylesheet");
    expect(lien.hasAttribute("crossorigin")).toBe(true);
    expect(lien.getAttribute("href")).toMatch(new RegExp(`^/assets/index-${HASH}\\.css$`));
    for (const chemin of [script.getAttribute("src"), lien.getAttribute("href")]) {
      expect(existsSync(join(DIST, chemin))).toBe(true);
    }
  });

  it("holds in body only the empty root element", () => {
    const corps = document_().body;
    expect(corps.innerHTML.trim()).toBe('<div id="root"></div>');
  });

  it("carries no inline script, style or event handler", () => {
    const doc = document_();
    expect(doc.querySelectorAll("style, script:not([src]), [style], link[rel~=icon]")).toHaveLength(0);
    for (const element of doc.querySelectorAll("*")) {
      expect([...element.attributes].filter((a) => a.name.startsWith("on"))).toEqual([]);
    }
  });
});

// jsdom parses the whole built style sheet: 2.7 s beside a light load, 7.4 s beside a load of
// 40 on 8 cores.
describe.skipIf(!present)("built style sheet", { timeout: 60_000 }, () => {
  it("opens with the 40 font faces in order, each with its subset's range and both formats", () => {
    const { faces, reste } = facesEnTete(feuille());
    expect(faces).toHaveLength(40);
    expect(reste.startsWith("@font-face")).toBe(false);
    expect(feuille().match(/@font-face/g)).toHaveLength(40);

    faces.forEach((face, i) => {
      const attendue = FACES[i];
      const nom = `${attendue.famille} ${attendue.poids} ${attendue.sousEnsemble}`;
      expect(sansGuillemets(face.get("font-family")), nom).toBe(attendue.famille);
      expect(face.get("font-weight"), nom).toBe(String(attendue.poids));
      expect(face.get("font-style"), nom).toBe("normal");
      expect(face.get("font-display"), nom).toBe("swap");
      expect(plages(face.get("unicode-range")), nom).toEqual(plages(SOUS_ENSEMBLES[attendue.sousEnsemble]));

      const sources = decouper(face.get("src"), ",").map(source);
      expect(sources.map((s) => s.format), nom).toEqual(["woff2", "woff"]);
      const souche = `${attendue.fichier}-${attendue.sousEnsemble}-${attendue.poids}-normal`;
      for (const [{ url }, extension] of sources.map((s) => [s, s.format])) {
        const inline = INLINES.includes(`${souche}.${extension}`);
        if (inline) {
          expect(url.startsWith(`data:font/${extension};base64,`), `${souche}.${extension}`).toBe(true);
        } else {
          expect(url, `${souche}.${extension}`).toMatch(new RegExp(`^/assets/${souche}-${HASH}\\.${extension}$`));
          expect(existsSync(join(DIST, url)), url).toBe(true);
        }
      }
    });
  });

  it("stays within the 46,918 bytes the host's embedded files are built for", () => {
    const fichier = fichiersAssets.find((f) => f.endsWith(".css"));
    expect(statSync(join(ASSETS, fichier)).size).toBeLessThanOrEqual(46918);
  });

  it("inlines exactly the font files under 4,096 bytes and serves the 74 others", () => {
    const { faces } = facesEnTete(feuille());
    const urls = faces.flatMap((face) => decouper(face.get("src"), ",").map((s) => source(s).url));
    const donnees = urls.filter((u) => u.startsWith("data:"));
    expect(donnees).toHaveLength(INLINES.length);
    for (const url of donnees) {
      expect(Buffer.from(url.slice(url.indexOf(",") + 1), "base64").length).toBeLessThan(4096);
    }
    const servis = fichiersAssets.filter((f) => /\.woff2?$/.test(f));
    expect(servis).toHaveLength(74);
    for (const fichier of servis) {
      expect(statSync(join(ASSETS, fichier)).size, fichier).toBeGreaterThanOrEqual(4096);
      expect(urls).toContain(`/assets/${fichier}`);
    }
  });

  it("declares the day palette on the root and the night palette under data-theme nuit", () => {
    const style = document.createElement("style");
    style.textContent = feuille();
    document.head.append(style);
    const regles = [...style.sheet.cssRules];
    style.remove();
    const variables = (selecteur) => {
      const regle = regles.find((r) => r.selectorText === selecteur);
      const proprietes = Array.from({ length: regle.style.length }, (_, i) => regle.style.item(i));
      return proprietes.filter((p) => p.startsWith("--")).sort();
    };
    const jour = variables(":root");
    const nuit = variables(':root[data-theme="nuit"]');
    expect(jour).toHaveLength(28);
    expect(nuit).toHaveLength(13);
    // The sky's gradient, the slider's thumb ring and track, and the colours text takes are
    // declared once: they turn to night with --nuit. The day sky alone is the replica's band's own, and so is the day's
    // glow: the night's lies in the band's night layer. The fade at its foot shows at night by
    // its opacity.
    expect(jour.filter((v) => !nuit.includes(v))).toEqual([
      "--accent-knob",
      "--bleu-marque",
      "--bleu-texte",
      "--ciel-jour",
      "--curseur-bord",
      "--curseur-piste",
      "--duree-theme",
      "--fond",
      "--fondu-fin",
      "--rayon",
      "--sol-lueur",
      "--sur-ciel",
      "--sur-ciel-2",
      "--texte",
      "--texte-2",
    ]);
    // "jour" and no attribute must look the same: no rule may select on the value "jour"
    // (classes named "jour", such as the day sky's, are another matter).
    expect(regles.some((r) => /data-theme\s*[~|^$*]?=\s*["']?jour/.test(r.selectorText ?? ""))).toBe(false);
  });
});

describe.skipIf(!present)("built assets", () => {
  const IMAGES = ["jour", "nuit_eteint", "nuit_allume", "wordmark"];
  const POLICE = new RegExp(
    `^(inter|jetbrains-mono)-(${Object.keys(SOUS_ENSEMBLES).join("|")})-(400|500|600|700)-normal-${HASH}\\.woff2?$`,
  );
  const AUTRE = new RegExp(`^(index-${HASH}\\.(js|css)|(${IMAGES.join("|")})-${HASH}\\.png)$`);

  it("names every file after its source stem, an 8-character hash and its extension", () => {
    expect(readdirSync(DIST).sort()).toEqual(["assets", "index.html"]);
    for (const fichier of fichiersAssets) {
      expect(POLICE.test(fichier) || AUTRE.test(fichier), fichier).toBe(true);
    }
    expect(fichiersAssets.filter((f) => f.endsWith(".js"))).toHaveLength(1);
    expect(fichiersAssets.filter((f) => f.endsWith(".css"))).toHaveLength(1);
    for (const image of IMAGES) {
      expect(fichiersAssets.filter((f) => f.startsWith(`${image}-`)).length, image).toBeLessThanOrEqual(1);
    }
  });

  it("serves every file the page refers to and nothing it does not", () => {
    const texte = [lire("index.html"), ...fichiersAssets.filter((f) => /\.(js|css)$/.test(f)).map((f) => lire(`assets/${f}`))].join("\n");
    const references = new Set(texte.match(/\/assets\/[\w.-]+/g));
    for (const reference of references) expect(existsSync(join(DIST, reference)), reference).toBe(true);
    for (const fichier of fichiersAssets) expect(references.has(`/assets/${fichier}`), fichier).toBe(true);
    // With the three panel pictures and the wordmark in, the page is the host's 81 files.
    if (IMAGES.every((image) => fichiersAssets.some((f) => f.startsWith(`${image}-`)))) {
      expect(fichiersAssets.length + 1).toBe(81);
    }
  });
});
