// Counts the OLED's pale blue pixels (the canvas's 219, 238, 255 over the sky) in pictures
// captured from the window, 8-bit PPM files: light, and bluer than red by 20 levels, which
// neither white text nor the sky is. Prints "<file>: <n> pixels" for each picture that has any.
// Usage: node pixels_oled.mjs <picture.ppm>...
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';

for (const file of process.argv.slice(2)) {
  const bytes = readFileSync(file);
  const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(bytes.subarray(0, 64).toString('latin1'));
  const end = header ? header[0].length + header[1] * header[2] * 3 : 0;
  if (!header || bytes.length < end) {
    console.error(`${file}: not a whole 8-bit PPM picture`);
    process.exit(2);
  }
  let n = 0;
  for (let i = header[0].length; i < end; i += 3) {
    const [r, g, b] = [bytes[i], bytes[i + 1], bytes[i + 2]];
    if (r >= 170 && g >= 200 && b >= 225 && b - r >= 20) n++;
  }
  if (n) console.log(`${basename(file)}: ${n} pixels`);
}
