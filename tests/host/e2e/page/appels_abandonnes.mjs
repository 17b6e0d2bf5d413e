// Run in the bridge's script world: 2000 calls with a wrong key, sent where only the bridge can
// send them. The host drops them and keeps nothing, so WebKit settles each reply itself with
// undefined. Gives "released" when every one settled so, "kept" when some were still pending
// after a minute, else what they settled with.
export default async function appelsAbandonnes() {
  const channel = window.webkit.messageHandlers.desk;
  const message = JSON.stringify({ key: 'faux', cmd: 'desk:app|version', args: {} });
  const sent = [];
  for (let i = 0; i < 2000; i++) sent.push(channel.postMessage(message));
  const late = new Promise((ok) => setTimeout(() => ok('kept'), 60000));
  const settled = await Promise.race([Promise.all(sent), late]);
  return settled === 'kept' ? settled : settled.every((v) => v === undefined) ? 'released' : settled;
}
