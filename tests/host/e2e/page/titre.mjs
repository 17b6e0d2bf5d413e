// Whether the status headline reads the text given.
async (texte) => document.querySelector("output.titre h1")?.textContent === texte;
