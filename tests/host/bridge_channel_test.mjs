// The bridge's channel script (platform/linux/gtk/bridge_channel.js) as the web view runs it, in a
// world of its own with the page's document events and a channel to a host that answers every
// message: its check of a call's size counts the message in UTF-8 as the host will receive it,
// lone surrogates included, which the host receives as U+FFFD. Node's own UTF-8 encoder, which
// makes the same replacement, is the measure.
//
//   node bridge_channel_test.mjs <bridge_channel.js>
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import test from 'node:test';
import vm from 'node:vm';

const template = readFileSync(process.argv[2], 'utf8');
const MOST_MESSAGE = 300;

// The channel in a fresh world; `call(args, cmd)` hands it a call as the page's bridge does and
// settles with what came of it: the message posted to the host, or the channel's own answer.
const channel = () => {
  const document = new EventTarget();
  let settle;
  const postMessage = (message) => {
    settle({ posted: message });
    return Promise.resolve('null');
  };
  document.addEventListener('desk-bridge-answer', (event) => settle({ answer: JSON.parse(event.detail) }));
  const script = template
    .replace('__DESK_CALL_KEY__', JSON.stringify('k'.repeat(20)))
    .replace('__DESK_UPLOAD_ADDRESS__', JSON.stringify('desk://localhost/.desk-upload/'))
    .replace('__DESK_MAX_MESSAGE__', String(MOST_MESSAGE))
    .replace('__DESK_MAX_BYTES__', '1000')
    .replace('__DESK_MAX_BLOCKS__', '4')
    .replace('__DESK_UPLOAD_PIECE__', '8')
    .replace('__DESK_WINDOW_LABEL__', '"main"')
    .replace('__DESK_WEBVIEW_LABEL__', '"main"');
  const window = { webkit: { messageHandlers: { desk: { postMessage } } } };
  vm.runInNewContext(script, { window, document, CustomEvent, crypto });
  const send = (name, detail) => document.dispatchEvent(new CustomEvent(name, { detail }));
  return (args, cmd = 'desk:test|echo') =>
    new Promise((resolve) => {
      settle = resolve;
      send('desk-bridge-args', args);
      send('desk-bridge-call', JSON.stringify({ id: 1, cmd, sizes: [] }));
    });
};

test('a call is refused by its size in UTF-8 exactly when the host would refuse it', async () => {
  const call = channel();
  // What the channel posts for an empty argument text: the head and the closing brace.
  const { posted: shell } = await call('');
  const units = {
    'ASCII': 'a',
    'two bytes': '\u00e9',
    'three bytes': '\u20ac',
    'a surrogate pair': '\ud83d\ude00',
    'a lone high surrogate': '\ud800',
    'a lone low surrogate': '\udc00',
    'a high surrogate before another': '\ud800\ud800',
    'a low surrogate before a high one': '\udc00\ud800',
  };
  for (const [what, unit] of Object.entries(units)) {
    for (const over of [0, 1]) {
      // The unit last in a text string that brings the message to the bound, or one byte past.
      const fixed = Buffer.byteLength(shell + '""' + unit, 'utf8');
      const text = '"' + 'a'.repeat(MOST_MESSAGE + over - fixed) + unit + '"';
      const size = Buffer.byteLength(shell + text, 'utf8');
      assert.equal(size, MOST_MESSAGE + over);
      const outcome = await call(text);
      if (over) {
        assert.deepEqual(outcome, {
          answer: { id: 1, error: `invalid call: message too large: ${size} bytes (at most ${MOST_MESSAGE})` },
        }, what);
      } else {
        assert.equal(typeof outcome.posted, 'string', `${what}: ${JSON.stringify(outcome)}`);
        assert.equal(Buffer.byteLength(outcome.posted, 'utf8'), size, what);
      }
    }
  }
});
