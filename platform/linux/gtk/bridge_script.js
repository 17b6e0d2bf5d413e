// The page-side bridge: injected into the top frame before any page script.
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
// The host fills in the three placeholders below with JSON literals before injecting this.
(function () {
  'use strict';
  if (window.__DESK__ !== undefined) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.desk;
  if (!channel) return;

  const callKey = __DESK_CALL_KEY__;
  const windowLabel = __DESK_WINDOW_LABEL__;
  const webviewLabel = __DESK_WEBVIEW_LABEL__;

  // The host answers a refusal with an error; the page gets its text alone.
  const asText = (error) =>
    error !== null && typeof error === 'object' && typeof error.message === 'string'
      ? error.message
      : String(error);

  function invoke(commandKey, args) {
    if (typeof commandKey !== 'string') {
      return Promise.reject('invoke: the command key must be a string');
    }
    const message = { cmd: commandKey, args: args === undefined ? {} : args, key: callKey };
    let sent;
    try {
      sent = channel.postMessage(message);
    } catch (error) {
      return Promise.reject(asText(error));
    }
    return Promise.resolve(sent).then(
      (value) => (value === undefined ? null : value),
      (error) => Promise.reject(asText(error)),
    );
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
    value: Object.freeze({
      invoke,
      transformCallback,
      unregisterCallback,
      listen,
      emit,
      windowLabel,
      webviewLabel,
      __deliver: deliver,
    }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
