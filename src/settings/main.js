// The settings window: every user setting, saved as it changes; a live view of the watcher
// and the focus session; notes, start-up, memory and version. The page stores nothing of its
// own: it reads the configuration once and writes it back whole.
import * as host from '../lib/host.js';
import { createSampleBackend } from './sample.js';
import { createPicker } from './picker.js';
import { createReminders } from './reminders.js';
import { createSaver } from './save.js';
import {
  clampNum, clockField, clockLeft, cutChars, humanLeft, limitTyping, noteTime, sizeText,
  readClock, selectOnEntry, snapToStep, typedClock,
} from './format.js';

const PILL_TIME = 1400;
const POLL_EVERY = 700;
const MEMORY_EVERY = 4000;
const VERSION_RETRY = 1500;
const VERSION_TRIES = 40;
const NAME_MAX = 24;
// The longest site address the back end stores; a longer one would be shortened on every save.
const URL_MAX = 512;
const LINKS = { site: 'https://purrwick.app/', instagram: 'https://www.instagram.com/purrwick.app/' };

const $ = (id) => document.getElementById(id);
const sample = host.hasHost ? null : createSampleBackend();
const call = (name, args) => (sample ? sample.invoke(name, args || {}) : host.invoke(name, args));
const listen = (name, fn) => { if (host.hasHost) host.listen(name, fn); };
const on = (el, type, fn) => { if (el) el.addEventListener(type, fn); };
const clone = (v) => JSON.parse(JSON.stringify(v));
const textOf = (v) => (v === undefined || v === null ? '' : String(v));

// ---- page state ---------------------------------------------------------------------------------
let cfg = null;
// What the edits not yet stored are based on: the record as loaded, with what the page has
// taken in since (the patrol switch, a re-read reminder list) and what its stored saves
// changed. Every save sends it beside the record, so that the program takes from the page
// only what the page changed and keeps what other writers changed meanwhile.
let base = null;
// A re-read of the reminders answered while a save of the page's was on its way: the answer
// may be older than that save, so it is asked again once the save is stored.
let rereadAfterSave = false;
let loading = true;
let liveSession = null;
let catVisible = true;
// The newest reminder list known to be stored: every save sends it, so a save that did not
// touch reminders never undoes a reminder that fired or was added while the page was open.
let storedReminders = [];

// ---- small DOM helpers --------------------------------------------------------------------------
function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}
const setText = (id, text) => { const n = $(id); if (n) n.textContent = text; };
const checked = (id) => { const n = $(id); return !!(n && n.checked); };
const valueOf = (id) => { const n = $(id); return n ? n.value : ''; };
function setChecked(id, v) { const n = $(id); if (n) n.checked = !!v; }
function setValue(id, v) { const n = $(id); if (n) n.value = v; }

// ---- panels -------------------------------------------------------------------------------------
const panelShown = (name) => {
  const p = document.querySelector(`.panel[data-panel="${name}"]`);
  return !!(p && p.classList.contains('is-on'));
};

function wireNav() {
  for (const button of document.querySelectorAll('.nav')) {
    button.addEventListener('click', () => {
      const name = button.dataset.panel;
      for (const b of document.querySelectorAll('.nav')) b.removeAttribute('aria-current');
      button.setAttribute('aria-current', 'true');
      for (const p of document.querySelectorAll('.panel')) {
        p.classList.toggle('is-on', p.dataset.panel === name);
      }
      // The panels share one scrolling area: each opens at its top, not where the last one
      // was left (a control there would be under the pointer unseen).
      const area = $('panels');
      if (area) area.scrollTop = 0;
      // A picker left open would float over the next panel.
      picker.close();
      if (name === 'activity') startMemory();
    });
  }
}

// ---- the sidebar cat ----------------------------------------------------------------------------
function startCat() {
  try {
    const mount = $('brandMount');
    if (!mount || !window.CatRig || !window.Cat) return;
    window.CatRig.mount(mount);
    if (window.gsap && window.MorphSVGPlugin) window.gsap.registerPlugin(window.MorphSVGPlugin);
    window.Cat.init({ state: 'sit', roam: false });
  } catch (_) {
    // Decoration only: the page works without it.
  }
}

