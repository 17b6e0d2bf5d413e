// The largest picture the host keeps, 2048 x 2048, handed over and read back as bytes: from RGBA
// bytes, and from a PNG the page's canvas encodes, whose pixels the canvas knows; and a small
// one from an array of numbers. Gives "rgba <a Uint8Array> <length> <the same bytes>", "png ..."
// likewise, and "array <the bytes read back>".
export default async function pixelsEnOctets() {
  const invoke = window.__DESK__.invoke, side = 2048, size = side * side * 4;
  const pattern = new Uint8Array(size);
  for (let i = 0; i < size; i++) pattern[i] = (i * 7 + (i >> 13)) & 255;
  const same = (a, b) => { if (a.length !== b.length) return false; for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false; return true; };
  const seen = [];
  const made = await invoke('desk:image|new', { rgba: pattern, width: side, height: side });
  const back = await invoke('desk:image|rgba', { rid: made });
  seen.push('rgba ' + (back instanceof Uint8Array) + ' ' + back.length + ' ' + same(back, pattern));
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = side;
  const draw = canvas.getContext('2d');
  for (let y = 0; y < side; y += 64) for (let x = 0; x < side; x += 64) {
    draw.fillStyle = `rgb(${x / 8}, ${y / 8}, ${(x + y) / 16})`; draw.fillRect(x, y, 64, 64);
  }
  const drawn = draw.getImageData(0, 0, side, side).data;
  const png = await new Promise((done) => canvas.toBlob(done, 'image/png'));
  const decoded = await invoke('desk:image|from_bytes', { bytes: await png.arrayBuffer() });
  const pixels = await invoke('desk:image|rgba', { rid: decoded });
  seen.push('png ' + (pixels instanceof Uint8Array) + ' ' + pixels.length + ' ' + same(pixels, drawn));
  const small = await invoke('desk:image|new', { rgba: [1, 2, 3, 4, 5, 6, 7, 8], width: 2, height: 1 });
  seen.push('array ' + Array.from(await invoke('desk:image|rgba', { rid: small })).join(','));
  return seen;
}
