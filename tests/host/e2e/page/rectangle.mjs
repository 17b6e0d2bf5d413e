// The whole pixels around the page's element of the selector given: "x,y,width,height".
export default async function rectangle(selecteur) {
  const r = document.querySelector(selecteur).getBoundingClientRect();
  const [x, y] = [Math.floor(r.x), Math.floor(r.y)];
  return [x, y, Math.ceil(r.right) - x, Math.ceil(r.bottom) - y].join();
}
