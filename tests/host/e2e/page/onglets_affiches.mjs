// Whether the tab bar shows the number of tabs given, with the page's fonts loaded.
export default async function ongletsAffiches(nombre) {
  return document.querySelectorAll('.onglet').length === nombre && document.fonts.status === 'loaded';
}
