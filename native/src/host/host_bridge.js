// The page object __HOST__, injected by the host at document start into every page before the
// page's own scripts run: the page's only way to native code.
//   __HOST__.core.invoke(name, args)   -> promise of the command's JSON reply, or a rejection
//                                         with an Error whose message is the command's error
//                                         text and whose code names the kind of failure
//                                         ("not_found", "does_not_fit", ...; "" for none)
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
  const CommandError = Error;
  const listeners = new Map();
  let nextId = 1;

  const wellFormed = (key, value) => (typeof value === 'string' ? value.toWellFormed() : value);
  const errorText = (e) => (e && typeof e === 'object' && 'message' in e ? String(e.message) : String(e));
  const failure = (text, code) => {
    const e = new CommandError(text);
    e.name = 'CommandError';
    e.code = code;
    return e;
  };

  function invoke(name, args) {
    let text;
    try {
      // A lone surrogate (a half-pasted emoji) becomes U+FFFD instead of failing the call.
      text = stringify(args === undefined || args === null ? {} : args, wellFormed);
    } catch (e) {
      return Promise.reject(failure(errorText(e), 'invalid_args'));
    }
    // The reply is "1" and the JSON reply, or "0", the error's code, ":" and the error text.
    return post({ name: String(name), args: text === undefined ? '{}' : text }).then(
      (reply) => {
        const s = String(reply);
        if (s[0] === '1') return parse(s.slice(1));
        const colon = s.indexOf(':');
        throw colon < 0 ? failure(s.slice(1), '') : failure(s.slice(colon + 1), s.slice(1, colon));
      },
      (e) => {
        throw failure(errorText(e), '');
      });
  }

  function listen(name, handler) {
    if (typeof handler !== 'function') {
      return Promise.reject(failure('the handler is not a function', 'invalid_args'));
    }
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

  // A window the user types at the moment it shows keeps the keys until its page knows that it
  // has the focus (keys that come earlier reach no field): told here, each time a text field
  // has the focus in a focused window. Focus events do not bubble: they are heard on the way in.
  const keysReady = () => {
    const el = document.activeElement;
    const field = el && (el.isContentEditable || el.tagName === 'TEXTAREA' || el.tagName === 'INPUT');
    if (field && document.hasFocus()) post({ name: '__keys_ready', args: '{}' }).catch(() => {});
  };
  window.addEventListener('focus', keysReady, true);

  const fixed = { writable: false, configurable: false, enumerable: false };
  defineProperty(window, '__HOST__', {
    ...fixed,
    value: freeze({ core: freeze({ invoke }), event: freeze({ listen }) }),
  });
  defineProperty(window, '__PURRWICK_DELIVER__', { ...fixed, value: deliver });
})();
