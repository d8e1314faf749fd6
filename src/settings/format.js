// Numbers, texts and local times as the settings page reads and writes them. Pure functions.

/**
 * A number field's value for saving: blank gives the fallback (a cleared field never means 0),
 * otherwise rounded to the nearest whole number (halves up) and held inside lo..hi.
 */
export function clampNum(value, lo, hi, fallback) {
  const text = value === undefined || value === null ? '' : String(value);
  if (text.trim() === '') return fallback;
  const n = Math.round(Number(text));
  if (!Number.isFinite(n)) return fallback;
  return Math.min(hi, Math.max(lo, n));
}

/** How many characters a text has, counted in code points as the back end counts them. */
export function charCount(text) {
  return Array.from(String(text)).length;
}

const segmenter = typeof Intl.Segmenter === 'function'
  ? new Intl.Segmenter(undefined, { granularity: 'grapheme' }) : null;

/** The text's user-perceived characters (an emoji joined of several code points is one). */
export function graphemes(text) {
  const s = String(text);
  if (!segmenter) return Array.from(s);
  return Array.from(segmenter.segment(s), (g) => g.segment);
}

/**
 * The first `max` characters (code points) of the text, found without looking further: a text
 * never has more code points than code units, and only the ones kept are stepped over.
 */
function headChars(s, max) {
  if (s.length <= max) return s;
  let i = 0;
  for (let n = 0; n < max && i < s.length; n++) {
    const c = s.charCodeAt(i);
    i += c >= 0xd800 && c < 0xdc00 && i + 1 < s.length ? 2 : 1;
  }
  return s.slice(0, i);
}

/**
 * The longest start of `text` that has at most `max` characters (code points) and ends
 * between two graphemes: a joined emoji or an accented letter is kept whole or left out,
 * never cut in half (half a pair is text the back end refuses, and every later save with it).
 * Only the start that can be kept is looked at, however long the text (a 1 MiB paste).
 */
export function cutChars(text, max) {
  const s = String(text);
  // One character past the limit tells whether anything is cut, and is all the segmenter sees:
  // a boundary between two graphemes depends on what stands before it and on the next
  // character, which that head still holds.
  const head = headChars(s, max + 1);
  if (head.length === s.length && charCount(s) <= max) return s;
  let out = '';
  let n = 0;
  for (const g of graphemes(head)) {
    const size = charCount(g);
    if (n + size > max) break;
    out += g;
    n += size;
  }
  return out;
}

/**
 * Cuts what a paste or a drop puts into the field to the room its limit leaves, before the
 * field takes it in: a 1 MiB paste costs no more than the characters that fit. `onCut` is told
 * when something was left out.
 */
export function limitPaste(field, max, onCut) {
  const put = (e, text) => {
    if (typeof text !== 'string') return;
    const start = field.selectionStart ?? field.value.length;
    const end = field.selectionEnd ?? start;
    // What stays of the field is what the user typed: as short as the limit keeps it.
    const room = Math.max(0, max - charCount(field.value.slice(0, start)) - charCount(field.value.slice(end)));
    if (text.length <= room) return;
    const kept = cutChars(text, room);
    if (kept.length === text.length) return;
    e.preventDefault();
    field.setRangeText(kept, start, end, 'end');
    field.dispatchEvent(new Event('input', { bubbles: true }));
    if (onCut) onCut();
  };
  field.addEventListener('paste', (e) => put(e, e.clipboardData && e.clipboardData.getData('text/plain')));
  field.addEventListener('drop', (e) => {
    put(e, e.dataTransfer && e.dataTransfer.getData('text/plain'));
  });
}

/**
 * A text field that takes at most `max` characters from the keyboard, counted as cutChars
 * counts them. What is typed or pasted past the limit is left out whole graphemes at a time;
 * a longer text put in by the page (a stored one) stays as it is, and deleting from it works.
 */
