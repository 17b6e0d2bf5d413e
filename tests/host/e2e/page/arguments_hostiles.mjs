// Calls handed to the bridge's channel through the document's events, as any script of the page
// can, with arguments' text that tries to add to the head the channel writes before it: another
// command, another key, bytes somewhere else; broken text, a second value, a NUL after the value
// (which must not end the message where it stands), and last a call's own arguments. Gives one
// line each: "<what>: " and "error <text>", "value <json>", "dropped" or "no answer".
export default async function argumentsHostiles() {
  const send = (name, detail) => document.dispatchEvent(new CustomEvent(name, { detail }));
  const settled = new Map();
  document.addEventListener('desk-bridge-answer', (event) => {
    const text = typeof event.detail === 'string' ? event.detail : event.detail[0];
    const answer = JSON.parse(text);
    if (settled.has(answer.id)) settled.get(answer.id)(answer);
  });
  const call = (id, cmd, args, sized) => new Promise((resolve) => {
    settled.set(id, resolve);
    setTimeout(() => resolve({ late: true }), 30000);
    const blocks = sized ? [new Uint8Array(16).fill(7)] : [];
    send('desk-bridge-args', args);
    send('desk-bridge-call', JSON.stringify({ id, cmd, sizes: blocks.map((b) => b.length) }));
    send('desk-bridge-bytes', blocks);
  });
  const pixels = '{"rgba":{"$bytes":0},"width":2,"height":2}';
  const tries = [
    ['another command', 'desk:image|new', pixels + ',"cmd":"desk:app|version"', true],
    ['another key', 'desk:image|new', pixels + ',"key":"x"', true],
    ['bytes elsewhere', 'desk:app|version', '{},"bytes":{"at":"' + '0a'.repeat(16) + '","sizes":[16]}', false],
    ['broken text', 'desk:image|new', '{"rgba":{"$bytes":0},"width":', true],
    ['a second value', 'desk:app|version', '{} {}', false],
    ['a NUL after its value', 'desk:app|version', '{}}\u0000{}', false],
    ['its own arguments', 'desk:app|version', '{}', false],
  ];
  const seen = [];
  let id = 1e9;
  for (const [what, cmd, args, sized] of tries) {
    const answer = await call(++id, cmd, args, sized);
    seen.push(what + ': ' + (answer.late ? 'no answer' : answer.dropped ? 'dropped' : 'error' in answer ? 'error ' + answer.error : 'value ' + answer.json));
  }
  return seen;
}
