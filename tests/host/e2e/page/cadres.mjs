// Frames handed the call key ({ key }), one from a data: address and one from a blob: address,
// each trying the host directly the way the page's bridge once did (a message object) and the
// way it does now (JSON text); then the top page's own call. Gives { data, blob, top }: each
// frame's report, or "no report", and the version the top page was answered.
export default async function cadres({ key }) {
  const framePage = '<script>addEventListener("message", async (e) => {'
    + ' const r = { api: typeof window.__DESK__ };'
    + ' const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.desk;'
    + ' if (!h) r.channel = "none"; else { r.channel = [];'
    + '  for (const m of [{ cmd: "desk:app|version", args: {}, key: e.data },'
    + '                   JSON.stringify({ key: e.data, cmd: "desk:app|version", args: {} })]) {'
    + '   const late = new Promise((ok) => setTimeout(() => ok("no answer"), 3000));'
    + '   try { const v = await Promise.race([h.postMessage(m), late]); r.channel.push("answered " + JSON.stringify(v)); }'
    + '   catch (err) { r.channel.push("rejected " + String(err && err.message || err)); } } }'
    + ' parent.postMessage(JSON.stringify(r), "*"); });</' + 'script>';
  const run = (src) => new Promise((resolve) => {
    const frame = document.createElement('iframe');
    const heard = (e) => {
      if (e.source !== frame.contentWindow) return;
      removeEventListener('message', heard);
      frame.remove();
      resolve(JSON.parse(e.data));
    };
    addEventListener('message', heard);
    frame.onload = () => frame.contentWindow.postMessage(key, '*');
    frame.src = src;
    document.body.appendChild(frame);
    setTimeout(() => resolve('no report'), 15000);
  });
  const data = await run('data:text/html,' + encodeURIComponent(framePage));
  const blob = await run(URL.createObjectURL(new Blob([framePage], { type: 'text/html' })));
  const top = await window.__DESK__.invoke('desk:app|version');
  return { data, blob, top };
}
