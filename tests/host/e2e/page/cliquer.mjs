// Clicks the page's element of the selector given, as a script does.
export default async function cliquer(selecteur) {
  const element = document.querySelector(selecteur);
  if (!element) throw new Error(`nothing matches ${selecteur}`);
  element.click();
  return null;
}
