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
//     "Command desk:window|show not allowed by ACL".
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
// of other origins cannot reach. Each call is sent as text: {id, cmd, args} with `args` the
// JSON text of the arguments; each answer comes back as text: {id, json} (the value as JSON
// text), {id, error} (the refusal or error text) or {id, dropped} (the host dropped the call:
// the promise is forgotten, never settled).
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
  const send = (name, text) => dispatch.call(doc, new Custom(name, { detail: text }));

  // The host answers a refusal with an error; the page gets its text alone.
  const asText = (error) =>
    error !== null && typeof error === 'object' && typeof error.message === 'string'
      ? error.message
      : String(error);

  const pending = new Map();
  let nextCall = 1;

  listenOn.call(doc, 'desk-bridge-answer', (event) => {
    let answer;
    try {
      answer = parse(event.detail);
    } catch (error) {
      return;
    }
    const call = answer !== null && typeof answer === 'object' && pending.get(answer.id);
    if (!call) return;
    pending.delete(answer.id);
    if (typeof answer.error === 'string') call.reject(answer.error);
    else if (typeof answer.json === 'string') {
      try {
        call.resolve(parse(answer.json));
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
    let text;
    try {
      const argsText = stringify(args === undefined ? {} : args);
      if (typeof argsText !== 'string') {
        return Promise.reject('invoke: the arguments must be JSON data');
      }
      text = stringify({ id, cmd: commandKey, args: argsText });
    } catch (error) {
      return Promise.reject(asText(error));
    }
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      send('desk-bridge-call', text);
    });
  }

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
