// Sixteen reads at once of the largest picture the host keeps, 2048 x 2048, while the page goes
// on calling the host until they have all settled. Gives { seconds, calls, tally }: how long
// they took, how many calls went meanwhile, and how many reads came back whole, with wrong
// bytes, or failed (by their reason).
export default async function seizeLectures() {
  const invoke = window.__DESK__.invoke, side = 2048, size = side * side * 4;
  const pattern = new Uint8Array(size);
  for (let i = 0; i < size; i++) pattern[i] = (i * 7 + (i >> 13)) & 255;
  const rid = await invoke('desk:image|new', { rgba: pattern, width: side, height: side });
  const started = performance.now();
  let done = false, calls = 0;
  const reads = Promise.allSettled(Array.from({ length: 16 }, () => invoke('desk:image|rgba', { rid })));
  reads.then(() => { done = true; });
  while (!done) { await invoke('desk:window|is_visible', {}); calls++; }
  const seconds = ((performance.now() - started) / 1000).toFixed(1);
  const whole = (a) => { if (!(a instanceof Uint8Array) || a.length !== size) return false; for (let i = 0; i < size; i++) if (a[i] !== pattern[i]) return false; return true; };
  const tally = {};
  for (const read of await reads) {
    const outcome = read.status === 'fulfilled' ? (whole(read.value) ? 'whole' : 'wrong bytes') : String(read.reason);
    tally[outcome] = (tally[outcome] || 0) + 1;
  }
  return { seconds, calls, tally };
}
