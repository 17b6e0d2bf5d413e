// How far the frames of a fade stray beyond its two ends, pixel by pixel: a frame that mixes the
// picture before and the picture after keeps each channel of each pixel between the two.
// Pictures are 8-bit PPM files of one size, captured from the window.
// Usage: node ecarts_fondu.mjs <limit> <first row> <before.ppm> <after.ppm> <frame.ppm>...
// Prints the largest excursion, where and in which frame, and how many pixels stray beyond
// <limit> levels in the worst frame, from <first row> down; ends with 1 when any does.
import { basename } from 'node:path';
import { picture } from './ppm.mjs';

const [limitText, firstRowText, beforeFile, afterFile, ...frameFiles] = process.argv.slice(2);
const limit = Number(limitText);
const firstRow = Number(firstRowText);
if (!Number.isInteger(limit) || !Number.isInteger(firstRow) || !afterFile || frameFiles.length === 0) {
  console.error('usage: node ecarts_fondu.mjs <limit> <first row> <before.ppm> <after.ppm> <frame.ppm>...');
  process.exit(2);
}
const before = picture(beforeFile);
const after = picture(afterFile);
let worst = { excursion: 0 };
let most = { count: 0 };
for (const file of frameFiles) {
  const frame = picture(file);
  if (frame.width !== before.width || frame.height !== before.height || after.data.length !== before.data.length) {
    console.error(`${file}: pictures of different sizes`);
    process.exit(2);
  }
  let count = 0;
  for (let p = firstRow * frame.width * 3; p < frame.data.length; p += 3) {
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
      const i = p / 3;
      worst = { excursion: pixel, x: i % frame.width, y: Math.floor(i / frame.width), file: basename(file) };
    }
  }
  if (count > most.count) most = { count, file: basename(file) };
}
console.log(
  `${frameFiles.length} frames of ${before.width} x ${before.height} from row ${firstRow}, largest excursion ${worst.excursion} levels` +
    (worst.excursion ? ` (${worst.x},${worst.y} in ${worst.file})` : '') +
    `, ${most.count} pixels beyond ${limit} levels in the worst frame${most.count ? ` (${most.file})` : ''}`,
);
process.exit(most.count ? 1 : 0);
