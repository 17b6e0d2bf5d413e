// The page-side bridge: injected into the top frame before any page script, as it is here, so
// that every page gets the same text (its hash is known when the host is built).
//
// API (present only inside the host; a page tests `window.__DESK__` to know where it runs):
//
//   window.__DESK__.invoke(commandKey, args?) -> Promise
//     Calls the host operation named by `commandKey` ("desk:<service>|<operation>", such as
//     "desk:window|start_dragging") with the argument record `args` (an object; `{}` when
//     omitted). Resolves with the operation's value (null for operations without one);
//     rejects with a string: the host's refusal or the operation's error text, such as
//     "Command desk:window|show not allowed by ACL". Bytes travel as bytes: an ArrayBuffer or a
//     typed array anywhere in `args` reaches the host as its bytes, and bytes the host answers
//     with (an image's pixels) come as a Uint8Array.
//   window.__DESK__.windowLabel, window.__DESK__.webviewLabel
//     The labels of the window and web view the page runs in ("main").
//   window.__DESK__.transformCallback(fn, once?) -> id
//   window.__DESK__.unregisterCallback(id)
//     A function the host may call later (menu choices, tray events, events), passed to host
//     operations by its id, such as the `handler` of "desk:event|listen".
//   window.__DESK__.listen(event, handler) -> Promise of a function that stops listening
//   window.__DESK__.emit(event, payload?) -> Promise
//     Events between the pages and the host; the handler receives {event, id, payload}.
//
// This script holds no secret and cannot reach the host itself. The channel to the host, with
// the call key, lives in the bridge's own script world of the top frame (bridge_channel.js),
// which page scripts cannot enter; the two meet through events on this document, which frames
// of other origins cannot reach. Each call is sent as texts, which pass between the worlds as
// they are: the JSON text of its arguments (never wrapped in more JSON, which a large text would
// cost twice), then {id, cmd, sizes} as JSON text, with the size of each block of bytes that the
// arguments' {"$bytes": n} markers name. Only when the channel takes them, during that event, do
// the blocks follow, as a list of Uint8Arrays: a call over the host's bounds never has its bytes
// copied to the other world. Each answer comes back as text: {id, json} (the value as JSON
// text), {id, error} (the refusal or error text) or {id, dropped} (the host dropped the call:
// the promise is forgotten, never settled); an answer with bytes as [text, Uint8Array...], its
// JSON with the same markers. The document's events hand each world its own copy of a list.
(function () {
  'use strict';
  if (window.__DESK__ !== undefined) return;

  // Taken now, before any page script could replace them.
  const doc = document;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listenOn = EventTarget.prototype.addEventListener;
  const Custom = CustomEvent;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const isArray = Array.isArray;
  const isView = ArrayBuffer.isView;
  const Buffer = ArrayBuffer;
  const Bytes = Uint8Array;
  const send = (name, detail) => dispatch.call(doc, new Custom(name, { detail }));

  // The text and the blocks of bytes of what the other world sent: text, or [text, bytes...].
  const unpack = (detail) => {
    if (typeof detail === 'string') return { text: detail, blocks: [] };
    if (!isArray(detail) || typeof detail[0] !== 'string') return null;
    const blocks = [];
    for (let i = 1; i < detail.length; i++) blocks[i - 1] = detail[i];
    return { text: detail[0], blocks };
  };

  // The host answers a refusal with an error; the page gets its text alone.
  const asText = (error) =>
    error !== null && typeof error === 'object' && typeof error.message === 'string'
      ? error.message
      : String(error);

  const pending = new Map();
  let nextCall = 1;

  listenOn.call(doc, 'desk-bridge-answer', (event) => {
    const parts = unpack(event.detail);
    if (!parts) return;
    let answer;
    try {
      answer = parse(parts.text);
    } catch (error) {
      return;
    }
    const call = answer !== null && typeof answer === 'object' && pending.get(answer.id);
    if (!call) return;
    pending.delete(answer.id);
    if (typeof answer.error === 'string') call.reject(answer.error);
    else if (typeof answer.json === 'string') {
      const { blocks } = parts;
      const revive = (key, value) =>
        value !== null && typeof value === 'object' && typeof value.$bytes === 'number' &&
        value.$bytes in blocks
          ? blocks[value.$bytes]
          : value;
      try {
        call.resolve(blocks.length ? parse(answer.json, revive) : parse(answer.json));
      } catch (error) {
        call.reject(asText(error));
      }
    }
  });

  function invoke(commandKey, args) {
    if (typeof commandKey !== 'string') {
      return Promise.reject('invoke: the command key must be a string');
    }
    const id = nextCall++;
    let argsText;
    // Bytes leave the JSON: each block in its place is a marker.
    const blocks = [];
    const takeBytes = (key, value) => {
      if (value instanceof Buffer) blocks[blocks.length] = new Bytes(value);
      else if (isView(value)) {
        blocks[blocks.length] = new Bytes(value.buffer, value.byteOffset, value.byteLength);
      } else return value;
      return { $bytes: blocks.length - 1 };
    };
    try {
      argsText = stringify(args === undefined ? {} : args, takeBytes);
      if (typeof argsText !== 'string') {
        return Promise.reject('invoke: the arguments must be JSON data');
      }
    } catch (error) {
      return Promise.reject(asText(error));
    }
    const sizes = [];
    for (let i = 0; i < blocks.length; i++) sizes[i] = blocks[i].length;
    const text = stringify({ id, cmd: commandKey, sizes });
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      send('desk-bridge-args', argsText);
      bytesTaken = false;
      send('desk-bridge-call', text);
      if (bytesTaken) send('desk-bridge-bytes', blocks);
    });
  }
  // Set by the channel during a call's event when it takes the call's bytes.
  let bytesTaken = false;
  listenOn.call(doc, 'desk-bridge-take-bytes', () => {
    bytesTaken = true;
  });

  // The labels come from the channel's side on first use, by a synchronous exchange of events.
  let labels;
  listenOn.call(doc, 'desk-bridge-labels', (event) => {
    if (labels === undefined && typeof event.detail === 'string') labels = parse(event.detail);
  });
  function label(name) {
    if (labels === undefined) send('desk-bridge-hello', '');
    return labels === undefined ? null : labels[name];
  }

  const callbacks = new Map();
  let nextCallback = 1;

  function transformCallback(fn, once = false) {
    const id = nextCallback++;
    callbacks.set(id, { fn, once });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  // The host's way back into the page: it runs this with a callback's id and a value.
  function deliver(id, payload) {
    const callback = callbacks.get(id);
    if (!callback) return;
    if (callback.once) callbacks.delete(id);
    callback.fn(payload);
  }

  async function listen(event, handler) {
    const callback = transformCallback(handler);
    const eventId = await invoke('desk:event|listen', { event, handler: callback }).catch(
      (error) => {
        unregisterCallback(callback);
        return Promise.reject(error);
      },
    );
    return () => {
      unregisterCallback(callback);
      return invoke('desk:event|unlisten', { event, eventId });
    };
  }

  function emit(event, payload) {
    return invoke('desk:event|emit', { event, payload: payload === undefined ? null : payload });
  }

  Object.defineProperty(window, '__DESK__', {
    value: Object.freeze(
      Object.defineProperties(
        {
          invoke,
          transformCallback,
          unregisterCallback,
          listen,
          emit,
          __deliver: deliver,
        },
        {
          windowLabel: { get: () => label('windowLabel'), enumerable: true },
          webviewLabel: { get: () => label('webviewLabel'), enumerable: true },
        },
      ),
    ),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
