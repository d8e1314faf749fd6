// The settings page's saver: edits saved a moment after the last one, one save in flight at a
// time, a failed save sent again after a growing pause.
import * as host from '../lib/host.js';

/** The pause after the last edit before its save goes out. */
const SAVE_DELAY = 350;
// A failed save is sent again after this pause, doubled on each failure up to the longest.
const RETRY_FIRST = 2000;
const RETRY_LONGEST = 30000;

/**
 * The queue. `opts`:
 *   ready()        whether there is a record to save at all (false before the page loaded it)
 *   record()       the newest record, taken when a save leaves
 *   store(record)  a promise that settles when the record is stored (rejects when it is not)
 *   stored(record) called after a save was stored, with the record it stored
 *   failed()       called after a save was not stored
 *
 * Each save carries the newest record when it leaves: a save asked for while one is in flight
 * goes out after it, so an older record never lands after a newer one.
 */
export function createSaver(opts) {
  const { ready, record, store } = opts;
  const stored = opts.stored || (() => {});
  const failed = opts.failed || (() => {});

  let saveTimer = null;
  let retryTimer = null;
  let retryDelay = RETRY_FIRST;
  let inFlight = false;
  let queued = null;      // {promise, resolve} of the save that follows the one in flight
  let epoch = 0;          // moves on every edit and every save's end
  let failing = false;    // the newest record has not been stored

  /** Whether an edit is not yet known to be stored: waiting, in flight or failed. */
  const pending = () => saveTimer !== null || retryTimer !== null || inFlight || failing;

  /** An edit: its save goes out once no other edit came for a moment. */
  function schedule() {
    if (!ready()) return;
    epoch++;
    clearTimeout(saveTimer);
    saveTimer = setTimeout(() => { saveTimer = null; now(); }, SAVE_DELAY);
  }

  /** Saves now (or right after the save in flight); a promise of whether it was stored. */
  function now() {
    clearTimeout(saveTimer);
    saveTimer = null;
    clearTimeout(retryTimer);
    retryTimer = null;
    if (!ready()) return Promise.resolve(false);
    if (inFlight) {
      if (!queued) {
        let resolve;
        const promise = new Promise((r) => { resolve = r; });
        queued = { promise, resolve };
      }
      return queued.promise;
    }
    return send();
  }

  function send() {
    const rec = record();
    inFlight = true;
    let out;
    try {
      out = Promise.resolve(store(rec));
    } catch (e) {
      out = Promise.reject(e);
    }
    return out.then(() => true, (e) => {
      console.warn('save failed', host.errorText(e));
      host.log('save failed: ' + host.errorText(e));
      return false;
    }).then((ok) => {
      inFlight = false;
      epoch++;
      if (ok) {
        failing = false;
        retryDelay = RETRY_FIRST;
        stored(rec);
      } else {
        failing = true;
        failed();
      }
      if (queued) {
        const q = queued;
        queued = null;
        send().then(q.resolve);
      } else if (!ok && saveTimer === null) {
        retryTimer = setTimeout(() => { retryTimer = null; now(); }, retryDelay);
        retryDelay = Math.min(RETRY_LONGEST, retryDelay * 2);
      }
      return ok;
    });
  }

  /** A save that waits (for the pause or a retry) goes out now: the window or program is ending. */
  function flush() {
    if (saveTimer !== null || retryTimer !== null) return now();
    return Promise.resolve(true);
  }

  return { schedule, now, flush, pending, epoch: () => epoch };
}
