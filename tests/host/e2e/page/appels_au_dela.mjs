// Sixteen calls at once that each hand the host a PNG of 16 to 64 MiB (640 MiB in all, past the
// bytes the host keeps at once): a 2 x 2 picture whose bytes are padded with chunks no decoder
// reads. Gives { ms, sizes, tally }: how long they took, the size of each, and how their answers
// came: a picture id, or an error (by its text).
export default async function appelsAuDela() {
  const invoke = window.__DESK__.invoke, MiB = 1 << 20;
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 2;
  canvas.getContext('2d').fillRect(0, 0, 1, 1);
  const png = new Uint8Array(await (await new Promise((done) => canvas.toBlob(done, 'image/png'))).arrayBuffer());
  // After the signature and the header, chunks of a private, ancillary type ("vdSk") of at most
  // 4 MiB each, which a decoder skips; their checksums are left blank, as no decoder checks
  // what it skips.
  const head = 8 + 25;
  const padded = (size) => {
    const bytes = new Uint8Array(size);
    const view = new DataView(bytes.buffer);
    bytes.set(png.subarray(0, head));
    const padding = size - png.length;
    const count = Math.ceil(padding / (4 * MiB + 12));
    let at = head;
    for (let i = 0; i < count; i++) {
      const length = Math.floor((padding - 12 * count) / count) + (i === count - 1 ? (padding - 12 * count) % count : 0);
      view.setUint32(at, length);
      bytes.set([0x76, 0x64, 0x53, 0x6b], at + 4);
      at += 12 + length;
    }
    bytes.set(png.subarray(head), at);
    return bytes;
  };
  const sizes = Array.from({ length: 16 }, (_, i) => 16 * MiB + Math.round((48 * MiB * i) / 15));
  const started = performance.now();
  const calls = sizes.map((size) => invoke('desk:image|from_bytes', { bytes: padded(size) }));
  const tally = {};
  for (const outcome of await Promise.allSettled(calls)) {
    const what = outcome.status === 'fulfilled' ? typeof outcome.value : String(outcome.reason);
    tally[what] = (tally[what] || 0) + 1;
  }
  return { ms: Math.round(performance.now() - started), sizes, tally };
}
