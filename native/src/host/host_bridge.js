// The page object __HOST__, injected by the host at document start into every page before the
// page's own scripts run: the page's only way to native code.
//   __HOST__.core.invoke(name, args)   -> promise of the command's JSON reply, or a rejection
//                                         with the command's error text
//   __HOST__.event.listen(name, fn)    -> promise of an unlisten function; fn gets
//                                         {event, id, payload}
// The host delivers events by calling __PURRWICK_DELIVER__ with [[name, payloadJson], ...].
// Neither global can be replaced or changed by the page.
(() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.purrwick;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const freeze = Object.freeze;
  const defineProperty = Object.defineProperty;
  const listeners = new Map();
  let nextId = 1;

  const wellFormed = (key, value) => (typeof value === 'string' ? value.toWellFormed() : value);
  const errorText = (e) => (e && typeof e === 'object' && 'message' in e ? String(e.message) : String(e));

  function invoke(name, args) {
    let text;
    try {
      // A lone surrogate (a half-pasted emoji) becomes U+FFFD instead of failing the call.
      text = stringify(args === undefined || args === null ? {} : args, wellFormed);
    } catch (e) {
      return Promise.reject(errorText(e));
    }
    // The reply is "1" and the JSON reply, or "0" and the error text.
    return post({ name: String(name), args: text === undefined ? '{}' : text }).then(
      (reply) => {
        const s = String(reply);
        if (s[0] === '1') return parse(s.slice(1));
        throw s.slice(1);
      },
      (e) => {
        throw errorText(e);
      });
  }

  function listen(name, handler) {
    if (typeof handler !== 'function') return Promise.reject('the handler is not a function');
    const key = String(name);
    const id = nextId++;
    let byId = listeners.get(key);
    if (!byId) listeners.set(key, (byId = new Map()));
    byId.set(id, handler);
    return Promise.resolve(() => {
      byId.delete(id);
    });
  }

  function deliver(batch) {
    for (const [name, payloadJson] of batch) {
      const byId = listeners.get(name);
      if (!byId) continue;
      for (const [id, handler] of Array.from(byId)) {
        let payload;
        try {
          payload = parse(payloadJson);  // each handler gets its own copy
        } catch (e) {
          break;
        }
        try {
          handler({ event: name, id, payload });
        } catch (e) {
          setTimeout(() => {
            throw e;
          });
        }
      }
    }
  }

  const fixed = { writable: false, configurable: false, enumerable: false };
  defineProperty(window, '__HOST__', {
    ...fixed,
    value: freeze({ core: freeze({ invoke }), event: freeze({ listen }) }),
  });
  defineProperty(window, '__PURRWICK_DELIVER__', { ...fixed, value: deliver });
})();