// ---- the "saved" pill and the state line --------------------------------------------------------
let pillTimer = null;
function showSaved() {
  const pill = $('savedPill');
  if (!pill) return;
  pill.textContent = 'saved';
  pill.classList.remove('is-bad');
  pill.hidden = false;
  clearTimeout(pillTimer);
  pillTimer = setTimeout(() => { pill.hidden = true; }, PILL_TIME);
}
function showNotSaved() {
  const pill = $('savedPill');
  if (!pill) return;
  clearTimeout(pillTimer);
  pillTimer = null;
  pill.textContent = 'not saved';
  pill.classList.add('is-bad');
  pill.hidden = false;
}

function paintBrand() {
  let text;
  if (liveSession) text = 'focusing — ' + clockLeft(liveSession.remaining);
  else if (cfg && cfg.enabled === false) text = 'paused';
  else if (cfg && cfg.mode === 'close') text = 'on patrol';
  else if (cfg) text = 'watching only';
  else text = 'on patrol';
  setText('brandState', text);
}

// ---- painting and collecting the form -----------------------------------------------------------
const SLIDERS = [
  { id: 'catScale', out: 'catScaleOut', key: 'scale', lo: 0.7, hi: 2.2 },
  { id: 'catSpeed', out: 'catSpeedOut', key: 'speed', lo: 0.5, hi: 2 },
];
function paintSliderOut(s) {
  const n = $(s.id);
  if (n) setText(s.out, Number(n.value).toFixed(2));
}

function paintForm() {
  loading = true;
  const c = cfg;
  const cat = c.cat || {};
  const session = c.session || {};
  const water = c.water || {};
  const bedtime = c.bedtime || {};
  const usage = c.usage || {};
  setChecked('enabled', c.enabled);
  setChecked('modeClose', c.mode === 'close');
  setChecked('modeNag', c.mode !== 'close');
  setValue('countdown', textOf(c.countdownSeconds));
  setValue('snoozeMinutes', textOf(c.snoozeMinutes));
  setValue('sessionMinutes', textOf(session.minutes === undefined ? 25 : session.minutes));
  setChecked('sessionChime', session.chime !== false);
  setChecked('waterEnabled', water.enabled === true);
  setValue('waterEvery', textOf(water.everyMinutes === undefined ? 60 : water.everyMinutes));
  setChecked('bedtimeEnabled', bedtime.enabled !== false);
  // A stored time with blanks around it is still that time: the field shows it without them.
  setValue('bedtimeFrom', textOf(bedtime.from).trim() === '' ? '23:00' : clockField(bedtime.from));
  setValue('bedtimeTo', textOf(bedtime.to).trim() === '' ? '05:00' : clockField(bedtime.to));
  setValue('greetName', textOf(cat.greetingName));
  const coat = cat.coat === undefined ? 'cream' : textOf(cat.coat);
  setChecked('coatCream', coat === 'cream');
  setChecked('coatWhite', coat === 'white');
  setChecked('coatBlack', coat === 'black');
  for (const s of SLIDERS) {
    setValue(s.id, String(snapToStep(cat[s.key], s.lo, s.hi, 0.05, 1)));
    paintSliderOut(s);
  }
  setChecked('catWander', cat.wander !== false);
  setChecked('catTypeAlong', cat.typeAlong === true);
  setChecked('catFollow', cat.follow === true);
  setChecked('catSleepy', cat.sleepy !== false);
  setChecked('usageEnabled', usage.enabled !== false);
  renderSites();
  reminders.render(storedReminders);
  document.documentElement.setAttribute('data-coat', coat);
  paintBrand();
  loading = false;
}

const BEDTIME = {
  bedtimeFrom: { key: 'from', fallback: '23:00' },
  bedtimeTo: { key: 'to', fallback: '05:00' },
};

/**
 * What a bedtime field saves: the time typed, its fallback when it was cleared, and while it
 * holds a time still being typed, the time last saved (or loaded): a half-typed time is
 * never saved, so bedtime never moves to it.
 */
function bedtimeText(id) {
  const v = valueOf(id);
  if (v.trim() === '') return BEDTIME[id].fallback;
  const read = document.activeElement === $(id) ? typedClock(v) : readClock(v);
  return read || savedBedtime(id);
}

function savedBedtime(id) {
  const { key, fallback } = BEDTIME[id];
  return clockField(cfg && cfg.bedtime && cfg.bedtime[key]) || fallback;
}

