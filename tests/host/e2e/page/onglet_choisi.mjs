// Whether the tab of the index given (from 0) is the selected one.
export default async function ongletChoisi(index) {
  return document.querySelectorAll('.onglet')[index].ariaSelected === 'true';
}
