// The pages' one way to native code: commands out, events in, through `__HOST__`.
//
// An ES module shared by the three pages. Importing it also routes the page's uncaught errors
// and rejections to the host's log, so a failing chain is seen instead of stopping quietly.

const HOST = window.__HOST__;
const canInvoke = !!(HOST && HOST.core && typeof HOST.core.invoke === 'function');
const canListen = !!(HOST && HOST.event && typeof HOST.event.listen === 'function');

/** True when the page runs inside the program (both halves of the bridge are there). */
export const hasHost = canInvoke && canListen;

/** The text of a thrown value or a command's rejection. */
export function errorText(e) {
  if (e instanceof Error) return e.message;
  return String(e);
}

/**
 * What kind of failure a command's rejection is. The pages act on these, never on the
 * wording of the text, which is for people and may change.
 */
export const Failure = Object.freeze({
  NotFound: 'not_found',      // no such command: this host does not offer it
  InvalidArgs: 'invalid_args', // the arguments were missing or of the wrong kind
  DoesNotFit: 'does_not_fit',  // what was asked for does not fit the window
});

/** The code of a command's rejection ("" when it has none, or for any other thrown value). */
export function errorCode(e) {
  return e && typeof e === 'object' && typeof e.code === 'string' ? e.code : '';
}

/**
 * A command call: a promise of its JSON reply, or a rejection with its error (the text and a
 * code, see errorText and errorCode). Outside the host every call answers an empty object, so
 * a page opened on its own stays quiet.
 */
export function invoke(name, args) {
  if (!canInvoke) return Promise.resolve({});
  try {
    return Promise.resolve(HOST.core.invoke(name, args || {}));
  } catch (e) {
    return Promise.reject(e);
  }
}

/** Sends a line to the host's log; a failure is ignored. */
export function log(message) {
  invoke('jslog', { msg: String(message) }).catch(() => {});
}

/** Logs a failure of the page's own code (with its line where the engine gives one). */
export function reportError(e) {
  const line = e && typeof e.lineNumber === 'number' ? e.lineNumber : 0;
  log('ERROR ' + errorText(e) + ' @' + line);
  console.error(e);
}

/**
 * Registers `handler(payload)` for a native event; outside the host nothing is heard. A
 * handler's throw or rejection is reported and does not reach the bridge.
 */
export function listen(name, handler) {
  if (!canListen) return;
  const onEvent = (ev) => {
    try {
      const r = handler(ev ? ev.payload : undefined);
      if (r && typeof r.catch === 'function') r.catch(reportError);
    } catch (e) {
      reportError(e);
    }
  };
  try {
    Promise.resolve(HOST.event.listen(name, onEvent)).catch(() => {});
  } catch (_) {
    // A host that cannot register the handler leaves the page without that event.
  }
}

/** Starts a chain whose failure is reported instead of stopping anything else. */
export function spawn(fn, ...args) {
  let r;
  try {
    r = fn(...args);
  } catch (e) {
    reportError(e);
    return;
  }
  if (r && typeof r.catch === 'function') r.catch(reportError);
}

/** The line an error was thrown at, from its stack's first frame; 0 when it has none. */
function lineOf(error) {
  const stack = error instanceof Error && typeof error.stack === 'string' ? error.stack : '';
  const frame = stack.split('\n').find((l) => /:\d+:\d+\)?\s*$/.test(l));
  const m = frame ? /:(\d+):\d+\)?\s*$/.exec(frame) : null;
  return m ? Number(m[1]) : 0;
}

// A handler's failure reaches these as a rejection or as a reported error, whose event names
// no line of its own: the line is the error's.
window.addEventListener('error', (e) => {
  log('ERROR ' + (e.error instanceof Error ? e.error.message : e.message) + ' @' +
    (e.lineno || lineOf(e.error)));
});
window.addEventListener('unhandledrejection', (e) => {
  log('ERROR ' + errorText(e.reason) + ' @' + lineOf(e.reason));
});