// A bedtime field left with a text that reads as no time keeps the text, marked, with a word
// on what is expected; bedtime stays at the time saved before.
const bedtimeFaults = {};
function markBedtime(id, fault) {
  bedtimeFaults[id] = fault;
  const field = $(id);
  if (field) field.classList.toggle('is-bad', !!fault);
  const line = $('bedtimeErr');
  if (!line) return;
  const first = Object.keys(BEDTIME).map((k) => bedtimeFaults[k]).find((f) => f);
  line.textContent = first || '';
  line.hidden = !first;
}

function leaveBedtime(id) {
  const field = $(id);
  const v = valueOf(id).trim();
  const read = v === '' ? BEDTIME[id].fallback : readClock(v);
  if (!read) {
    markBedtime(id, `“${v}” is not a time: type one from 00:00 to 23:59, like 23:00, 2300 or 11pm.`);
    return;
  }
  markBedtime(id, '');
  if (field.value !== read) field.value = read;
  if (read !== savedBedtime(id)) scheduleSave();
}

function collectForm() {
  if (!cfg) return;
  cfg.enabled = checked('enabled');
  cfg.mode = checked('modeClose') ? 'close' : 'nag';
  cfg.countdownSeconds = clampNum(valueOf('countdown'), 0, 30, 3);
  cfg.snoozeMinutes = clampNum(valueOf('snoozeMinutes'), 1, 240, 5);
  cfg.sites = readSites().filter((s) => s.url !== '');
  let coat = 'cream';
  if (checked('coatBlack')) coat = 'black';
  else if (checked('coatWhite')) coat = 'white';
  cfg.cat = {
    scale: Number(valueOf('catScale')),
    speed: Number(valueOf('catSpeed')),
    wander: checked('catWander'),
    sleepy: checked('catSleepy'),
    typeAlong: checked('catTypeAlong'),
    follow: checked('catFollow'),
    greetingName: cutChars(valueOf('greetName').trim(), NAME_MAX),
    coat,
  };
  cfg.session = { minutes: clampNum(valueOf('sessionMinutes'), 1, 600, 25), chime: checked('sessionChime') };
  cfg.usage = { ...(cfg.usage || {}), enabled: checked('usageEnabled') };
  cfg.water = { enabled: checked('waterEnabled'), everyMinutes: clampNum(valueOf('waterEvery'), 1, 1440, 60) };
  cfg.bedtime = {
    enabled: checked('bedtimeEnabled'),
    from: bedtimeText('bedtimeFrom'),
    to: bedtimeText('bedtimeTo'),
  };
}

// ---- saving -------------------------------------------------------------------------------------
const saver = createSaver({
  ready: () => cfg !== null,
  record: () => {
    collectForm();
    cfg.reminders = clone(storedReminders);
    return { cfg: clone(cfg), base: clone(base) };
  },
  store: (record) => call('save_config', record),
  stored: (record) => {
    advanceBase(record);
    showSaved();
    paintBrand();
    if (rereadAfterSave && !saver.pending()) onReminderFired();
  },
  failed: showNotSaved,
});
// A stored save's changes are what the page now knows of those fields; the fields it did not
// change keep what was taken in while the save was on its way.
function advanceBase(record) {
  if (!record || !record.cfg || !record.base) return;
  for (const key of Object.keys(record.cfg)) {
    if (JSON.stringify(record.cfg[key]) !== JSON.stringify(record.base[key])) {
      base[key] = clone(record.cfg[key]);
    }
  }
}

// While the form is painted from the stored record nothing on it is an edit.
function scheduleSave() {
  if (!loading) saver.schedule();
}

// ---- watched sites ------------------------------------------------------------------------------
function readSites() {
  const rows = document.querySelectorAll('#siteRows .site');
  return Array.from(rows, (row) => ({
    url: cutChars(row.querySelector('.site-url').value.trim(), URL_MAX),
    minutes: clampNum(row.querySelector('.site-min').value, 0, 600, 20),
    enabled: row.querySelector('.site-on').checked,
  }));
}

