// Calls over the bounds, which the host refuses before it reads them: 70 MiB and 300 MB of
// JSON, 300 MB of bytes, 300,000 blocks of none. Gives one line each: "<what>: <the refusal>
// (<ms> ms)", the time from the call, its arguments made, to its refusal.
export default async function appelsTropGrands() {
  const invoke = window.__DESK__.invoke, seen = [];
  const refused = async (name, cmd, made) => {
    const args = made();
    const late = new Promise((ok) => setTimeout(() => ok('no answer'), 60000));
    const t = performance.now();
    const answer = await Promise.race([invoke(cmd, args).then(() => 'resolved', (e) => e), late]);
    seen.push(name + ': ' + answer + ' (' + Math.round(performance.now() - t) + ' ms)');
  };
  await refused('70 MiB of JSON', 'desk:event|emit', () => ({ event: 'e', payload: 'x'.repeat(70 * 1024 * 1024) }));
  await refused('300 MB of JSON', 'desk:event|emit', () => ({ event: 'e', payload: 'x'.repeat(300000000) }));
  await refused('300 MB of bytes', 'desk:image|from_bytes', () => ({ bytes: new Uint8Array(300000000).fill(1) }));
  await refused('300,000 blocks', 'desk:event|emit', () => ({ event: 'e', payload: Array.from({ length: 300000 }, () => new Uint8Array(0)) }));
  return seen;
}
