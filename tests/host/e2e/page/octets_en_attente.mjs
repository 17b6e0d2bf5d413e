// Bytes between the page and the host while the page is held up. `work` is "lectures" (reads of
// the largest picture the host keeps, 2048 x 2048, as RGBA bytes) or "appels" (desk:image|new
// calls that hand such bytes over); `step` is "seul", one of them alone, the pace of this run,
// or "seize", sixteen at once. Gives { ms, first, tally }: how long the step took, when its first
// settled (ms from its start), and how many came back whole (a read's bytes as made, a call's
// picture id) or otherwise (by their reason). The picture stays in the page between steps.
export default async function octetsEnAttente({ work, step }) {
  const invoke = window.__DESK__.invoke, side = 2048, size = side * side * 4;
  if (!window.__octets) {
    const pattern = new Uint8Array(size);
    for (let i = 0; i < size; i++) pattern[i] = (i * 7 + (i >> 13)) & 255;
    const rid = await invoke('desk:image|new', { rgba: pattern, width: side, height: side });
    window.__octets = { pattern, rid };
  }
  const { pattern, rid } = window.__octets;
  const whole = (a) => {
    if (!(a instanceof Uint8Array) || a.length !== size) return false;
    for (let i = 0; i < size; i++) if (a[i] !== pattern[i]) return false;
    return true;
  };
  const one = work === 'lectures'
    ? () => invoke('desk:image|rgba', { rid }).then((bytes) => (whole(bytes) ? 'whole' : 'wrong bytes'))
    : () => invoke('desk:image|new', { rgba: pattern, width: side, height: side })
      .then((made) => (typeof made === 'number' ? 'whole' : `answered ${JSON.stringify(made)}`));
  const started = performance.now();
  let first = null;
  const settled = Array.from({ length: step === 'seul' ? 1 : 16 }, () => one().finally(() => {
    first ??= performance.now() - started;
  }));
  const tally = {};
  for (const outcome of await Promise.allSettled(settled)) {
    const what = outcome.status === 'fulfilled' ? outcome.value : String(outcome.reason);
    tally[what] = (tally[what] || 0) + 1;
  }
  return { ms: Math.round(performance.now() - started), first: Math.round(first), tally };
}