function renderSites() {
  const box = $('siteRows');
  if (!box) return;
  box.textContent = '';
  const sites = Array.isArray(cfg.sites) ? cfg.sites : [];
  sites.forEach((s, index) => {
    const row = el('div', 'site sitegrid');
    const on = el('input', 'site-on');
    on.type = 'checkbox';
    on.title = 'Watch this one';
    on.checked = s.enabled !== false;
    const url = el('input', 'site-url');
    url.type = 'text';
    url.spellcheck = false;
    url.placeholder = 'youtube.com/shorts';
    url.value = textOf(s.url);
    const minWrap = el('span', 'site-budget');
    const min = el('input', 'site-min');
    min.type = 'number';
    min.min = '0';
    min.max = '600';
    min.step = '1';
    min.title = 'Minutes on this site before the cat acts. 0 closes it on sight.';
    min.value = textOf(s.minutes === undefined ? 20 : s.minutes);
    minWrap.append(min, el('span', 'unit', 'min'));
    const remove = el('button', 'iconbtn', '×');
    remove.type = 'button';
    remove.title = 'Remove';
    remove.addEventListener('click', () => {
      cfg.sites = readSites();
      cfg.sites.splice(index, 1);
      renderSites();
      scheduleSave();
    });
    on.addEventListener('change', scheduleSave);
    url.addEventListener('input', scheduleSave);
    min.addEventListener('input', scheduleSave);
    showSavedOnLeave(url, () => cutChars(url.value.trim(), URL_MAX));
    showSavedOnLeave(min, () => clampNum(min.value, 0, 600, 20));
    row.append(on, url, minWrap, remove);
    box.appendChild(row);
  });
}

function addSite() {
  if (!cfg) return;
  cfg.sites = readSites();
  cfg.sites.push({ url: '', minutes: 20, enabled: true });
  renderSites();
  const rows = document.querySelectorAll('#siteRows .site-url');
  if (rows.length) rows[rows.length - 1].focus();
}

// ---- controls -----------------------------------------------------------------------------------
// Number fields: what each saves, shown again when the field is left, so that a value pulled
// into range never stays on screen as typed.
const NUMBERS = [
  { id: 'countdown', lo: 0, hi: 30, fallback: 3 },
  { id: 'snoozeMinutes', lo: 1, hi: 240, fallback: 5 },
  { id: 'sessionMinutes', lo: 1, hi: 600, fallback: 25 },
  { id: 'waterEvery', lo: 1, hi: 1440, fallback: 60 },
];

/** When `field` loses the focus it shows `saved()`, the value a save writes for it. */
function showSavedOnLeave(field, saved) {
  on(field, 'blur', () => {
    const v = String(saved());
    if (field.value !== v) field.value = v;
  });
}

function wireControls() {
  limitTyping($('greetName'), NAME_MAX);
  showSavedOnLeave($('greetName'), () => cutChars(valueOf('greetName').trim(), NAME_MAX));
  for (const n of NUMBERS) {
    showSavedOnLeave($(n.id), () => clampNum(valueOf(n.id), n.lo, n.hi, n.fallback));
  }
  for (const id of Object.keys(BEDTIME)) {
    // A time is saved once it can be on its way to no other; what is left in the field is
    // read whole ("930", "9"), a cleared field saves its fallback.
    selectOnEntry($(id));
    on($(id), 'input', () => {
      const v = valueOf(id);
      if (bedtimeFaults[id] && (v.trim() === '' || readClock(v))) markBedtime(id, '');
      if (typedClock(v)) scheduleSave();
    });
    on($(id), 'blur', () => leaveBedtime(id));
  }
  for (const id of ['enabled', 'modeClose', 'modeNag', 'sessionChime', 'waterEnabled',
    'bedtimeEnabled', 'coatCream', 'coatWhite', 'coatBlack', 'catWander', 'catTypeAlong',
    'catFollow', 'catSleepy', 'usageEnabled']) {
    on($(id), 'change', scheduleSave);
  }
  for (const id of ['countdown', 'snoozeMinutes', 'sessionMinutes', 'waterEvery', 'greetName']) {
    on($(id), 'input', scheduleSave);
  }
  for (const s of SLIDERS) {
    on($(s.id), 'input', () => { paintSliderOut(s); scheduleSave(); });
  }
  // The sidebar cat wears the coat picked, at once.
  for (const [id, coat] of [['coatCream', 'cream'], ['coatWhite', 'white'], ['coatBlack', 'black']]) {
    on($(id), 'change', () => { if (checked(id)) document.documentElement.setAttribute('data-coat', coat); });
  }
  on($('addSite'), 'click', addSite);
  on($('sessionStart'), 'click', () => {
    call('start_session', { minutes: clampNum(valueOf('sessionMinutes'), 1, 600, 25) }).catch(() => {});
  });
  on($('sessionStop'), 'click', () => { call('stop_session').catch(() => {}); });
  on($('previewBust'), 'click', () => { call('preview_bust').catch(() => {}); });
  on($('toggleCat'), 'click', () => {
    paintCatVisible(!catVisible);
    catCall++;
    catOut++;
    call('set_cat_visible', { visible: catVisible }).catch(() => {}).then(() => { catOut--; catCall++; });
  });
  // The tray and the chat hide and show the cat too: the label follows what is on screen.
  listen('pet-visible', (v) => { if (typeof v === 'boolean') paintCatVisible(v); });
}

