// How far the frames of a fade stray beyond its two ends, pixel by pixel: a frame that mixes the
// picture before and the picture after keeps each channel of each pixel between the two.
// Pictures are 8-bit PPM files of one size, captured from the window.
// Usage: node ecarts_fondu.mjs <limit> <area> <before.ppm> <after.ppm> <frame.ppm>...
// <area> is a first row, for the pictures from that row down, or "<x>,<y>,<width>,<height>".
// Prints the largest excursion, where and in which frame, and how many pixels of the area
// stray beyond <limit> levels in the worst frame; ends with 1 when any does.
import { basename } from 'node:path';
import { picture } from './ppm.mjs';

const [limitText, areaText, beforeFile, afterFile, ...frameFiles] = process.argv.slice(2);
const limit = Number(limitText);
const numbers = /^\d+(,\d+,\d+,\d+)?$/.test(areaText ?? '') ? areaText.split(',').map(Number) : [];
if (!Number.isInteger(limit) || numbers.length === 0 || !afterFile || frameFiles.length === 0) {
  console.error('usage: node ecarts_fondu.mjs <limit> <first row | x,y,width,height> <before.ppm> <after.ppm> <frame.ppm>...');
  process.exit(2);
}
const before = picture(beforeFile);
const after = picture(afterFile);
const [x0, y0, width, height] = numbers.length === 4 ? numbers : [0, numbers[0], before.width, before.height - numbers[0]];
if (x0 + width > before.width || y0 + height > before.height) {
  console.error(`${areaText}: beyond the ${before.width} x ${before.height} pictures`);
  process.exit(2);
}
let worst = { excursion: 0 };
let most = { count: 0 };
for (const file of frameFiles) {
  const frame = picture(file);
  if (frame.width !== before.width || frame.height !== before.height || after.data.length !== before.data.length) {
    console.error(`${file}: pictures of different sizes`);
    process.exit(2);
  }
  let count = 0;
  for (let y = y0; y < y0 + height; y++) {
    for (let p = (y * frame.width + x0) * 3; p < (y * frame.width + x0 + width) * 3; p += 3) {
      let pixel = 0;
      for (let c = p; c < p + 3; c++) {
        const a = before.data[c];
        const b = after.data[c];
        const v = frame.data[c];
        const out = Math.max(Math.min(a, b) - v, v - Math.max(a, b), 0);
        if (out > pixel) pixel = out;
      }
      if (pixel > limit) count++;
      if (pixel > worst.excursion) {
        worst = { excursion: pixel, x: (p / 3) % frame.width, y, file: basename(file) };
      }
    }
  }
  if (count > most.count) most = { count, file: basename(file) };
}
console.log(
  `${frameFiles.length} frames, ${width} x ${height} pixels from ${x0},${y0}, largest excursion ${worst.excursion} levels` +
    (worst.excursion ? ` (${worst.x},${worst.y} in ${worst.file})` : '') +
    `, ${most.count} pixels beyond ${limit} levels in the worst frame${most.count ? ` (${most.file})` : ''}`,
);
process.exit(most.count ? 1 : 0);
