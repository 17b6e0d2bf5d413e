// The bridge's channel to the host: injected into the top frame only, at document start, in the
// bridge's own script world. Only this world has the message handler, and only this script
// knows the call key: page scripts, and every frame but the top one, can reach neither.
//
// It carries the calls that bridge_script.js sends as events on the document, and sends back
// the answers the same way (the protocol is described there). The host writes the call key and
// the two labels in place of the three placeholders below, as JSON literals.
(function () {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.desk;
  if (!channel) return;

  const callKey = __DESK_CALL_KEY__;
  const labels = JSON.stringify({
    windowLabel: __DESK_WINDOW_LABEL__,
    webviewLabel: __DESK_WEBVIEW_LABEL__,
  });

  const send = (name, text) => document.dispatchEvent(new CustomEvent(name, { detail: text }));
  const answer = (value) => send('desk-bridge-answer', JSON.stringify(value));
  const asText = (error) =>
    error !== null && typeof error === 'object' && typeof error.message === 'string'
      ? error.message
      : String(error);

  document.addEventListener('desk-bridge-hello', () => send('desk-bridge-labels', labels));

  document.addEventListener('desk-bridge-call', (event) => {
    let call;
    try {
      call = JSON.parse(event.detail);
    } catch (error) {
      return;
    }
    if (call === null || typeof call !== 'object') return;
    const { id, cmd, args } = call;
    if (typeof id !== 'number' || typeof cmd !== 'string' || typeof args !== 'string') return;
    // The key comes first, so that the host finds it whatever the arguments hold.
    const key = JSON.stringify(callKey);
    const message = `{"key":${key},"cmd":${JSON.stringify(cmd)},"args":${args}}`;
    let sent;
    try {
      sent = channel.postMessage(message);
    } catch (error) {
      return answer({ id, error: asText(error) });
    }
    // Every answer of the host is JSON text; anything else means the host let the call go
    // unanswered, as it does with a dropped call.
    Promise.resolve(sent).then(
      (value) => answer(typeof value === 'string' ? { id, json: value } : { id, dropped: true }),
      (error) => answer({ id, error: asText(error) }),
    );
  });
})();