function paintCatVisible(visible) {
  catVisible = visible;
  setText('toggleCat', catVisible ? 'Hide the cat' : 'Show the cat');
}

// ---- the live status ----------------------------------------------------------------------------
let pollOut = false;
// The cat button's own calls: a status asked before one of them settled may predate it.
let catCall = 0;
let catOut = 0;

function hasTarget() {
  return Array.isArray(cfg.sites) &&
    cfg.sites.some((s) => s && s.enabled !== false && textOf(s.url).trim() !== '');
}

function pollStatus() {
  // A poll still out means the program is busy: another would only queue behind it.
  if (pollOut) return;
  pollOut = true;
  const epoch = saver.epoch();
  const cat = catCall;
  call('status').then((st) => {
    pollOut = false;
    if (!st || typeof st !== 'object') return;
    if (typeof st.catVisible === 'boolean' && cat === catCall && catOut === 0) {
      paintCatVisible(st.catVisible);
    }
    paintStatus(st, epoch === saver.epoch() && !saver.pending());
  }, () => { pollOut = false; });
}

// Patrol switched elsewhere (the tray) while the page has no save of its own to make: the
// switch follows, so the page's next save keeps that choice.
function followPatrol(enabled, quiet) {
  if (quiet && typeof enabled === 'boolean' && enabled !== cfg.enabled) {
    cfg.enabled = enabled;
    base.enabled = enabled;
    setChecked('enabled', enabled);
  }
}

function paintStatus(st, quiet) {
  followPatrol(st.enabled, quiet);
  const target = hasTarget();
  const matched = st.matched !== null && st.matched !== undefined;
  let state;
  if (!target) state = 'nothing — no sites set';
  else if (st.snoozing) state = 'snoozing, ' + humanLeft(st.snoozeSecondsLeft) + ' left';
  else if (st.enabled === false) state = 'off patrol';
  else if (matched) state = 'yes, you are on ' + textOf(st.matched);
  else state = 'not right now';
  setText('focusState', state);
  setText('focusLeft', matched ? humanLeft(st.remaining) : target ? 'paused' : '—');
  const fg = st.foreground;
  let seen = '—';
  if (fg && typeof fg === 'object') {
    seen = textOf(fg.url) !== '' ? textOf(fg.url)
      : (textOf(fg.title) || '(untitled)') + '  — no address bar';
  }
  setText('focusSeen', seen);
  const notesBox = $('focusNotes');
  if (notesBox) {
    notesBox.textContent = '';
    // One box per notice: the same repair made on every save is still one thing to know.
    for (const n of new Set((Array.isArray(st.notes) ? st.notes : []).map(textOf))) {
      notesBox.appendChild(el('div', 'warnbox', n));
    }
  }
  liveSession = st.session && typeof st.session === 'object' ? st.session : null;
  setText('sessionState', liveSession ? 'running' : 'not running');
  setText('sessionLeft', liveSession ? clockLeft(liveSession.remaining) : '—');
  const stop = $('sessionStop');
  if (stop) stop.disabled = !liveSession;
  paintBrand();
}

// ---- notes --------------------------------------------------------------------------------------
/**
 * Says above the notes why the last deletion failed (the note stays), or takes it away ('').
 * A re-read of the list leaves it: the failure itself sends one.
 */
function showNoteFailure(text) {
  const box = $('noteRows');
  if (!box) return;
  let warn = $('noteFailure');
  if (!text) {
    if (warn) warn.remove();
    return;
  }
  if (!warn) {
    warn = el('div', 'warnbox');
    warn.id = 'noteFailure';
    warn.setAttribute('role', 'alert');
    box.before(warn);
  }
  warn.textContent = text;
}

