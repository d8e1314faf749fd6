// The date-and-time popover that every reminder row opens on its time button. One popover
// serves all rows; each change is reported at once (there is no button to confirm).
import { clampNum, parseLocal, sameDay, toValue } from './format.js';

/** The locale's first day of the week, 0 for Sunday; Sunday when the engine does not say. */
export function weekStart(localeName) {
  try {
    const locale = new Intl.Locale(localeName || navigator.language);
    const info = typeof locale.getWeekInfo === 'function' ? locale.getWeekInfo() : locale.weekInfo;
    const first = info && Number(info.firstDay);
    if (Number.isInteger(first) && first >= 1 && first <= 7) return first % 7;
  } catch (_) {
    // An engine without week data starts the week on Sunday.
  }
  return 0;
}

function narrowWeekdays(start) {
  const format = new Intl.DateTimeFormat(undefined, { weekday: 'narrow' });
  const names = [];
  // 2023-01-01 was a Sunday.
  for (let i = 0; i < 7; i++) names.push(format.format(new Date(2023, 0, 1 + ((start + i) % 7), 12)));
  return names;
}

const pad2 = (n) => String(n).padStart(2, '0');

export function createPicker(doc) {
  const $ = (id) => doc.getElementById(id);
  const root = $('dtp');
  const monthLabel = $('dtpMonth');
  const days = $('dtpDays');
  const hour = $('dtpHour');
  const minute = $('dtpMinute');
  const start = weekStart();
  let picked = new Date();
  let cursor = new Date();
  let onPick = null;
  let trigger = null;

  if (!root) return { open() {}, close() {}, isOpen: () => false };

  const week = $('dtpWeek');
  if (week) {
    for (const name of narrowWeekdays(start)) {
      const cell = doc.createElement('span');
      cell.textContent = name;
      week.appendChild(cell);
    }
  }
  const dayButtons = [];
  if (days) {
    for (let i = 0; i < 42; i++) {
      const b = doc.createElement('button');
      b.type = 'button';
      b.className = 'dtp-day';
      b.addEventListener('click', () => pickDay(b.dataset.value));
      days.appendChild(b);
      dayButtons.push(b);
    }
  }

  function firstOfMonth(d) {
    return new Date(d.getFullYear(), d.getMonth(), 1, 12, 0, 0, 0);
  }

  function paint() {
    if (monthLabel) {
      monthLabel.textContent = new Intl.DateTimeFormat(undefined, { month: 'long', year: 'numeric' })
        .format(cursor);
    }
    if (hour) hour.value = pad2(picked.getHours());
    if (minute) minute.value = pad2(picked.getMinutes());
    const first = firstOfMonth(cursor);
    const lead = (first.getDay() - start + 7) % 7;
    const today = new Date();
    // One day of the grid is on Tab's way, the picked one (else the month's first): the grid
    // is one stop, its days are walked with the arrow keys, and the time is one Tab further.
    const stop = sameMonth(picked, cursor) ? picked : first;
    for (let i = 0; i < dayButtons.length; i++) {
      const day = new Date(first.getFullYear(), first.getMonth(), 1 - lead + i, 12, 0, 0, 0);
      const b = dayButtons[i];
      b.textContent = String(day.getDate());
      b.dataset.value = `${day.getFullYear()}-${day.getMonth() + 1}-${day.getDate()}`;
      b.classList.toggle('is-out', day.getMonth() !== cursor.getMonth());
      b.classList.toggle('is-today', sameDay(day, today));
      b.classList.toggle('is-on', sameDay(day, picked));
      b.tabIndex = sameDay(day, stop) ? 0 : -1;
    }
  }

  const sameMonth = (a, b) => a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth();

  function report() {
    if (onPick) onPick(toValue(picked));
  }

  function setDate(y, m, d) {
    const next = new Date(picked.getTime());
    next.setFullYear(y, m, d);
    next.setHours(picked.getHours(), picked.getMinutes(), 0, 0);
    picked = next;
    cursor = firstOfMonth(next);
  }

  function pickDay(value) {
    if (!value) return;
    const [y, m, d] = value.split('-').map(Number);
    setDate(y, m - 1, d);
    paint();
    report();
  }

  // The arrow keys on a day: a day back or on, a week up or down, into the next month when
  // they cross its edge; the day they land on is picked, like a click.
  const ARROWS = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -7, ArrowDown: 7 };
  function onDayKey(e) {
    const by = ARROWS[e.key];
    const b = e.target;
    if (by === undefined || e.altKey || e.ctrlKey || e.metaKey || !dayButtons.includes(b)) return;
    e.preventDefault();
    const [y, m, d] = b.dataset.value.split('-').map(Number);
    setDate(y, m - 1, d + by);
    paint();
    report();
    const on = dayButtons.find((n) => n.classList.contains('is-on'));
    if (on) on.focus({ preventScroll: true });
  }
  if (days) days.addEventListener('keydown', onDayKey);

  function shiftMonth(by) {
    cursor = new Date(cursor.getFullYear(), cursor.getMonth() + by, 1, 12, 0, 0, 0);
    paint();
  }

  function typedTime() {
    const next = new Date(picked.getTime());
    next.setHours(clampNum(hour ? hour.value : '', 0, 23, picked.getHours()),
      clampNum(minute ? minute.value : '', 0, 59, picked.getMinutes()), 0, 0);
    picked = next;
    report();
  }

  const bind = (el, type, fn) => { if (el) el.addEventListener(type, fn); };
  bind($('dtpPrev'), 'click', () => shiftMonth(-1));
  bind($('dtpNext'), 'click', () => shiftMonth(1));
  bind($('dtpToday'), 'click', () => {
    const now = new Date();
    setDate(now.getFullYear(), now.getMonth(), now.getDate());
    paint();
    report();
  });
  // Digits typed into the hour or the minute go as in a clock's own fields: the first digit
  // after the field is entered (by Tab or the mouse) starts a new value instead of joining the
  // one shown, a second joins it while the two still make an hour or a minute ("1", "15"), and
  // one that would not starts again ("2", "25" gives 05): never 23 or 59 from digits run
  // together. Other edits (a paste, Backspace) go through the input event below.
  function typedDigits(field, max) {
    if (!field) return;
    let fresh = true;
    const enter = () => { fresh = true; };
    field.addEventListener('focus', enter);
    field.addEventListener('pointerdown', enter);
    field.addEventListener('input', () => { fresh = false; });
    field.addEventListener('keydown', (e) => {
      if (!/^[0-9]$/.test(e.key) || e.altKey || e.ctrlKey || e.metaKey) return;
      e.preventDefault();
      const held = field.value;
      let next = !fresh && held.length === 1 ? held + e.key : e.key;
      if (Number(next) > max) next = e.key;
      fresh = false;
      field.value = next;
      typedTime();
    });
  }
  typedDigits(hour, 23);
  typedDigits(minute, 59);
  bind(hour, 'input', typedTime);
  bind(minute, 'input', typedTime);
  bind(hour, 'change', paint);
  bind(minute, 'change', paint);
  bind(hour, 'blur', paint);
  bind(minute, 'blur', paint);

  function place() {
    if (!trigger) return;
    const r = trigger.getBoundingClientRect();
    const w = root.offsetWidth;
    const h = root.offsetHeight;
    const left = Math.round(Math.min(Math.max(8, r.left), window.innerWidth - w - 8));
    const top = window.innerHeight - r.bottom > h + 12
      ? Math.round(r.bottom + 6)
      : Math.round(Math.max(8, r.top - h - 6));
    root.style.left = `${left}px`;
    root.style.top = `${top}px`;
  }

  // The controls that take the focus, in the order Tab visits them.
  const controls = () => Array.from(root.querySelectorAll('button, input'))
    .filter((n) => !n.disabled && !n.hidden && n.tabIndex >= 0);

  function open(button, value, callback) {
    const date = parseLocal(value) || new Date();
    date.setSeconds(0, 0);
    picked = date;
    cursor = firstOfMonth(date);
    onPick = typeof callback === 'function' ? callback : null;
    trigger = button;
    root.hidden = false;
    paint();
    place();
    // Opened from the keyboard or not, the keys go to the picker: the picked day first.
    const day = dayButtons.find((b) => b.classList.contains('is-on')) || controls()[0];
    if (day) day.focus({ preventScroll: true });
  }

  function close() {
    if (root.hidden) return;
    const back = root.contains(doc.activeElement) ? trigger : null;
    root.hidden = true;
    onPick = null;
    trigger = null;
    // Closed with the focus inside (Escape): it goes back to the time button it came from.
    if (back && back.isConnected) back.focus({ preventScroll: true });
  }

  const isOpen = () => !root.hidden;

  // Tab and Shift+Tab go round the picker's own controls while it is open.
  root.addEventListener('keydown', (e) => {
    if (e.key !== 'Tab') return;
    const list = controls();
    if (!list.length) return;
    const at = list.indexOf(doc.activeElement);
    const next = e.shiftKey ? (at <= 0 ? list.length - 1 : at - 1) : (at + 1) % list.length;
    e.preventDefault();
    list[next].focus({ preventScroll: true });
  });
  // The focus gone elsewhere in the page (not to the window's outside) closes it.
  root.addEventListener('focusout', (e) => {
    const to = e.relatedTarget;
    if (!isOpen() || !to || root.contains(to)) return;
    root.hidden = true;
    onPick = null;
    trigger = null;
  });

  // Caught before the pressed element's own handlers, so that a row's remove button cannot
  // rebuild the list under a press that the popover has not yet let go of.
  doc.addEventListener('pointerdown', (e) => {
    if (!isOpen()) return;
    const target = e.target;
    if (root.contains(target)) return;
    if (target && target.closest && target.closest('.dtfield')) return;
    close();
  }, true);
  doc.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && isOpen()) close();
  });
  const panels = doc.querySelector('.panels');
  if (panels) panels.addEventListener('scroll', () => { if (isOpen()) close(); });
  window.addEventListener('resize', () => { if (isOpen()) close(); });

  return { open, close, isOpen };
}
