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

// The channel as the host writes it, with pieces of 8 bytes and messages of at most `message`.
const scriptWith = (message) =>
  template
    .replace('__DESK_CALL_KEY__', JSON.stringify('k'.repeat(20)))
    .replace('__DESK_UPLOAD_ADDRESS__', JSON.stringify('desk://localhost/.desk-upload/'))
    .replace('__DESK_MAX_MESSAGE__', String(message))
    .replace('__DESK_MAX_BYTES__', '1000')
    .replace('__DESK_MAX_BLOCKS__', '4')
    .replace('__DESK_UPLOAD_PIECE__', '8')
    .replace('__DESK_WINDOW_LABEL__', '"main"')
    .replace('__DESK_WEBVIEW_LABEL__', '"main"');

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
  const script = scriptWith(MOST_MESSAGE);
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

// A call's blocks go to the host in pieces of the host's size, taken back to back across the
// blocks. A piece that lies in one block is sent as a view of that block, never copied; only a
// piece that spans blocks is made anew, of its own size. A piece the host refuses fails the call
// with the host's reason.
test("a call's bytes are sent in pieces from the blocks themselves", async () => {
  const document = new EventTarget();
  const pieces = [];
  let refuse = 0;
  const fetch = async (address, request) => {
    pieces.push({ address, body: request.body, size: request.headers['X-Desk-Size'] });
    return { ok: !refuse, status: refuse || 200 };
  };
  let settle;
  document.addEventListener('desk-bridge-answer', (event) => settle({ answer: JSON.parse(event.detail) }));
  // The host never answers here: each call settles with its message, or the channel's error.
  const postMessage = (message) => {
    settle({ posted: message });
    return new Promise(() => {});
  };
  const script = scriptWith(1000);
  const window = { webkit: { messageHandlers: { desk: { postMessage } } } };
  vm.runInNewContext(script, { window, document, CustomEvent, crypto, fetch, Uint8Array });
  const send = (name, detail) => document.dispatchEvent(new CustomEvent(name, { detail }));
  const call = (blocks) =>
    new Promise((resolve) => {
      settle = resolve;
      pieces.length = 0;
      send('desk-bridge-args', '{}');
      send('desk-bridge-call', JSON.stringify({ id: 1, cmd: 'desk:test|echo', sizes: blocks.map((b) => b.length) }));
      send('desk-bridge-bytes', blocks);
    });

  const blocks = [20, 3, 0, 13].map((size, b) => Uint8Array.from({ length: size }, (_, i) => b * 50 + i));
  const outcome = await call(blocks);
  assert.equal(typeof outcome.posted, 'string', JSON.stringify(outcome));
  const name = /"at":"([0-9a-f]{32})"/.exec(outcome.posted)[1];
  assert.deepEqual(pieces.map((p) => [p.address, p.body.length, p.size]), [
    [`desk://localhost/.desk-upload/${name}`, 8, '36'],
    [`desk://localhost/.desk-upload/${name}?from=8`, 8, '36'],
    [`desk://localhost/.desk-upload/${name}?from=16`, 8, '36'],
    [`desk://localhost/.desk-upload/${name}?from=24`, 8, '36'],
    [`desk://localhost/.desk-upload/${name}?from=32`, 4, '36'],
  ]);
  const whole = Buffer.concat(blocks);
  assert.deepEqual(Buffer.concat(pieces.map((p) => p.body)), whole);
  // Pieces within the first and the last block are views of them; the one across three
  // blocks (16 to 24) is a buffer of its own, no larger than the piece.
  const sources = pieces.map((p) => blocks.findIndex((b) => b.buffer === p.body.buffer));
  assert.deepEqual(sources, [0, 0, -1, 3, 3]);
  assert.equal(pieces[2].body.buffer.byteLength, 8);

  for (const [status, why] of [
    [503, 'too many bytes wait for other calls'],
    [504, 'no room came for them in all the time it waited'],
    [410, 'the page they came from has gone'],
    [400, '400'],
  ]) {
    refuse = status;
    assert.deepEqual(await call(blocks), { answer: { id: 1, error: `the host did not take the bytes: ${why}` } });
  }
});
