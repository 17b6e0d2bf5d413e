// The photos decoded and the OLED mapped onto the photographed screen.
export default async function panneauDessine() {
  return [...document.querySelectorAll('.photo img')].every((i) => i.complete && i.naturalWidth > 0)
    && document.querySelector('canvas.oled').style.transform !== '';
}
