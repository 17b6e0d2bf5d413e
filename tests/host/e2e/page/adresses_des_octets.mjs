// Run in the bridge's script world with the call key ({ key }). The host answers bytes with an
// address to fetch them from: its form, two reads of it, and a read by another origin (an
// opaque data: frame) handed another one; the bytes a call carries, handed over without the
// key, with a wrong one, by GET, without their size, with a wrong size and rightly; then two
// calls that take the same bytes. Gives what each step saw, in that order.
export default async function adressesDesOctets({ key }) {
  const post = (message) => window.webkit.messageHandlers.desk.postMessage(JSON.stringify({ key, ...message }));
  const ask = () => post({ cmd: 'desk:image|new', args: { rgba: [1, 2, 3, 4], width: 1, height: 1 } })
    .then((rid) => post({ cmd: 'desk:image|rgba', args: { rid: JSON.parse(rid) } })).then((parts) => parts[1]);
  const read = async (address) => { try { const r = await fetch(address); return r.status + ' ' + (r.ok ? Array.from(new Uint8Array(await r.arrayBuffer())).join(',') : ''); } catch (e) { return 'refused'; } };
  const seen = [];
  const address = await ask();
  seen.push(/^desk:\/\/localhost\/\.desk-bytes\/[0-9a-f]{32}#4$/.test(address) ? 'address' : address);
  seen.push(await read(address), await read(address));
  const other = await ask();
  const frame = document.createElement('iframe');
  const heard = new Promise((done) => addEventListener('message', (e) => done(e.data), { once: true }));
  frame.src = 'data:text/html,' + encodeURIComponent('<script>fetch(' + JSON.stringify(other) + ').then((r) => r.arrayBuffer()).then((b) => parent.postMessage("read " + b.byteLength, "*"), () => parent.postMessage("refused", "*"))</' + 'script>');
  document.body.appendChild(frame);
  seen.push('frame ' + await heard);
  frame.remove();
  const name = '0a'.repeat(16), at = 'desk://localhost/.desk-upload/' + name;
  const put = (headers, method = 'POST') => fetch(at, { method, headers, body: method === 'POST' ? new Uint8Array([9, 8, 7, 6]) : undefined }).then((r) => r.status, () => 'refused');
  seen.push('upload ' + [await put({}), await put({ 'X-Desk-Key': 'x' }), await put({ 'X-Desk-Key': key }, 'GET'), await put({ 'X-Desk-Key': key }), await put({ 'X-Desk-Key': key, 'X-Desk-Size': '5' }), await put({ 'X-Desk-Key': key, 'X-Desk-Size': '4' })].join(' '));
  const named = () => post({ cmd: 'desk:image|new', bytes: { at: name, sizes: [4] }, args: { rgba: { $bytes: 0 }, width: 1, height: 1 } })
    .then(() => 'made', (e) => e.message || String(e));
  seen.push(await named(), await named());
  return seen;
}
