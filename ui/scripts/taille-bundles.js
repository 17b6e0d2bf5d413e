// Prints the exact byte size of the emitted script and style sheet, so the size goals
// can be read from every build's log without gzip estimates getting in the way.
export function tailleBundles() {
  return {
    name: "taille-bundles",
    apply: "build",
    generateBundle(_options, bundle) {
      const lignes = [];
      for (const fichier of Object.values(bundle)) {
        const nom = fichier.fileName;
        if (!/\.(js|css)$/.test(nom)) continue;
        const contenu = fichier.type === "chunk" ? fichier.code : fichier.source;
        const octets =
          typeof contenu === "string" ? Buffer.byteLength(contenu) : contenu.byteLength;
        const genre = nom.endsWith(".js") ? "JS " : "CSS";
        lignes.push(`bundle ${genre} ${nom}: ${octets} bytes`);
      }
      for (const ligne of lignes.sort()) console.log(ligne);
    },
  };
}
