// The bridge's channel to the host: injected into the top frame only, at document start, in the
// bridge's own script world. Only this world has the message handler, and only this script
// knows the call key: page scripts, and every frame but the top one, can reach neither.
//
// It carries the calls that bridge_script.js sends as events on the document, and sends back
// the answers the same way (the protocol is described there). The host's channel carries text,
// which its main thread reads whole: bytes never go that way. A call's blocks of bytes go first,
// back to back, in pieces of a size the host sets, each the body of a request to the host's own
// scheme under a name drawn here for the call, with the call key and the whole's size, for which
// the host makes room before it reads the first piece (a host with no room left keeps the first
// piece until it has, in the order the calls came): each piece is sent from the blocks
// themselves, so the web view holds a piece at a time, never the whole. The message then names
// them ("bytes": where, and each block's size). The message is the channel's own head, then the
// arguments' text as the page handed it over, which the host reads as exactly one JSON value. The host answers bytes with the address of each block, fetched once from the page's own
// origin. A call over the host's bounds is refused here, as the host would refuse it, before
// anything of it is sent, and before its bytes are even asked of the page's world. The host
// writes the call key, the two labels, the address for bytes, the size of its pieces and the
// bounds in place of the placeholders below, as JSON literals.
(function () {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.desk;
  if (!channel) return;

  const callKey = __DESK_CALL_KEY__;
  const uploadAddress = __DESK_UPLOAD_ADDRESS__;
  const uploadPiece = __DESK_UPLOAD_PIECE__;
  const most = { message: __DESK_MAX_MESSAGE__, bytes: __DESK_MAX_BYTES__, blocks: __DESK_MAX_BLOCKS__ };
  const labels = JSON.stringify({
    windowLabel: __DESK_WINDOW_LABEL__,
    webviewLabel: __DESK_WEBVIEW_LABEL__,
  });

  const send = (name, detail) => document.dispatchEvent(new CustomEvent(name, { detail }));
  const answer = (value, blocks = []) => {
    const text = JSON.stringify(value);
    send('desk-bridge-answer', blocks.length ? [text, ...blocks] : text);
  };
  // The host's answer: text, or [text, address...] with bytes.
  const unpack = (sent) => {
    if (typeof sent === 'string') return { text: sent, blocks: [] };
    if (!Array.isArray(sent) || typeof sent[0] !== 'string') return null;
    const blocks = sent.slice(1);
    return blocks.every((block) => typeof block === 'string') ? { text: sent[0], blocks } : null;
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

  // The size of a text in UTF-8, as the host counts the message: a surrogate pair counts 4, any
  // other unit 1 to 3 by its value. A page's own text may hold a lone surrogate, which reaches
  // the host as U+FFFD, 3 bytes, like any other unit from 0x800 up.
  const utf8Size = (text) => {
    let size = text.length;
    for (let i = 0; i < text.length; i++) {
      const unit = text.charCodeAt(i);
      if (unit < 0x80) continue;
      const paired = unit >= 0xd800 && unit < 0xdc00 && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00;
      if (paired) i++;
      size += unit < 0x800 ? 1 : 2;
    }
    return size;
  };
  const tooLarge = (what, size, bound) => `${what} too large: ${size} bytes (at most ${bound})`;
  // The host's own check of a call, in its order, or nothing when the call is within the bounds:
  // the message's size in UTF-8, its blocks' sizes and their total.
  const overBounds = (size, sizes, total) => {
    if (size > most.message) return tooLarge('message', size, most.message);
    if (sizes.length > most.blocks) {
      return `too many blocks of bytes: ${sizes.length} (at most ${most.blocks})`;
    }
    if (total > most.bytes) return tooLarge('bytes', total, most.bytes);
    return null;
  };

  // 128 random bits, as hex: a name nobody else knows.
  const drawName = () =>
    Array.from(crypto.getRandomValues(new Uint8Array(16)), (bit) =>
      bit.toString(16).padStart(2, '0'),
    ).join('');

  // The bytes from `from` to `to` of the call's blocks taken back to back: a view of one block,
  // or, where a piece spans blocks, a copy of that piece alone.
  const pieceOf = (blocks, from, to) => {
    const parts = [];
    let start = 0;
    for (const block of blocks) {
      const end = start + block.length;
      if (end > from && start < to) {
        parts.push(block.subarray(Math.max(from, start) - start, Math.min(to, end) - start));
      }
      start = end;
      if (start >= to) break;
    }
    if (parts.length === 1) return parts[0];
    const piece = new Uint8Array(to - from);
    let at = 0;
    for (const part of parts) {
      piece.set(part, at);
      at += part.length;
    }
    return piece;
  };
  // Why the host did not take a call's bytes, by the status of the piece it refused.
  const refusals = {
    503: 'too many bytes wait for other calls',
    504: 'no room came for them in all the time it waited',
    410: 'the page they came from has gone',
  };

  // The call's blocks, back to back, handed to the host under `name`, a piece after another.
  // A host with no room left for them keeps the first piece waiting until it has.
  const upload = async (name, blocks, total) => {
    let from = 0;
    do {
      const to = Math.min(total, from + uploadPiece);
      const response = await fetch(uploadAddress + name + (from ? `?from=${from}` : ''), {
        method: 'POST',
        body: pieceOf(blocks, from, to),
        cache: 'no-store',
        headers: { 'X-Desk-Key': callKey, 'X-Desk-Size': String(total) },
      });
      if (!response.ok) {
        const why = refusals[response.status] || response.status;
        throw new Error(`the host did not take the bytes: ${why}`);
      }
      from = to;
    } while (from < total);
  };

  document.addEventListener('desk-bridge-hello', () => send('desk-bridge-labels', labels));

  // A call comes as its arguments' text, then its head {id, cmd, sizes}; its blocks, when it has
  // any within the bounds, only once asked for.
  let args = null;
  let waiting = null;
  document.addEventListener('desk-bridge-args', (event) => {
    args = typeof event.detail === 'string' ? event.detail : null;
  });
  document.addEventListener('desk-bridge-call', (event) => {
    const text = args;
    args = null;
    waiting = null;
    if (text === null || typeof event.detail !== 'string') return;
    let call;
    try {
      call = JSON.parse(event.detail);
    } catch (error) {
      return;
    }
    if (call === null || typeof call !== 'object') return;
    const { id, cmd, sizes } = call;
    if (typeof id !== 'number' || typeof cmd !== 'string' || !Array.isArray(sizes)) return;
    if (!sizes.every((size) => Number.isSafeInteger(size) && size >= 0)) return;
    let total = 0;
    for (const size of sizes) total += size;
    const name = sizes.length ? drawName() : null;
    // The key comes first, so that the host finds it whatever the arguments hold.
    const key = JSON.stringify(callKey);
    const bytes = name ? `,"bytes":{"at":"${name}","sizes":[${sizes.join(',')}]}` : '';
    const head = `{"key":${key},"cmd":${JSON.stringify(cmd)}${bytes},"args":`;
    // Counted in UTF-8 only past a third of the bound: below it, no text can reach the bound.
    const length = head.length + text.length + 1;
    const size = length * 3 <= most.message ? length : utf8Size(head) + utf8Size(text) + 1;
    const over = overBounds(size, sizes, total);
    if (over) return answer({ id, error: `invalid call: ${over}` });
    const message = `${head}${text}}`;
    if (!name) return forward(id, message);
    waiting = { id, message, name, sizes, total };
    send('desk-bridge-take-bytes', '');
  });
  document.addEventListener('desk-bridge-bytes', (event) => {
    const call = waiting;
    waiting = null;
    if (!call) return;
    const blocks = event.detail;
    const named = (block, i) => block instanceof Uint8Array && block.length === call.sizes[i];
    if (!Array.isArray(blocks) || blocks.length !== call.sizes.length || !blocks.every(named)) {
      return answer({ id: call.id, error: 'invalid call: its bytes are not the sizes it names' });
    }
    forward(call.id, call.message, call.name, blocks, call.total);
  });

  // The call's bytes, if any, then its message, to the host; its answer back to the page.
  const forward = async (id, message, name, blocks, total) => {
    let answered;
    try {
      if (name) await upload(name, blocks, total);
      answered = channel.postMessage(message);
    } catch (error) {
      return answer({ id, error: asText(error) });
    }
    // Every answer of the host is JSON text; anything else means the host let the call go
    // unanswered, as it does with a dropped call.
    Promise.resolve(answered).then(
      (value) => {
        const host = unpack(value);
        if (!host) return answer({ id, dropped: true });
        const fetched = host.blocks.map(fetchBlock);
        Promise.all(fetched).then(
          (blocks) => answer({ id, json: host.text }, blocks),
          (error) => answer({ id, error: asText(error) }),
        );
      },
      (error) => answer({ id, error: asText(error) }),
    );
  };
})();
