// The background colour the page computes for its element of the selector given.
export default async function fond(selecteur) {
  return getComputedStyle(document.querySelector(selecteur)).backgroundColor;
}
