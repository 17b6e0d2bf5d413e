// The photos decoded and the OLED mapped onto the photographed screen.
async () =>
  [...document.querySelectorAll(".photo img")].every((i) => i.complete && i.naturalWidth > 0) &&
  document.querySelector("canvas.oled").style.transform !== "";