function renderNotes(list) {
  const box = $('noteRows');
  if (!box) return;
  box.textContent = '';
  const notes = Array.isArray(list) ? list.slice().reverse() : [];
  for (const n of notes) {
    if (!n || typeof n !== 'object') continue;
    const text = textOf(n.text);
    const row = el('div', 'jot');
    const body = el('div', 'jot-text', text);
    const foot = el('div', 'jot-foot');
    foot.appendChild(el('span', 'jot-time', noteTime(n.at)));
    const long = Array.from(text).length > 180 || (text.match(/\n/g) || []).length >= 2;
    if (long) {
      body.classList.add('is-clamped');
      row.classList.add('can-expand');
      // A button of its own, so that it works from the keyboard and selecting the note's text
      // does not fold it.
      const more = el('button', 'jot-more', 'Show more');
      more.type = 'button';
      more.setAttribute('aria-expanded', 'false');
      foot.appendChild(more);
      more.addEventListener('click', () => {
        const folded = body.classList.toggle('is-clamped');
        more.textContent = folded ? 'Show more' : 'Show less';
        more.setAttribute('aria-expanded', folded ? 'false' : 'true');
      });
    }
    const del = el('button', 'iconbtn', '×');
    del.type = 'button';
    del.title = 'Delete this note';
    del.setAttribute('aria-label', 'Delete this note');
    del.addEventListener('click', () => {
      call('delete_note', { at: n.at, text: n.text }).then((list) => {
        showNoteFailure('');
        renderNotes(list);
      }, (e) => showNoteFailure('Could not delete the note: ' + host.errorText(e)));
    });
    foot.appendChild(del);
    row.append(body, foot);
    box.appendChild(row);
  }
  const empty = $('notesEmpty');
  if (empty) empty.hidden = box.childElementCount > 0;
}

function loadNotes() {
  call('list_notes').then(renderNotes, () => {});
}

// ---- activity (memory) --------------------------------------------------------------------------
let memoryTimer = null;

function startMemory() {
  refreshMemory();
  if (memoryTimer !== null) return;
  memoryTimer = setInterval(() => {
    if (!panelShown('activity')) {
      clearInterval(memoryTimer);
      memoryTimer = null;
      return;
    }
    refreshMemory();
  }, MEMORY_EVERY);
}

function refreshMemory() {
  if (!panelShown('activity')) return;
  call('memory_by_app').then((m) => {
    if (!m || typeof m !== 'object' || !panelShown('activity')) return;
    const total = Number(m.totalBytes) || 0;
    const used = Math.max(0, total - (Number(m.availableBytes) || 0));
    const frac = total > 0 ? used / total : 0;
    const pct = Math.round(frac * 100);
    setText('memUsedText', sizeText(used) + ' in use');
    setText('memFracText', 'of ' + sizeText(total) + ' · ' + pct + '%');
    const bar = $('memBarFill');
    if (bar) {
      bar.style.width = pct + '%';
      bar.classList.toggle('is-high', frac > 0.9);
    }
    const box = $('memList');
    if (!box) return;
    box.textContent = '';
    const apps = Array.isArray(m.apps) ? m.apps : [];
    const top = Math.max(1, apps.length ? Number(apps[0].bytes) || 0 : 0);
    for (const a of apps) {
      const row = el('div', 'memrow');
      const name = el('span', 'memname', textOf(a.name));
      if (Number(a.processes) > 1) name.appendChild(el('small', '', a.processes + ' processes'));
      const bar2 = el('i', 'memapp');
      bar2.style.width = Math.min(100, Math.round((100 * (Number(a.bytes) || 0)) / top)) + '%';
      row.append(name, el('span', 'memsize', sizeText(a.bytes)), bar2);
      box.appendChild(row);
    }
    if (Number(m.otherBytes) > 0) {
      const row = el('div', 'memrow other');
      const name = el('span', 'memname', 'Everything else');
      name.appendChild(el('small', '', textOf(m.otherProcesses) + ' processes'));
      row.append(name, el('span', 'memsize', sizeText(m.otherBytes)));
      box.appendChild(row);
    }
  }, () => {});
}

