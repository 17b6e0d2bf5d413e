// A loopback HTTP server for the built page, and for the interface's source modules under
// /__src/ so that the run can time drawing functions in the browser apart from React.
import { createReadStream, statSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize, sep } from "node:path";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
};

function fichierSous(racine, chemin) {
  const complet = normalize(join(racine, chemin));
  // Never serve anything outside the folder, whatever the request path holds.
  if (complet !== racine && !complet.startsWith(racine + sep)) return null;
  try {
    return statSync(complet).isFile() ? complet : null;
  } catch {
    return null;
  }
}

/** Starts the server on a free loopback port; resolves to {url, fermer}. */
export function servir({ dist, sources }) {
  const serveur = createServer((requete, reponse) => {
    const chemin = decodeURIComponent(new URL(requete.url, "http://x").pathname);
    const fichier = chemin.startsWith("/__src/")
      ? fichierSous(sources, chemin.slice("/__src/".length))
      : fichierSous(dist, chemin === "/" ? "index.html" : chemin);
    if (!fichier) {
      reponse.writeHead(404).end();
      return;
    }
    reponse.writeHead(200, {
      "content-type": TYPES[extname(fichier)] ?? "application/octet-stream",
      "cache-control": "no-store",
    });
    createReadStream(fichier).pipe(reponse);
  });
  return new Promise((resolve, reject) => {
    serveur.once("error", reject);
    serveur.listen(0, "127.0.0.1", () => {
      resolve({
        url: `http://127.0.0.1:${serveur.address().port}/`,
        fermer: () => new Promise((fin) => serveur.close(fin)),
      });
    });
  });
}
