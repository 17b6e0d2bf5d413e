// The middle of the page's element of the selector given, in whole pixels of the page: [x, y].
export default async function centre(selecteur) {
  const r = document.querySelector(selecteur).getBoundingClientRect();
  return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];
}