// ---- about --------------------------------------------------------------------------------------
let versionTries = 0;
function askLatest() {
  call('latest_version').then((v) => {
    if (v && typeof v === 'object' && v.newer === true && textOf(v.version) !== '') {
      const line = $('updLatest');
      if (line) {
        line.textContent = 'v' + textOf(v.version) + ' is available — visit the website to update';
        line.hidden = false;
      }
      const nav = document.querySelector('.nav[data-panel="about"]');
      if (nav) nav.classList.add('has-update');
      return;
    }
    retryLatest();
  }, retryLatest);
}
function retryLatest() {
  versionTries++;
  if (versionTries < VERSION_TRIES) setTimeout(askLatest, VERSION_RETRY);
}

function wireAbout() {
  askLatest();
  call('app_version').then((v) => setText('updCurrent', 'v' + textOf(v)),
    () => setText('updCurrent', '—'));
  const link = (which) => () => {
    if (sample) {
      window.open(LINKS[which], '_blank', 'noopener');
      return;
    }
    call('open_link', { which }).catch(() => {});
  };
  on($('openSite'), 'click', link('site'));
  on($('openInstagram'), 'click', link('instagram'));
  on($('quitApp'), 'click', () => {
    // An edit of the last moments goes out before the program ends.
    saver.flush().then(() => call('quit_app')).catch(() => {});
  });
}

// ---- start-up -----------------------------------------------------------------------------------
function paintAutostart(state) {
  const isOn = state === true;
  setChecked('autostart', isOn);
  const nav = document.querySelector('.nav[data-panel="startup"]');
  if (nav) nav.classList.toggle('needs-setup', !isOn);
  const card = $('autostartCard');
  if (card) card.classList.toggle('nudge', !isOn);
}

function wireAutostart() {
  call('autostart_get').then(paintAutostart, () => {});
  on($('autostart'), 'change', () => {
    const want = checked('autostart');
    call('autostart_set', { on: want }).then((state) => {
      paintAutostart(state);
      showSaved();
    }, () => setChecked('autostart', !want));
  });
}

// ---- reminders ----------------------------------------------------------------------------------
const picker = createPicker(document);
const reminders = createReminders({
  doc: document,
  picker,
  getStored: () => clone(storedReminders),
  save: (list) => {
    const before = storedReminders;
    const mine = clone(list);
    storedReminders = mine;
    return saver.now().then((ok) => {
      // Not stored: the rows stay unapplied, and later saves send what is stored.
      if (!ok && storedReminders === mine) storedReminders = before;
      return ok;
    });
  },
});

function onReminderFired() {
  const epoch = saver.epoch();
  call('get_config').then((c) => {
    if (!cfg || !c) return;
    if (epoch !== saver.epoch() || saver.pending()) {
      rereadAfterSave = true;
      return;
    }
    rereadAfterSave = false;
    storedReminders = Array.isArray(c.reminders) ? c.reminders : [];
    base.reminders = clone(storedReminders);
    // A patrol switch changed elsewhere since the last poll follows too.
    followPatrol(c.enabled, true);
    if (cfg && !reminders.isDirty() && !reminders.focusInside()) reminders.render(storedReminders);
  }, () => {});
}

// ---- the page ending ----------------------------------------------------------------------------
on(document, 'visibilitychange', () => { if (document.visibilityState === 'hidden') saver.flush(); });
on(window, 'pagehide', () => { saver.flush(); });
on(window, 'beforeunload', () => { saver.flush(); });
// The program is ending (a Quit from the tray or the chat, the session's end): the save held
// back goes out first, then the program is told it may go on.
listen('quitting', () => { saver.flush().then(() => call('quit_app')).catch(() => {}); });

// ---- loading ------------------------------------------------------------------------------------
function failLoad(e) {
  const panels = $('panels');
  if (!panels) return;
  panels.textContent = '';
  panels.appendChild(el('div', 'warnbox', 'Could not reach the app backend: ' + host.errorText(e)));
}

wireNav();
if (panelShown('activity')) startMemory();
startCat();
loadNotes();
listen('notes-changed', loadNotes);
wireControls();
listen('reminder-fired', onReminderFired);
wireAbout();
function onConfig(c) {
  if (!c || typeof c !== 'object' || Array.isArray(c)) {
    failLoad('the configuration is not a record');
    return;
  }
  cfg = c;
  base = clone(c);
  storedReminders = Array.isArray(c.reminders) ? clone(c.reminders) : [];
  paintForm();
  pollStatus();
  setInterval(pollStatus, POLL_EVERY);
  wireAutostart();
}
call('get_config').then((c) => host.spawn(onConfig, c), failLoad);
