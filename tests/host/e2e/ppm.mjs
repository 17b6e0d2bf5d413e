// Pictures captured from the window: 8-bit PPM files, read whole or not at all.
import { readFileSync } from 'node:fs';

/** {width, height, data} of an 8-bit PPM file; a file that is not one ends the process with 2. */
export function picture(file) {
  const bytes = readFileSync(file);
  const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(bytes.subarray(0, 64).toString('latin1'));
  const end = header ? header[0].length + header[1] * header[2] * 3 : 0;
  if (!header || bytes.length < end) {
    console.error(`${file}: not a whole 8-bit PPM picture`);
    process.exit(2);
  }
  return { width: Number(header[1]), height: Number(header[2]), data: bytes.subarray(header[0].length, end) };
}
