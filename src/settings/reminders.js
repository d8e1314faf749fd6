// The one-time reminder list: rows that are unapplied edits, checked row by row, and written
// only by "Apply changes" when no row has a field at fault.
import { clockLabel, limitTyping, parseLocal, pickerLabel, sameDay, toValue } from './format.js';

// What can be typed: one line of the cat's reminder card. A longer stored text (the chat takes
// more) is kept whole as long as nobody retypes it.
const TEXT_MAX = 70;

const same = (a, b) =>
  String(a.text || '').trim() === String(b.text || '').trim() &&
  String(a.at || '').trim() === String(b.at || '').trim();
const equal = (a, b) => same(a, b) && (a.enabled !== false) === (b.enabled !== false) &&
  (a.done === true) === (b.done === true);

/**
 * What is wrong with a reminder at `now`: {message, field} with field 'text', 'time' or null
 * (a notice that blocks nothing), or null.
 */
export function reminderProblem(r, now) {
  if (!r.text) return { message: 'Say what you want to be reminded about.', field: 'text' };
  if (!r.enabled) return { message: 'Switched off — tick Active to arm it.', field: null };
  if (!r.at) return { message: 'Pick a time.', field: 'time' };
  const at = parseLocal(r.at);
  if (!at) return { message: 'That time could not be read.', field: 'time' };
  const minute = new Date(now.getTime());
  minute.setSeconds(0, 0);
  if (!r.done && at.getTime() < minute.getTime()) {
    const when = sameDay(at, minute) ? clockLabel(at) : pickerLabel(r.at);
    return { message: `${when} has already gone — it is now ${clockLabel(minute)}.`, field: 'time' };
  }
  return null;
}

/**
 * The editor. `opts`: doc, picker ({open, close}), save(list) -> promise of true when stored,
 * getStored() / setStored(list) for the newest list known to be stored.
 */