export function limitTyping(field, max) {
  let last = field.value;
  let composing = false;
  // Cuts what the last edit put in down to what fits; true when it cut anything.
  const enforce = () => {
    const now = field.value;
    if (charCount(now) <= max || charCount(now) <= charCount(last)) {
      last = now;
      return false;
    }
    // What this edit put in: the part of the new text between what it kept of the old.
    let head = 0;
    while (head < now.length && head < last.length && now[head] === last[head]) head++;
    let tail = 0;
    while (tail < now.length - head && tail < last.length - head &&
      now[now.length - 1 - tail] === last[last.length - 1 - tail]) tail++;
    const before = now.slice(0, head);
    const after = now.slice(now.length - tail);
    const room = Math.max(0, max - charCount(before) - charCount(after));
    const kept = cutChars(now.slice(head, now.length - tail), room);
    field.value = before + kept + after;
    const caret = before.length + kept.length;
    field.setSelectionRange(caret, caret);
    last = field.value;
    return true;
  };
  field.addEventListener('focus', () => { last = field.value; });
  limitPaste(field, max);
  field.addEventListener('compositionstart', () => { composing = true; });
  field.addEventListener('compositionend', () => {
    composing = false;
    if (enforce()) field.dispatchEvent(new Event('input', { bubbles: true }));
  });
  // Added before the page's own listeners, so that they only ever see the kept text.
  field.addEventListener('input', () => { if (!composing) enforce(); });
}

/**
 * A field entered with the mouse has its whole text selected, as Tab selects it, so that what
 * is typed next replaces the value (a full field would take no key at all); a second click
 * places the caret as usual.
 */
export function selectOnEntry(field) {
  if (!field) return;
  let entering = false;
  field.addEventListener('mousedown', () => { entering = field.ownerDocument.activeElement !== field; });
  field.addEventListener('mouseup', (e) => {
    if (!entering) return;
    entering = false;
    e.preventDefault();
    field.select();
  });
}

/**
 * A stored clock time as a time field can hold it ("HH:MM"), or '' when it is none: blanks
 * around it are dropped, and a one-digit hour or minute written with a plus sign is padded.
 */
export function clockField(value) {
  const m = /^(\d\d|\+\d):(\d\d|\+\d)$/.exec(String(value === undefined || value === null ? '' : value).trim());
  if (!m) return '';
  const [h, mi] = [m[1], m[2]].map((x) => Number(x.replace('+', '')));
  if (h > 23 || mi > 59) return '';
  return `${String(h).padStart(2, '0')}:${String(mi).padStart(2, '0')}`;
}

// An hour, then a minute after ":" or "." (or "h", which may stand alone), then am or pm.
const CLOCK_TEXT = /^(\d{1,2})(?:\s*[:.]\s*(\d{1,2})|\s*h\s*(\d{1,2})?)?\s*(am|pm)?$/;

/**
 * A clock time as people write one, as "HH:MM", or '' when the text is none: the readings of
 * the chat's "/remind ... at": an hour alone ("9", "21"), three or four digits ("930",
 * "2300"), an hour and a minute parted by ":", "." or "h" ("9:5", "9.30", "9h30", "9h"), each
 * with "am" or "pm" after it or not ("9pm", "12am", "9:30 pm"); blanks around it and capitals
 * allowed. 24:00 and 25:99 are none.
 */
export function readClock(text) {
  const t = String(text === undefined || text === null ? '' : text).trim().toLowerCase();
  const digits = /^(\d{1,2})(\d\d)\s*(am|pm)?$/.exec(t);
  const m = digits ? [digits[0], digits[1], digits[2], undefined, digits[3]] : CLOCK_TEXT.exec(t);
  if (!m) return '';
  let h = Number(m[1]);
  const minute = m[2] !== undefined ? m[2] : m[3];
  const mi = minute === undefined ? 0 : Number(minute);
  if (m[4] === 'am' && h === 12) h = 0;
  if (m[4] === 'pm' && h <= 11) h += 12;
  if (h > 23 || mi > 59) return '';
  return `${String(h).padStart(2, '0')}:${String(mi).padStart(2, '0')}`;
}

/**
 * A clock time typed so far, as "HH:MM", or '' while it may still be on its way to another:
 * a reading of `readClock` whose minute has its two digits or that ends in "am" or "pm"
 * ("1500", "15:00", "9.30", "9pm"). "15", "150", "9:3" and "15:" are still being typed.
 */
