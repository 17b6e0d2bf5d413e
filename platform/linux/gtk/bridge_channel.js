// The bridge's channel to the host: injected into the top frame only, at document start, in the
// bridge's own script world. Only this world has the message handler, and only this script
// knows the call key: page scripts, and every frame but the top one, can reach neither.
//
// It carries the calls that bridge_script.js sends as events on the document, and sends back
// the answers the same way (the protocol is described there). The host's channel carries text,
// not typed arrays: bytes go to the host as base64 text, one text a block, and the host answers
// with the address of each block, fetched once from the page's own origin. The host writes the call key and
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

  const send = (name, detail) => document.dispatchEvent(new CustomEvent(name, { detail }));
  const answer = (value, blocks = []) => {
    const text = JSON.stringify(value);
    send('desk-bridge-answer', blocks.length ? [text, ...blocks] : text);
  };
  // Text, or [text, block...]: from the page the blocks are Uint8Arrays, from the host addresses.
  const unpack = (sent, isBlock) => {
    if (typeof sent === 'string') return { text: sent, blocks: [] };
    if (!Array.isArray(sent) || typeof sent[0] !== 'string') return null;
    const blocks = sent.slice(1);
    return blocks.every(isBlock) ? { text: sent[0], blocks } : null;
  };
  const asText = (error) =>
    error !== null && typeof error === 'object' && typeof error.message === 'string'
      ? error.message
      : String(error);

  // A block of the host's bytes, "<address>#<size>", read piece by piece: the pieces come in
  // turn, so that answers to other calls never wait long behind a large block.
  const fetchBlock = async (offer) => {
    const cut = offer.lastIndexOf('#');
    const address = offer.slice(0, cut);
    const size = Number(offer.slice(cut + 1));
    if (cut < 0 || !Number.isSafeInteger(size) || size < 0) throw new Error('the host offered no bytes');
    const bytes = new Uint8Array(size);
    let from = 0;
    do {
      const response = await fetch(from ? `${address}?from=${from}` : address, { cache: 'no-store' });
      if (!response.ok) throw new Error(`the host's bytes were not found: ${response.status}`);
      const piece = new Uint8Array(await response.arrayBuffer());
      if (piece.length === 0 && from < size) throw new Error("the host's bytes ended early");
      if (from + piece.length > size) throw new Error("the host's bytes ran past their size");
      bytes.set(piece, from);
      from += piece.length;
    } while (from < size);
    return bytes;
  };

  document.addEventListener('desk-bridge-hello', () => send('desk-bridge-labels', labels));

  document.addEventListener('desk-bridge-call', (event) => {
    const parts = unpack(event.detail, (block) => block instanceof Uint8Array);
    if (!parts) return;
    let call;
    try {
      call = JSON.parse(parts.text);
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
      const blocks = parts.blocks.map((block) => block.toBase64());
      sent = channel.postMessage(blocks.length ? [message, ...blocks] : message);
    } catch (error) {
      return answer({ id, error: asText(error) });
    }
    // Every answer of the host is JSON text; anything else means the host let the call go
    // unanswered, as it does with a dropped call.
    Promise.resolve(sent).then(
      (value) => {
        const host = unpack(value, (block) => typeof block === 'string');
        if (!host) return answer({ id, dropped: true });
        const fetched = host.blocks.map(fetchBlock);
        Promise.all(fetched).then(
          (blocks) => answer({ id, json: host.text }, blocks),
          (error) => answer({ id, error: asText(error) }),
        );
      },
      (error) => answer({ id, error: asText(error) }),
    );
  });
})();
