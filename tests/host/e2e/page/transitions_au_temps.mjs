// The transitions transitions_tenues.mjs holds, set to { t } ms from their start and drawn: the
// page has drawn two frames since.
export default async function transitionsAuTemps({ t }) {
  for (const a of window.__tenues) a.currentTime = t;
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  return null;
}