export function typedClock(text) {
  const t = String(text === undefined || text === null ? '' : text).trim().toLowerCase();
  const whole = /^\d{4}$/.test(t) || /[:.h]\s*\d\d$/.test(t) || /(am|pm)$/.test(t);
  return whole ? readClock(t) : '';
}

/** A slider's value: inside lo..hi on its step grid, the larger of two equally near steps. */
export function snapToStep(value, lo, hi, step, fallback) {
  let n = Number(value);
  if (value === undefined || value === null || value === '' || !Number.isFinite(n)) n = fallback;
  n = Math.min(hi, Math.max(lo, n));
  const steps = Math.floor((n - lo) / step + 0.5 + 1e-9);
  const snapped = Math.min(hi, lo + steps * step);
  return Number(snapped.toFixed(6));
}

const LOCAL_TIME = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$/;

/**
 * "YYYY-MM-DDTHH:MM" read as a local date and time (surrounding blanks allowed), or null. The
 * page's own grammar, built from the parts: the engines' date parsers disagree on this form.
 */
export function parseLocal(text) {
  if (typeof text !== 'string') return null;
  const m = LOCAL_TIME.exec(text.trim());
  if (!m) return null;
  const [y, mo, d, h, mi] = m.slice(1).map(Number);
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59) return null;
  const date = new Date(2000, 0, 1, 0, 0, 0, 0);
  date.setFullYear(y, mo - 1, d);
  date.setHours(h, mi, 0, 0);
  // A day past the month's end rolls over; a local time that the clock skips moves the hour.
  if (date.getFullYear() !== y || date.getMonth() !== mo - 1 || date.getDate() !== d) return null;
  return date;
}

const pad2 = (n) => String(n).padStart(2, '0');

/** A date as "YYYY-MM-DDTHH:MM" from the local calendar and clock. */
export function toValue(date) {
  return `${String(date.getFullYear()).padStart(4, '0')}-${pad2(date.getMonth() + 1)}-` +
    `${pad2(date.getDate())}T${pad2(date.getHours())}:${pad2(date.getMinutes())}`;
}

export function sameDay(a, b) {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() &&
    a.getDate() === b.getDate();
}

const timeFormat = () => new Intl.DateTimeFormat(undefined, { hour: 'numeric', minute: '2-digit' });
const dateFormat = () =>
  new Intl.DateTimeFormat(undefined, { day: 'numeric', month: 'short', year: 'numeric' });

/** The locale's clock time with a numeric hour and two-digit minute. */
export function clockLabel(date) {
  return timeFormat().format(date);
}

/** The label of a time value: "17 Sep 2026  ·  5:00 PM" in an English locale. */
export function pickerLabel(value) {
  const date = parseLocal(value);
  if (!date) return 'Set a time';
  return `${dateFormat().format(date)}  \u00b7  ${clockLabel(date)}`;
}

/** A note's time: short weekday, day, short month, hour and minute; unreadable stays as is. */
export function noteTime(at) {
  const date = parseLocal(at);
  if (!date) return String(at === undefined || at === null ? '' : at);
  return new Intl.DateTimeFormat(undefined, {
    weekday: 'short', day: 'numeric', month: 'short', hour: 'numeric', minute: '2-digit',
  }).format(date);
}

function wholeSeconds(seconds) {
  const n = Math.round(Number(seconds));
  return Number.isFinite(n) && n > 0 ? n : 0;
}

/** "8 min 05 s", or "42 s" below a minute. */
export function humanLeft(seconds) {
  const s = wholeSeconds(seconds);
  if (s < 60) return `${s} s`;
  return `${Math.floor(s / 60)} min ${pad2(s % 60)} s`;
}

/** "24:59", "0:07": as the cat's placard shows a countdown. */
export function clockLeft(seconds) {
  const s = wholeSeconds(seconds);
  return `${Math.floor(s / 60)}:${pad2(s % 60)}`;
}

/** A memory size: GB with one decimal from 1 GiB on, else whole MB. */
export function sizeText(bytes) {
  const b = Number(bytes) || 0;
  if (b >= 1024 ** 3) return `${(b / 1024 ** 3).toFixed(1)} GB`;
  return `${Math.round(b / 1024 ** 2)} MB`;
}
