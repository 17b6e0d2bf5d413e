// Run in the bridge's own world: hands the host four uploads of 60 MB as the bridge's channel
// does, in pieces of `piece` bytes with the call key `key`, and sends no call to take them:
// three whole and the fourth cut in the middle, as a page that goes away leaves them; then a
// fifth, past the host's bound, whose first piece waits for room and is left waiting. Gives the
// statuses of the four's pieces, tallied.
export default async function envoisLaisses({ key, piece }) {
  const size = 60e6, address = 'desk://localhost/.desk-upload/';
  const bytes = new Uint8Array(size).fill(7);
  const name = () => Array.from(crypto.getRandomValues(new Uint8Array(16)), (b) => b.toString(16).padStart(2, '0')).join('');
  const send = async (upload, ends) => {
    const statuses = [];
    for (let from = 0; from < ends; from += piece) {
      const response = await fetch(address + upload + (from ? `?from=${from}` : ''), {
        method: 'POST',
        body: bytes.subarray(from, Math.min(size, from + piece)),
        cache: 'no-store',
        headers: { 'X-Desk-Key': key, 'X-Desk-Size': String(size) },
      });
      statuses.push(response.status);
    }
    return statuses;
  };
  const sent = await Promise.all([size, size, size, size / 2].map((ends) => send(name(), ends)));
  send(name(), piece);
  const tally = {};
  for (const status of sent.flat()) tally[status] = (tally[status] || 0) + 1;
  return tally;
}