export function createReminders(opts) {
  const { doc, picker } = opts;
  const $ = (id) => doc.getElementById(id);
  const list = $('reminderRows');
  const empty = $('reminderEmpty');
  const apply = $('applyReminders');
  const pending = $('remindersPending');
  let rows = [];
  let removed = [];
  let dirty = false;

  function markClean() {
    dirty = false;
    if (apply) {
      apply.disabled = true;
      apply.textContent = 'Saved';
    }
    if (pending) {
      pending.hidden = true;
      pending.classList.remove('is-bad');
    }
  }

  function markDirty() {
    dirty = true;
    if (apply) {
      apply.disabled = false;
      apply.textContent = 'Apply changes';
    }
    if (pending) {
      pending.hidden = false;
      pending.textContent = 'unsaved';
      pending.classList.remove('is-bad');
    }
  }

  const showEmpty = () => { if (empty) empty.hidden = rows.length > 0; };

  function readBack(row) {
    const at = String(row.when.dataset.value || '').trim();
    return {
      text: row.text.value.trim(),
      at,
      enabled: row.box.checked,
      done: row.origin.done === true && at === String(row.origin.at || '').trim(),
    };
  }

  function check(row, quiet) {
    const p = reminderProblem(readBack(row), new Date());
    if (quiet && p) return true;
    clearTimeout(row.late);
    row.late = null;
    row.err.textContent = p ? p.message : '';
    row.err.hidden = !p;
    row.grid.classList.toggle('has-error', !!p);
    row.text.classList.toggle('is-bad', !!p && p.field === 'text');
    row.when.classList.toggle('is-bad', !!p && p.field === 'time');
    return !!p;
  }

  function showDone(row, done) {
    row.grid.classList.toggle('is-done', done);
    row.tag.hidden = !done;
    row.box.hidden = done;
  }

  function setWhen(row, value) {
    row.when.dataset.value = value;
    row.when.textContent = pickerLabel(value);
    row.when.classList.toggle('is-unset', String(value).trim() === '');
  }

  // A row built from `r`; `origin` is what it was built from (null for a new one).
  function buildRow(r, origin) {
    const row = { origin: origin || { text: '', at: '', enabled: true, done: false }, touched: false, late: null };
    row.wrap = doc.createElement('div');
    row.wrap.className = 'rrow';
    row.grid = doc.createElement('div');
    row.grid.className = 'reminder';
    const cell = doc.createElement('span');
    cell.className = 'rcell';
    row.box = doc.createElement('input');
    row.box.type = 'checkbox';
    row.box.title = 'Active. Untick to keep the reminder without it going off.';
    row.box.checked = r.enabled !== false;
    row.tag = doc.createElement('span');
    row.tag.className = 'donetag';
    row.tag.textContent = 'Done';
    cell.append(row.box, row.tag);
    row.text = doc.createElement('input');
    row.text.type = 'text';
    row.text.spellcheck = false;
    row.text.placeholder = 'Mail the invoice';
    row.text.value = String(r.text === undefined || r.text === null ? '' : r.text);
    limitTyping(row.text, TEXT_MAX);
    row.when = doc.createElement('button');
    row.when.type = 'button';
    row.when.className = 'dtfield';
    row.when.title = 'When to remind you';
    setWhen(row, String(r.at === undefined || r.at === null ? '' : r.at));
    row.remove = doc.createElement('button');
    row.remove.type = 'button';
    row.remove.className = 'iconbtn';
    row.remove.title = 'Remove';
    row.remove.textContent = '×';
    row.err = doc.createElement('div');
    row.err.className = 'rerr';
    row.err.hidden = true;
    row.grid.append(cell, row.text, row.when, row.remove);
    row.wrap.append(row.grid, row.err);
    showDone(row, row.origin.done === true);
    row.grid.classList.toggle('is-off', !row.box.checked);

    const edited = () => {
      row.touched = true;
      markDirty();
    };
    row.box.addEventListener('change', () => {
      row.grid.classList.toggle('is-off', !row.box.checked);
      edited();
      check(row, false);
    });
    row.text.addEventListener('input', () => {
      edited();
      check(row, true);
    });
    row.when.addEventListener('click', () => {
      picker.open(row.when, row.when.dataset.value, (value) => {
        setWhen(row, value);
        if (row.origin.done === true) showDone(row, readBack(row).done);
        edited();
        if (check(row, true)) {
          clearTimeout(row.late);
          row.late = setTimeout(() => { row.late = null; check(row, false); }, 700);
        }
      });
    });
    row.remove.addEventListener('click', () => {
      clearTimeout(row.late);
      rows = rows.filter((x) => x !== row);
      if (row.origin && (row.origin.text || row.origin.at)) removed.push(row);
      row.wrap.remove();
      showEmpty();
      markDirty();
    });
    return row;
  }

  function render(reminders) {
    // An open picker would go on editing a row that is no longer on the page.
    picker.close();
    for (const row of rows) clearTimeout(row.late);
    rows = [];
    removed = [];
    if (list) list.textContent = '';
    for (const r of Array.isArray(reminders) ? reminders : []) {
      const row = buildRow(r, { ...r });
      rows.push(row);
      if (list) list.appendChild(row.wrap);
    }
    showEmpty();
    markClean();
  }

  function add() {
    const at = new Date(Date.now() + 10 * 60000);
    at.setSeconds(0, 0);
    const row = buildRow({ text: '', at: toValue(at), enabled: true, done: false }, null);
    rows.push(row);
    if (list) list.appendChild(row.wrap);
    showEmpty();
    markDirty();
    row.text.focus();
  }

  // Brings the rows up to the stored list before Apply: a row the user did not touch takes
  // its stored state (a reminder that fired meanwhile is done), and a reminder added elsewhere
  // (the chat) gets a row of its own. Touched rows win; removed ones stay removed.
  function mergeStored() {
    const stored = opts.getStored();
    const claimed = stored.map(() => false);
    const claim = (origin) => {
      const i = stored.findIndex((s, k) => !claimed[k] && same(s, origin));
      if (i >= 0) claimed[i] = true;
      return i;
    };
    for (const row of rows.slice()) {
      if (!row.origin.text && !row.origin.at) continue;
      const i = claim(row.origin);
      if (i < 0 || row.touched || equal(stored[i], row.origin)) continue;
      const fresh = buildRow(stored[i], { ...stored[i] });
      row.wrap.replaceWith(fresh.wrap);
      clearTimeout(row.late);
      rows[rows.indexOf(row)] = fresh;
    }
    for (const row of removed) claim(row.origin);
    stored.forEach((s, k) => {
      if (claimed[k]) return;
      const row = buildRow(s, { ...s });
      rows.push(row);
      if (list) list.appendChild(row.wrap);
    });
    showEmpty();
  }

  async function applyChanges() {
    if (!dirty) return;
    mergeStored();
    const blocking = [];
    for (const row of rows) {
      check(row, false);
      if (row.text.classList.contains('is-bad') || row.when.classList.contains('is-bad')) {
        blocking.push(row);
      }
    }
    if (blocking.length) {
      if (pending) {
        pending.hidden = false;
        pending.classList.add('is-bad');
        pending.textContent = blocking.length === 1 ? '1 problem' : `${blocking.length} problems`;
      }
      const first = blocking[0];
      const field = first.text.classList.contains('is-bad') ? first.text : first.when;
      field.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      field.focus();
      return;
    }
    // Each row with what it applies: rows may be added or removed while the save is out.
    const applied = rows.map((row) => ({ row, sent: readBack(row) }));
    const removedBefore = removed.slice();
    markClean();
    const saved = await opts.save(applied.map((a) => a.sent));
    if (!saved) {
      markDirty();
      return;
    }
    // The applied rows now stand for what is stored; one edited meanwhile stays touched, and
    // one removed meanwhile is still to be left out of the stored list.
    for (const { row, sent } of applied) {
      if (row.touched && equal(readBack(row), sent)) row.touched = false;
      row.origin = sent;
    }
    removed = removed.filter((row) => !removedBefore.includes(row));
  }

  // The focus in a row, or the picker open on one: a refresh would pull the row from under it.
  function focusInside() {
    if (picker.isOpen && picker.isOpen()) return true;
    return !!(list && doc.activeElement && list.contains(doc.activeElement));
  }

  if (apply) apply.addEventListener('click', () => { applyChanges(); });
  const addButton = $('addReminder');
  if (addButton) addButton.addEventListener('click', add);

  return {
    render,
    isDirty: () => dirty,
    focusInside,
    rowCount: () => rows.length,
  };
}
