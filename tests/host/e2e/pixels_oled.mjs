// Counts the OLED's pale blue pixels (the canvas's 219, 238, 255 over the sky) in pictures
// captured from the window, 8-bit PPM files: light, and bluer than red by 20 levels, which
// neither white text nor the sky is. Prints "<file>: <n> pixels" for each picture that has any.
// Usage: node pixels_oled.mjs <picture.ppm>...
import { basename } from 'node:path';
import { picture } from './ppm.mjs';

for (const file of process.argv.slice(2)) {
  const { data } = picture(file);
  let n = 0;
  for (let i = 0; i < data.length; i += 3) {
    const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
    if (r >= 170 && g >= 200 && b >= 225 && b - r >= 20) n++;
  }
  if (n) console.log(`${basename(file)}: ${n} pixels`);
}
