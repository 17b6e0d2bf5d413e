import { statSync } from "node:fs";
import { join } from "node:path";

// Prints the exact on-disk byte size of the emitted script and style sheet, so the size
// goals can be read from every build's log without rounding or compression estimates.
export function tailleBundles() {
  return {
    name: "taille-bundles",
    apply: "build",
    writeBundle(options, bundle) {
      const lignes = Object.keys(bundle)
        .filter((nom) => /\.(js|css)$/.test(nom))
        .sort()
        .map((nom) => {
          const genre = nom.endsWith(".js") ? "JS " : "CSS";
          return `bundle ${genre} ${nom}: ${statSync(join(options.dir, nom)).size} bytes`;
        });
      for (const ligne of lignes) console.log(ligne);
    },
  };
}
