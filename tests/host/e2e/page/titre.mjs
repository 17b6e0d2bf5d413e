// Whether the status headline reads the text given.
export default async function titre(texte) {
  return document.querySelector('output.titre h1')?.textContent === texte;
}
