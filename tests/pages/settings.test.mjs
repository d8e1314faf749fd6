// The settings page on the stand-in host: loading, the autosave and its clamps, failed saves,
// the live status, notes, start-up, versions, outside text and the sample back end.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePages, rejects } from './harness.mjs';
import { CONFIG, STATUS, clone, config, openSettings, saves, text, type } from './fixtures/settings.mjs';

const pages = usePages();

test('loading: notes and versions first, then the form, the status poll and start-up', async (t) => {
  const p = await openSettings(pages, t, { answers: { app_version: '3.0.0' } });
  const names = (await p.calls()).map((c) => c.name);
  const at = (n) => names.indexOf(n);
  for (const early of ['list_notes', 'latest_version', 'app_version']) {
    assert.ok(at(early) >= 0 && at(early) < at('get_config'), `${early} before get_config: ${names}`);
  }
  assert.ok(at('status') > at('get_config') && at('autostart_get') > at('status'), String(names));
  assert.deepEqual(await p.listeners(),
    { 'notes-changed': 1, 'reminder-fired': 1, 'pet-visible': 1, quitting: 1 });
  assert.equal(await text(p, 'updCurrent'), 'v3.0.0');
  assert.equal(await p.eval(() => document.querySelector('.panel.is-on').dataset.panel), 'patrol');
  assert.equal(await p.eval(() => document.documentElement.dataset.coat), 'cream');
  // The sidebar cat is mounted and posed.
  assert.ok(await p.eval(() => document.querySelector('#brandMount #cat #head').getAttribute('d').length > 10));

  await p.run(2100);
  assert.equal((await p.calls('status')).length, 4, 'one poll at once, then every 700 ms');
  assert.equal((await saves(p)).length, 0, 'loading saves nothing');
});

test('one save 350 ms after the last key, every other field as loaded', async (t) => {
  const p = await openSettings(pages, t);
  await type(p, '#countdown', '1');
  await p.run(300);
  await type(p, '#countdown', '12');
  await p.run(349);
  assert.equal((await saves(p)).length, 0);
  await p.run(1);
  const sent = await saves(p);
  assert.equal(sent.length, 1);
  assert.deepEqual(sent[0], config({ countdownSeconds: 12 }));
  assert.equal(await p.eval(() => document.getElementById('savedPill').hidden), false);
  await p.run(5000);
  assert.equal((await saves(p)).length, 1, 'nothing else is saved');
});

test('what each field writes, and stored values pulled into the page ranges', async (t) => {
  const p = await openSettings(pages, t, {
    config: config({
      mode: 'watch', countdownSeconds: 100,
      cat: { ...CONFIG.cat, scale: 3, speed: 1.03, coat: 'tabby' },
    }),
  });
  assert.equal(await p.eval(() => ['coatCream', 'coatWhite', 'coatBlack']
    .some((id) => document.getElementById(id).checked)), false, 'an unknown coat checks none');
  assert.equal(await p.eval(() => document.getElementById('modeNag').checked), true);
  const last = async () => (await saves(p)).at(-1);
  const cases = [
    // [selector, typed, read from the saved record, expected]
    ['#countdown', '', (c) => c.countdownSeconds, 3],
    ['#countdown', '0', (c) => c.countdownSeconds, 0],
    ['#countdown', '7.6', (c) => c.countdownSeconds, 8],
    ['#countdown', '45', (c) => c.countdownSeconds, 30],
    ['#snoozeMinutes', '999', (c) => c.snoozeMinutes, 240],
    ['#sessionMinutes', '', (c) => c.session, { minutes: 25, chime: true }],
    ['#waterEvery', '0', (c) => c.water.everyMinutes, 1],
    ['.site-min', '', (c) => c.sites[0].minutes, 20],
    ['.site-min', '900', (c) => c.sites[0].minutes, 600],
    ['#greetName', '  Mia  ', (c) => c.cat.greetingName, 'Mia'],
    ['#greetName', '😺'.repeat(30), (c) => c.cat.greetingName, '😺'.repeat(24)],
    ['#greetName', '', (c) => c.cat.greetingName, ''],
  ];
  for (const [selector, typed, read, want] of cases) {
    await type(p, selector, typed);
    await p.run(400);
    assert.deepEqual(read(await last()), want, `${selector} = ${JSON.stringify(typed)}`);
  }
  const c = await last();
  assert.equal(c.mode, 'nag');
  assert.equal(c.cat.coat, 'cream');
  assert.equal(c.cat.scale, 2.2, 'a size above the slider shows and saves at its end');
  assert.equal(c.cat.speed, 1.05, 'between steps: the nearest step');
  assert.equal(await text(p, 'catScaleOut'), '2.20');
  assert.deepEqual(c.usage, CONFIG.usage);
  assert.deepEqual([c.notes, c.weatherPlace, c.pollMs, c.urlPollMs],
    [CONFIG.notes, CONFIG.weatherPlace, 1000, 1500]);
});

test('sites: a blank row saves nothing until it has an address; × removes its own row', async (t) => {
  const p = await openSettings(pages, t);
  await p.page.click('.nav[data-panel="focus"]');
  await p.page.click('#addSite');
  await p.run(1000);
  assert.equal((await saves(p)).length, 0, 'an empty new row is not a change');
  assert.equal(await p.eval(() => document.activeElement === document.querySelectorAll('.site-url')[2]), true);
  // A second blank row above a real one: × on the last row must still remove the last row.
  await p.page.click('#addSite');
  await type(p, '.site:nth-child(4) .site-url', ' reddit.com ');
  await p.run(400);
  assert.deepEqual((await saves(p)).at(-1).sites.map((s) => s.url),
    ['youtube.com/shorts', 'news.example', 'reddit.com']);
  assert.equal(await p.eval(() => document.querySelectorAll('.site').length), 4, 'the blank row stays on screen');
  await p.page.click('.site:nth-child(1) .iconbtn');
  await p.run(400);
  assert.deepEqual((await saves(p)).at(-1).sites,
    [{ url: 'news.example', minutes: 5, enabled: false }, { url: 'reddit.com', minutes: 20, enabled: true }]);
  assert.deepEqual(await p.eval(() => Array.from(document.querySelectorAll('.site-url'), (n) => n.value)),
    ['news.example', '', 'reddit.com']);
});

test('a failed save shows, is sent again after a pause, and the next edit sends the newest record', async (t) => {
  const p = await openSettings(pages, t, {
    answers: { save_config: (args, n) => (n <= 2 ? { __harnessReject: 'disk full' } : null) },
  });
  await type(p, '#countdown', '9');
  await p.run(400);
  assert.equal(await text(p, 'savedPill'), 'not saved');
  assert.equal(await p.eval(() => document.getElementById('savedPill').hidden), false);
  await p.run(2000);
  let sent = await saves(p);
  assert.equal(sent.length, 2, 'sent again after the back-off');
  assert.deepEqual(sent[1], sent[0]);
  // The second try failed too; an edit before the next back-off sends at once with it.
  await type(p, '#snoozeMinutes', '7');
  await p.run(400);
  sent = await saves(p);
  assert.equal(sent.length, 3);
  assert.deepEqual(sent[2], config({ countdownSeconds: 9, snoozeMinutes: 7 }));
  assert.equal(await text(p, 'savedPill'), 'saved');
  await p.run(60000);
  assert.equal((await saves(p)).length, 3, 'no retry after a success');
});

test('a save in flight: the newer record follows it, never the other way round', async (t) => {
  const p = await openSettings(pages, t, {
    answers: { save_config: () => new Promise((r) => setTimeout(() => r(null), 1000)) },
  });
  await type(p, '#countdown', '4');
  await p.run(400);
  await type(p, '#countdown', '5');
  await p.run(400);
  assert.equal((await saves(p)).length, 1, 'the second waits for the first');
  await p.run(700);
  const sent = await saves(p);
  assert.deepEqual(sent.map((c) => c.countdownSeconds), [4, 5]);
});

test('an edit then Quit: the edit is saved before the program is asked to quit', async (t) => {
  const p = await openSettings(pages, t);
  await type(p, '#countdown', '6');
  await p.page.click('.nav[data-panel="about"]');
  await p.page.click('#quitApp');
  await p.run(0);
  const names = (await p.calls()).map((c) => c.name).filter((n) => n === 'save_config' || n === 'quit_app');
  assert.deepEqual(names, ['save_config', 'quit_app']);
  assert.equal((await saves(p))[0].countdownSeconds, 6);
});

test('the program quitting from elsewhere: the edit waiting for its pause is saved, then the program may go', async (t) => {
  const p = await openSettings(pages, t);
  const told = async () => (await p.calls()).map((c) => c.name)
    .filter((n) => n === 'save_config' || n === 'quit_app');
  await type(p, '#countdown', '7');
  await p.run(100);
  await p.emit('quitting', null);
  await p.run(0);
  assert.deepEqual(await told(), ['save_config', 'quit_app']);
  assert.equal((await saves(p))[0].countdownSeconds, 7);
  // Nothing waiting: the answer at once, no save.
  await p.emit('quitting', null);
  await p.run(0);
  assert.deepEqual(await told(), ['save_config', 'quit_app', 'quit_app']);
  await p.run(1000);
  assert.equal((await saves(p)).length, 1);
});

test('a page hidden with an edit pending saves it at once', async (t) => {
  const p = await openSettings(pages, t);
  await type(p, '#countdown', '2');
  await p.eval(() => window.dispatchEvent(new PageTransitionEvent('pagehide')));
  assert.equal((await saves(p)).length, 1);
  await p.run(1000);
  assert.equal((await saves(p)).length, 1, 'and not a second time');
});

test('the live lines', async (t) => {
  const p = await openSettings(pages, t);
  const lines = () => p.eval(() => ['focusState', 'focusLeft', 'focusSeen', 'sessionState', 'sessionLeft', 'brandState']
    .map((id) => document.getElementById(id).textContent));
  const cases = [
    [{ matched: 'youtube.com/shorts', remaining: 485.4, foreground: { hwnd: 1, pid: 2, proc: 'chromium', title: 'Shorts', url: 'youtube.com/shorts/x1' } },
      ['yes, you are on youtube.com/shorts', '8 min 05 s', 'youtube.com/shorts/x1', 'not running', '—', 'on patrol']],
    [{ snoozing: true, snoozeSecondsLeft: 42, foreground: { hwnd: 1, pid: 2, proc: 'xterm', title: 'Terminal', url: '' } },
      ['snoozing, 42 s left', 'paused', 'Terminal  — no address bar', 'not running', '—', 'on patrol']],
    [{ foreground: { hwnd: 1, pid: 2, proc: 'x', title: '', url: '' } },
      ['not right now', 'paused', '(untitled)  — no address bar', 'not running', '—', 'on patrol']],
    [{ session: { running: true, remaining: 1499, total: 1500 } },
      ['not right now', 'paused', '—', 'running', '24:59', 'focusing — 24:59']],
    [{ enabled: false, session: { running: true, remaining: 7, total: 60 } },
      ['off patrol', 'paused', '—', 'running', '0:07', 'focusing — 0:07']],
    [{ enabled: false }, ['off patrol', 'paused', '—', 'not running', '—', 'paused']],
  ];
  for (const [reply, want] of cases) {
    await p.answer('status', { ...clone(STATUS), ...reply });
    await p.run(700);
    assert.deepEqual(await lines(), want, JSON.stringify(reply));
  }
  assert.equal(await p.eval(() => document.getElementById('sessionStop').disabled), true);
  // A failed poll or a null reply keeps the lines.
  await p.answer('status', null);
  await p.run(700);
  await p.answer('status', rejects('busy'));
  await p.run(700);
  assert.equal((await lines())[0], 'off patrol');
});

test('no enabled site with an address: "nothing — no sites set" even while snoozing', async (t) => {
  const p = await openSettings(pages, t, {
    config: config({ sites: [{ url: ' ', minutes: 5, enabled: true }, { url: 'a.example', minutes: 5, enabled: false }] }),
    answers: { status: { ...clone(STATUS), snoozing: true, snoozeSecondsLeft: 90 } },
  });
  assert.equal(await text(p, 'focusState'), 'nothing — no sites set');
  assert.equal(await text(p, 'focusLeft'), '—');
});

test('a status poll still out holds back the next one', async (t) => {
  const p = await openSettings(pages, t, {
    answers: { status: (args, n) => (n === 1 ? new Promise((r) => setTimeout(() => r(null), 3000)) : null) },
  });
  await p.run(2900);
  assert.equal((await p.calls('status')).length, 1);
  await p.run(800);
  assert.equal((await p.calls('status')).length, 2);
});

test('the tray\'s patrol switch is kept by the page\'s next save; the page\'s own pending switch wins', async (t) => {
  const p = await openSettings(pages, t);
  await p.answer('status', { ...clone(STATUS), enabled: false });
  await p.run(700);
  assert.equal(await p.eval(() => document.getElementById('enabled').checked), false);
  assert.equal(await text(p, 'brandState'), 'paused');
  await type(p, '#countdown', '8');
  await p.run(400);
  assert.equal((await saves(p)).at(-1).enabled, false, 'the tray\'s choice stays');

  // The page's own flip, with the status still saying off until the save lands.
  await p.page.click('#enabled');
  await p.run(100);
  assert.equal(await p.eval(() => document.getElementById('enabled').checked), true,
    'a poll while the save waits leaves the switch alone');
  await p.run(300);
  assert.equal((await saves(p)).at(-1).enabled, true);
});

test('each save carries the base it was edited from: the tray\'s pause taken in, the user\'s tick is a change', async (t) => {
  const p = await openSettings(pages, t);
  await p.answer('status', { ...clone(STATUS), enabled: false });  // the tray paused patrol
  await p.run(700);
  await p.page.click('#enabled');  // and the user turns it back on
  await p.run(400);
  const [save] = (await p.calls('save_config')).map((c) => c.args);
  assert.equal(save.cfg.enabled, true);
  assert.equal(save.base.enabled, false, 'the page had taken in the pause');
  assert.equal(save.base.countdownSeconds, save.cfg.countdownSeconds);

  await type(p, '#countdown', '8');
  await p.run(400);
  const second = (await p.calls('save_config')).at(-1).args;
  assert.equal(second.base.enabled, true, 'a stored save\'s change is the base of the next');
  assert.equal(second.cfg.countdownSeconds, 8);
  assert.equal(second.base.countdownSeconds, CONFIG.countdownSeconds);
});

test('a reminder list re-read while a save is on its way is not taken in, and asked again after it', async (t) => {
  const p = await openSettings(pages, t, {
    answers: { save_config: () => new Promise((r) => setTimeout(() => r(null), 1000)) },
  });
  const chat = { text: 'stretch', at: '2026-12-15T23:59', enabled: true, done: false };
  await type(p, '#countdown', '8');
  await p.run(400);  // the save is out
  await p.answer('get_config', config({ reminders: [chat] }));
  await p.emit('reminder-fired');
  await p.run(100);
  await type(p, '#countdown', '9');
  await p.run(2000);
  const sent = (await p.calls('save_config')).map((c) => c.args);
  assert.equal(sent.length, 2);
  for (const save of sent) {
    assert.deepEqual(save.cfg.reminders, save.base.reminders, 'no reminder change of the page\'s');
    assert.deepEqual(save.cfg.reminders, CONFIG.reminders);
  }
  await p.run(500);
  assert.ok((await p.calls('get_config')).length >= 3, 'asked again once the saves were stored');
  await type(p, '#countdown', '7');
  await p.run(1500);
  const last = (await p.calls('save_config')).at(-1).args;
  assert.deepEqual(last.base.reminders, [chat], 'taken in once nothing of the page\'s was on its way');
  assert.deepEqual(last.cfg.reminders, [chat]);
});

test('notes: newest first, long ones clamped, deletion renders the reply', async (t) => {
  const long = 'x'.repeat(181);
  const notes = [
    { text: 'a'.repeat(180), at: '2025-03-01T08:05' },
    { text: long, at: '2025-03-01T09:00' },
    { text: 'one\ntwo\nthree', at: 'yesterday' },
  ];
  const p = await openSettings(pages, t, {
    answers: { list_notes: notes, delete_note: [notes[0]] },
  });
  const rows = () => p.eval(() => Array.from(document.querySelectorAll('#noteRows .jot'), (r) => ({
    text: r.querySelector('.jot-text').textContent,
    time: r.querySelector('.jot-time').textContent,
    clamped: r.querySelector('.jot-text').classList.contains('is-clamped'),
    more: (r.querySelector('.jot-more') || {}).textContent || null,
  })));
  assert.deepEqual(await rows(), [
    { text: 'one\ntwo\nthree', time: 'yesterday', clamped: true, more: 'Show more' },
    { text: long, time: 'Sat, Mar 1, 9:00 AM', clamped: true, more: 'Show more' },
    { text: 'a'.repeat(180), time: 'Sat, Mar 1, 8:05 AM', clamped: false, more: null },
  ]);
  await p.page.click('.nav[data-panel="notes"]');
  // Selecting the text of a folded note leaves it folded; its button unfolds it, also by key.
  await p.page.click('#noteRows .jot:nth-child(2) .jot-text', { clickCount: 3 });
  assert.equal((await rows())[1].clamped, true);
  await p.page.focus('#noteRows .jot:nth-child(2) .jot-more');
  await p.page.keyboard.press('Enter');
  assert.equal((await rows())[1].more, 'Show less');
  assert.equal((await rows())[1].clamped, false);
  assert.equal(await p.eval(() => document.querySelector('#noteRows .jot:nth-child(2) .jot-more')
    .getAttribute('aria-expanded')), 'true');
  await p.page.keyboard.press('Space');
  assert.equal((await rows())[1].clamped, true);
  await p.page.click('#noteRows .jot:nth-child(1) .iconbtn');
  assert.deepEqual((await p.calls('delete_note'))[0].args, { at: 'yesterday', text: 'one\ntwo\nthree' });
  assert.equal((await rows()).length, 1);
  assert.equal(await p.eval(() => document.getElementById('notesEmpty').hidden), true);
  await p.answer('list_notes', []);
  await p.emit('notes-changed', null);
  assert.equal(await p.eval(() => document.getElementById('notesEmpty').hidden), false);
});

test('a note that could not be deleted stays, and the page says why until a deletion goes through', async (t) => {
  const notes = [{ text: 'first', at: '2025-03-01T08:05' }, { text: 'second', at: '2025-03-01T09:00' }];
  const p = await openSettings(pages, t, {
    answers: { list_notes: notes, delete_note: rejects('No space left on device') },
  });
  await p.page.click('.nav[data-panel="notes"]');
  const shown = () => p.eval(() => ({
    rows: Array.from(document.querySelectorAll('#noteRows .jot-text'), (r) => r.textContent),
    failure: (document.getElementById('noteFailure') || {}).textContent || null,
  }));
  await p.page.click('#noteRows .jot:nth-child(1) .iconbtn');
  // The failed deletion sends "notes-changed" too: the list read again keeps the message.
  await p.emit('notes-changed', null);
  await p.run(0);
  assert.deepEqual(await shown(), {
    rows: ['second', 'first'],
    failure: 'Could not delete the note: No space left on device',
  });
  await p.answer('delete_note', [notes[0]]);
  await p.page.click('#noteRows .jot:nth-child(1) .iconbtn');
  await p.run(0);
  assert.deepEqual(await shown(), { rows: ['first'], failure: null });
});

test('start-up: only true is on; a failed switch goes back', async (t) => {
  const p = await openSettings(pages, t, {
    answers: { autostart_get: 'yes', autostart_set: rejects('no autostart folder') },
  });
  const state = () => p.eval(() => [document.getElementById('autostart').checked,
    document.querySelector('.nav[data-panel="startup"]').classList.contains('needs-setup'),
    document.getElementById('autostartCard').classList.contains('nudge')]);
  assert.deepEqual(await state(), [false, true, true]);
  await p.page.click('.nav[data-panel="startup"]');
  await p.page.click('#autostart');
  await p.run(0);
  assert.deepEqual((await p.calls('autostart_set'))[0].args, { on: true });
  assert.deepEqual(await state(), [false, true, true]);
  await p.answer('autostart_set', true);
  await p.page.click('#autostart');
  await p.run(0);
  assert.deepEqual(await state(), [true, false, false]);
  assert.equal(await text(p, 'savedPill'), 'saved');
});

test('versions: a null answer is asked again 1.5 s later, 40 times at most, and shows nothing', async (t) => {
  const p = await openSettings(pages, t, { answers: { latest_version: null, app_version: rejects('x') } });
  assert.equal(await text(p, 'updCurrent'), '—');
  await p.run(120000);
  assert.equal((await p.calls('latest_version')).length, 40);
  assert.equal(await p.eval(() => document.getElementById('updLatest').hidden), true);

  const q = await openSettings(pages, t, {
    answers: { latest_version: (a, n) => (n < 3 ? null : { version: '3.1.0', url: 'u', newer: true }) },
  });
  await q.run(10000);
  assert.equal((await q.calls('latest_version')).length, 3);
  assert.equal(await text(q, 'updLatest'), 'v3.1.0 is available — visit the website to update');
  assert.equal(await q.eval(() => document.querySelector('.nav[data-panel="about"]').classList.contains('has-update')), true);
});

test('the saved pill stays 1.4 s after the last of several saves', async (t) => {
  const p = await openSettings(pages, t);
  const hidden = () => p.eval(() => document.getElementById('savedPill').hidden);
  await type(p, '#countdown', '4');
  await p.run(400);
  await type(p, '#countdown', '5');
  await p.run(400);
  await p.run(1300);
  assert.equal(await hidden(), false);
  await p.run(100);
  assert.equal(await hidden(), true);
});

test('outside text with mark-up stays text', async (t) => {
  const evil = '<img src=x id=evil><b>bold</b>';
  const p = await openSettings(pages, t, {
    config: config({ sites: [{ url: evil, minutes: 5, enabled: true }], reminders: [{ text: evil, at: '2025-03-04T10:00', enabled: true, done: false }] }),
    answers: {
      list_notes: [{ text: evil, at: evil }],
      status: { ...clone(STATUS), matched: evil, remaining: 5, notes: [evil], foreground: { hwnd: 1, pid: 1, proc: evil, title: evil, url: '' } },
    },
  });
  assert.equal(await p.eval(() => document.querySelectorAll('#evil, img').length), 0);
  assert.equal(await text(p, 'focusState'), 'yes, you are on ' + evil);
  assert.equal(await text(p, 'focusSeen'), evil + '  — no address bar');
  assert.equal(await p.eval(() => document.querySelector('#focusNotes .warnbox').textContent), evil);
  assert.equal(await p.eval(() => document.querySelector('.jot-text').textContent), evil);
  assert.equal(await p.eval(() => document.querySelector('.rrow input[type=text]').value), evil);

  const q = await openSettings(pages, t, { answers: { get_config: rejects(evil) } });
  assert.equal(await q.eval(() => document.getElementById('panels').textContent),
    'Could not reach the app backend: ' + evil);
  assert.equal(await q.eval(() => document.querySelectorAll('#evil').length), 0);
  await q.run(3000);
  assert.equal((await q.calls('status')).length, 0, 'no status poll without a configuration');
  assert.equal((await q.calls('autostart_get')).length, 0);
});

test('without a host the sample back end answers, and nothing is heard', async (t) => {
  const p = await pages.open(t, '/settings.html', { host: false });
  await p.run(0);
  assert.equal(await p.eval(() => document.querySelectorAll('.site').length), 2);
  assert.equal(await p.eval(() => document.getElementById('waterEnabled').checked), true);
  assert.deepEqual(await p.eval(() => Array.from(document.querySelectorAll('.rrow input[type=text]'), (n) => n.value)),
    ['Mail the invoice', 'Call the bank']);
  assert.equal(await p.eval(() => document.querySelectorAll('.reminder.is-done').length), 1);
  assert.equal(await p.eval(() => document.querySelectorAll('.jot').length), 3);
  assert.equal(await p.eval(() => document.querySelectorAll('.jot.can-expand').length), 1);
  assert.equal(await text(p, 'updCurrent'), 'v0.1.0');
  assert.equal(await text(p, 'focusState'), 'yes, you are on youtube.com/shorts');
  await type(p, '#sessionMinutes', '30');
  await p.page.click('.nav[data-panel="session"]');
  await p.page.click('#sessionStart');
  await p.run(700);
  assert.equal(await text(p, 'sessionLeft'), '29:59');
  assert.equal(await text(p, 'brandState'), 'focusing — 29:59');
  await p.page.click('.nav[data-panel="notes"]');
  await p.page.click('#noteRows .jot:nth-child(3) .iconbtn');
  assert.equal(await p.eval(() => document.querySelectorAll('.jot').length), 2);
  await p.eval(() => { document.querySelector('.nav[data-panel="activity"]').click(); });
  await p.run(0);
  assert.match(await text(p, 'memFracText'), /^of 16\.0 GB · 59%$/);
  assert.equal(await p.eval(() => document.querySelectorAll('#memList .memrow').length), 9);
});

// Real keys into a field that the test focuses, its text selected first so the keys replace it.
async function keys(p, selector, text) {
  await p.page.focus(selector);
  await p.eval((sel) => document.querySelector(sel).select(), selector);
  if (text === '') await p.page.keyboard.press('Backspace');
  else await p.page.keyboard.type(text);
}

test('the water interval\'s arrows step through whole fives, and its default is a valid value', async (t) => {
  const p = await openSettings(pages, t, { config: config({ water: { enabled: true, everyMinutes: 60 } }) });
  await p.page.click('.nav[data-panel="reminders"]');
  const field = () => p.eval(() => {
    const n = document.getElementById('waterEvery');
    return [n.value, n.checkValidity()];
  });
  assert.deepEqual(await field(), ['60', true]);
  await p.page.focus('#waterEvery');
  const steps = [['ArrowUp', '65'], ['ArrowDown', '60'], ['ArrowDown', '55']];
  for (const [key, want] of steps) {
    await p.page.keyboard.press(key);
    assert.deepEqual(await field(), [want, true], key);
  }
  await p.run(400);
  assert.equal((await saves(p)).at(-1).water.everyMinutes, 55);
});

test('a panel opens at its top, wherever the previous one was scrolled to', async (t) => {
  const p = await openSettings(pages, t, { viewport: { width: 900, height: 420 } });
  const top = () => p.eval(() => document.getElementById('panels').scrollTop);
  await p.page.click('.nav[data-panel="reminders"]');
  await p.eval(() => { document.getElementById('panels').scrollTop = 10000; });
  assert.ok(await top() > 0, 'the reminders panel is taller than the window');
  for (const panel of ['cat', 'patrol', 'reminders']) {
    await p.page.click(`.nav[data-panel="${panel}"]`);
    assert.equal(await top(), 0, panel);
    await p.eval(() => { document.getElementById('panels').scrollTop = 10000; });
  }
});

test('a field left shows what was saved for it, not what was typed', async (t) => {
  const p = await openSettings(pages, t);
  const cases = [
    // [selector, keys, shown once left, read from the saved record, saved]
    ['#countdown', '45', '30', (c) => c.countdownSeconds, 30],
    ['#countdown', '', '3', (c) => c.countdownSeconds, 3],
    ['#snoozeMinutes', '7.6', '8', (c) => c.snoozeMinutes, 8],
    ['#sessionMinutes', '0', '1', (c) => c.session.minutes, 1],
    ['#waterEvery', '5000', '1440', (c) => c.water.everyMinutes, 1440],
    ['.site-min', '-5', '0', (c) => c.sites[0].minutes, 0],
    ['#greetName', '  Mia ', 'Mia', (c) => c.cat.greetingName, 'Mia'],
  ];
  for (const [selector, typed, shown, read, saved] of cases) {
    const panel = await p.eval((s) => document.querySelector(s).closest('.panel').dataset.panel, selector);
    await p.page.click(`.nav[data-panel="${panel}"]`);
    await keys(p, selector, typed);
    await p.run(400);
    assert.deepEqual(read((await saves(p)).at(-1)), saved, `${selector} ${JSON.stringify(typed)}`);
    await p.page.keyboard.press('Tab');
    assert.equal(await p.eval((s) => document.querySelector(s).value, selector), shown,
      `${selector} ${JSON.stringify(typed)} once left`);
  }
});

test('characters are counted as the back end counts them, and a grapheme is never cut', async (t) => {
  const p = await openSettings(pages, t);
  await p.page.click('.nav[data-panel="cat"]');
  const family = '\u{1F469}\u200D\u{1F469}\u200D\u{1F467}';  // five code points, one grapheme
  const cases = [
    // [already in the field, what is put in (a key each, or an emoji picker's whole text), the field then]
    ['', Array(30).fill('😺'), '😺'.repeat(24)],
    ['a'.repeat(19), [family, 'b'], 'a'.repeat(19) + family],
    ['a'.repeat(20), [family, 'b'], 'a'.repeat(20) + 'b'],
    ['a'.repeat(22), ['é', '👍🏽', 'x'], 'a'.repeat(22) + 'éx'],
    ['a'.repeat(20), ['xy' + family + 'z'], 'a'.repeat(20) + 'xy'],
  ];
  for (const [before, typed, want] of cases) {
    await p.eval((v) => { document.activeElement.blur(); document.getElementById('greetName').value = v; }, before);
    await p.page.focus('#greetName');
    await p.eval(() => { const n = document.getElementById('greetName'); n.setSelectionRange(n.value.length, n.value.length); });
    for (const piece of typed) {
      if (Array.from(piece).length > 1) await p.page.keyboard.insertText(piece);
      else await p.page.keyboard.type(piece);
    }
    assert.equal(await p.eval(() => document.getElementById('greetName').value), want,
      `${before.length} + ${JSON.stringify(typed)}`);
    await p.run(400);
    assert.equal((await saves(p)).at(-1).cat.greetingName, want);
  }
});

// What the grapheme splitter is given, in code units, from now on.
const countSegmented = (p) => p.eval(() => {
  window.__segmented = 0;
  const segment = Intl.Segmenter.prototype.segment;
  Intl.Segmenter.prototype.segment = function (s) {
    window.__segmented += String(s).length;
    return segment.call(this, s);
  };
});
// A paste as the user makes it: the event, then (unless a listener took it over) the text put in.
const paste = (p, selector, text) => p.eval(([sel, t]) => {
  const field = document.querySelector(sel);
  field.focus();
  const data = new DataTransfer();
  data.setData('text/plain', t);
  const e = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
  if (field.dispatchEvent(e)) document.execCommand('insertText', false, t);
}, [selector, text]);

test('a 1 MiB paste is cut to the field before its characters are looked at, and so is a save', async (t) => {
  const p = await openSettings(pages, t);
  const mib = 'a'.repeat(1 << 20);
  await p.page.click('.nav[data-panel="cat"]');
  await countSegmented(p);
  await paste(p, '#greetName', mib);
  assert.equal(await p.eval(() => document.getElementById('greetName').value), 'a'.repeat(24));
  await p.run(400);
  assert.equal((await saves(p)).at(-1).cat.greetingName, 'a'.repeat(24));
  assert.ok(await p.eval(() => window.__segmented) < 100, 'only what fits is split into graphemes');

  // An address field is cut when it is saved: from its first characters only, every save.
  await p.page.click('.nav[data-panel="focus"]');
  await p.eval((v) => {
    const url = document.querySelector('.site-url');
    url.value = v;
    url.dispatchEvent(new Event('input', { bubbles: true }));
  }, 'example.com/' + mib);
  await countSegmented(p);
  await p.run(400);
  assert.equal((await saves(p)).at(-1).sites[0].url.length, 512);
  assert.ok(await p.eval(() => window.__segmented) < 2000, 'only the start that is kept is split');
});

test('a bedtime stored with blanks around it shows and is saved as that time', async (t) => {
  const cases = [
    // [stored from, to; shown; saved by an unrelated edit]
    [' 23:30 ', '06:15 ', ['23:30', '06:15'], ['23:30', '06:15']],
    ['+7:05', '', ['07:05', '05:00'], ['07:05', '05:00']],
  ];
  for (const [from, to, shown, saved] of cases) {
    const p = await openSettings(pages, t, { config: config({ bedtime: { enabled: true, from, to } }) });
    assert.deepEqual(await p.eval(() => ['bedtimeFrom', 'bedtimeTo'].map((id) => document.getElementById(id).value)), shown);
    await type(p, '#countdown', '4');
    await p.run(400);
    const b = (await saves(p)).at(-1).bedtime;
    assert.deepEqual([b.from, b.to], saved, JSON.stringify([from, to]));
  }
});

test('bedtime takes a time as it is typed; one still being typed is neither saved nor shown as saved', async (t) => {
  const p = await openSettings(pages, t, { config: config({ bedtime: { enabled: true, from: '22:00', to: '06:30' } }) });
  await p.page.click('.nav[data-panel="reminders"]');
  const bedtimes = async () => (await saves(p)).map((c) => [c.bedtime.from, c.bedtime.to]);
  const shown = () => p.eval(() => ['bedtimeFrom', 'bedtimeTo'].map((id) => document.getElementById(id).value));
  // Typed key by key into the selected field: saved once it reads as a time, and nothing before.
  const cases = [
    // [field, keys, saved (from, to)]
    ['#bedtimeFrom', '1500', ['15:00', '06:30']],
    ['#bedtimeFrom', '23:15', ['23:15', '06:30']],
    ['#bedtimeTo', '7:05', ['23:15', '07:05']],
    ['#bedtimeTo', ' 0545 ', ['23:15', '05:45']],
  ];
  for (const [field, keys, want] of cases) {
    await p.clearCalls();
    await p.page.click(field, { clickCount: 3 });
    for (const key of keys) {
      await p.page.keyboard.type(key);
      await p.run(400);
    }
    const sent = await bedtimes();
    assert.deepEqual(sent.at(-1), want, keys);
    assert.ok(sent.every((b) => b.join() === want.join()), `${keys}: only the whole time is saved (${JSON.stringify(sent)})`);
    await p.page.keyboard.press('Tab');
    await p.run(400);
    assert.deepEqual(await shown(), want);
  }
  // Half-typed, or half-typed while another field saves: the time saved before stays. Left,
  // the text is read whole ("15" is 15:00, "150" 1:50, as the chat reads them) or, when it is
  // no time, kept and refused with a word, bedtime staying where it was. Cleared and left: the
  // fallback.
  const left = [
    // [keys, field, saved once left (from, to), shown]
    ['15', '#bedtimeFrom', ['15:00', '05:45'], ['15:00', '05:45']],
    ['150', '#bedtimeFrom', ['01:50', '05:45'], ['01:50', '05:45']],
    ['9:', '#bedtimeTo', ['01:50', '05:45'], ['01:50', '9:']],
    ['2460', '#bedtimeTo', ['01:50', '05:45'], ['01:50', '2460']],
    ['23:15', '#bedtimeFrom', ['23:15', '05:45'], ['23:15', '2460']],
  ];
  let before = ['23:15', '05:45'];
  for (const [keys, field, saved, showing] of left) {
    await p.clearCalls();
    await p.page.click(field, { clickCount: 3 });
    await p.page.keyboard.type(keys);
    await p.run(400);
    if (keys !== '23:15') assert.deepEqual(await bedtimes(), [], keys);
    await type(p, '#countdown', '4');
    await p.run(400);
    assert.deepEqual((await bedtimes()).at(-1), keys === '23:15' ? saved : before, `${keys} while typing`);
    await p.page.click('#bedtimeRow > span');
    await p.run(400);
    assert.deepEqual((await bedtimes()).at(-1), saved, `${keys} left`);
    assert.deepEqual(await shown(), showing, `${keys} left`);
    before = saved;
  }
  await p.clearCalls();
  await p.page.click('#bedtimeTo', { clickCount: 3 });
  await p.page.keyboard.press('Backspace');
  await p.run(400);
  assert.deepEqual(await bedtimes(), [], 'a field cleared while typing');
  await p.page.keyboard.press('Tab');
  await p.run(400);
  assert.deepEqual(await bedtimes(), [['23:15', '05:00']], 'cleared and left');
  assert.deepEqual(await shown(), ['23:15', '05:00']);
});

test('bedtime: a full field takes a typed replacement; times as people write them; no time is refused with a word', async (t) => {
  const p = await openSettings(pages, t, { config: config({ bedtime: { enabled: true, from: '23:00', to: '05:00' } }) });
  await p.page.click('.nav[data-panel="reminders"]');
  const seen = () => p.eval(() => {
    const err = document.getElementById('bedtimeErr');
    return {
      shown: ['bedtimeFrom', 'bedtimeTo'].map((id) => document.getElementById(id).value),
      bad: ['bedtimeFrom', 'bedtimeTo'].map((id) => document.getElementById(id).classList.contains('is-bad')),
      err: err.hidden ? '' : err.textContent,
    };
  });
  const refused = (text) => `“${text}” is not a time: type one from 00:00 to 23:59, like 23:00, 2300 or 11pm.`;
  const cases = [
    // [field, keys typed after one click, saved (from, to) or null for none, shown, marked, word],
    // each left by a click beside it
    ['#bedtimeFrom', '930', ['09:30', '05:00'], ['09:30', '05:00'], [false, false], ''],
    ['#bedtimeFrom', '9pm', ['21:00', '05:00'], ['21:00', '05:00'], [false, false], ''],
    ['#bedtimeTo', '9:5', ['21:00', '09:05'], ['21:00', '09:05'], [false, false], ''],
    ['#bedtimeTo', '9.30', ['21:00', '09:30'], ['21:00', '09:30'], [false, false], ''],
    ['#bedtimeFrom', '9h30', ['09:30', '09:30'], ['09:30', '09:30'], [false, false], ''],
    ['#bedtimeFrom', '11:45 PM', ['23:45', '09:30'], ['23:45', '09:30'], [false, false], ''],
    ['#bedtimeFrom', '24:00', null, ['24:00', '09:30'], [true, false], refused('24:00')],
    ['#bedtimeTo', '25:99', null, ['24:00', '25:99'], [true, true], refused('24:00')],
    ['#bedtimeFrom', '2300', ['23:00', '09:30'], ['23:00', '25:99'], [false, true], refused('25:99')],
    ['#bedtimeTo', '6am', ['23:00', '06:00'], ['23:00', '06:00'], [false, false], ''],
  ];
  for (const [field, keys, saved, shown, bad, err] of cases) {
    await p.clearCalls();
    await p.page.click(field);
    await p.page.keyboard.type(keys);
    await p.page.click('#bedtimeRow > span');
    await p.run(400);
    const sent = (await saves(p)).map((c) => [c.bedtime.from, c.bedtime.to]);
    assert.deepEqual(sent.at(-1) || null, saved, `${field} ${keys}`);
    assert.deepEqual(await seen(), { shown, bad, err }, `${field} ${keys}`);
  }
  // Another field's save while a bedtime is refused keeps the bedtime saved before.
  await p.page.click('#bedtimeTo');
  await p.page.keyboard.type('7:60');
  await p.page.keyboard.press('Tab');
  await type(p, '#countdown', '4');
  await p.run(400);
  assert.deepEqual((await saves(p)).at(-1).bedtime, { enabled: true, from: '23:00', to: '06:00' });
  assert.equal((await seen()).err, refused('7:60'));
});

test('"Hide the cat" follows the cat hidden or shown elsewhere', async (t) => {
  // Hidden by the tray before the window opened: the status says so.
  const p = await openSettings(pages, t, { answers: { status: { ...clone(STATUS), catVisible: false } } });
  await p.run(0);
  assert.equal(await text(p, 'toggleCat'), 'Show the cat');
  await p.answer('status', { ...clone(STATUS), catVisible: true });
  await p.page.click('.nav[data-panel="cat"]');
  await p.page.click('#toggleCat');
  assert.deepEqual((await p.calls('set_cat_visible')).at(-1).args, { visible: true });
  await p.run(1400);
  assert.equal(await text(p, 'toggleCat'), 'Hide the cat');
  await p.emit('pet-visible', false);
  assert.equal(await text(p, 'toggleCat'), 'Show the cat');
  await p.page.click('#toggleCat');
  assert.deepEqual((await p.calls('set_cat_visible')).at(-1).args, { visible: true });
  assert.equal(await text(p, 'toggleCat'), 'Hide the cat');
  await p.emit('pet-visible', false);
  await p.emit('pet-visible', true);
  assert.equal(await text(p, 'toggleCat'), 'Hide the cat');
});

test('a site address too long to store is saved shortened, shown shortened, and its notice once', async (t) => {
  const long = 'example.com/' + 'a'.repeat(600);
  const notice = 'a site address was shortened';
  const p = await openSettings(pages, t, {
    answers: { status: { ...clone(STATUS), notes: [notice, 'other', notice, notice] } },
  });
  await p.page.click('.nav[data-panel="focus"]');
  await type(p, '.site-url', long);
  await p.run(400);
  assert.equal((await saves(p)).at(-1).sites[0].url, long.slice(0, 512));
  await p.page.keyboard.press('Tab');
  assert.equal(await p.eval(() => document.querySelector('.site-url').value), long.slice(0, 512));
  assert.deepEqual(await p.eval(() => Array.from(document.querySelectorAll('#focusNotes .warnbox'), (n) => n.textContent)),
    [notice, 'other']);
});

test('without a host, patrol switched off stays off', async (t) => {
  const p = await pages.open(t, '/settings.html', { host: false });
  await p.run(0);
  await p.page.click('#enabled');
  await p.run(3000);
  assert.equal(await p.eval(() => document.getElementById('enabled').checked), false);
  assert.equal(await text(p, 'focusState'), 'off patrol');
  await p.page.click('#enabled');
  await p.run(3000);
  assert.equal(await p.eval(() => document.getElementById('enabled').checked), true);
});

test('the look: placeholders muted, the picker readable, fields aligned and room to read at the smallest size', async (t) => {
  const p = await openSettings(pages, t, {
    viewport: { width: 720, height: 520 },
    config: config({ reminders: [{ text: 'Mail', at: '2025-03-04T10:00', enabled: true, done: false }] }),
  });
  const colour = (sel, pseudo) => p.eval(([s, ps]) => getComputedStyle(document.querySelector(s), ps).color, [sel, pseudo || null]);
  const muted = 'rgb(123, 134, 154)';
  await p.page.click('.nav[data-panel="focus"]');
  await p.page.click('#addSite');
  assert.equal(await colour('.site:last-child .site-url', '::placeholder'), muted);
  await p.page.click('.nav[data-panel="reminders"]');
  await p.page.click('#addReminder');
  assert.equal(await colour('.rrow:last-child input[type=text]', '::placeholder'), muted);
  await p.page.click('.rrow .dtfield');
  for (const sel of ['#dtpHour', '#dtpMinute', '#dtpToday', '.dtp-day:not(.is-out)']) {
    assert.notEqual(await colour(sel), muted, `${sel} is drawn in the placeholders' grey`);
  }
  await p.page.keyboard.press('Escape');
  // Twenty characters of the reminder's text can be read at 720 px.
  const room = await p.eval(() => {
    const field = document.querySelector('.rrow input[type=text]');
    const style = getComputedStyle(field);
    const probe = document.createElement('span');
    probe.style.font = style.font;
    probe.style.whiteSpace = 'pre';
    probe.textContent = 'Call the landlord ab';
    document.body.appendChild(probe);
    const inner = field.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    return [inner, probe.getBoundingClientRect().width];
  });
  assert.ok(room[0] >= room[1], `the text field shows ${room[0]} px, twenty characters take ${room[1]}`);
  const when = await p.eval(() => { const b = document.querySelector('.rrow .dtfield'); return b.scrollWidth <= b.clientWidth; });
  assert.equal(when, true, 'the time label fits its button');
  await p.page.click('.nav[data-panel="patrol"]');
  const tops = await p.eval(() => ['countdown', 'snoozeMinutes'].map((id) => document.getElementById(id).getBoundingClientRect().top));
  assert.equal(tops[0], tops[1], 'the two number fields stand level');
  await p.page.click('.nav[data-panel="about"]');
  const gap = await p.eval(() => {
    const b = document.getElementById('quitApp');
    return b.getBoundingClientRect().top - b.previousElementSibling.getBoundingClientRect().bottom;
  });
  assert.ok(gap >= 8, `"Quit Purrwick" stands ${gap} px under its paragraph`);
  const startup = await p.eval(() => document.querySelector('.panel[data-panel="startup"]').textContent);
  assert.doesNotMatch(startup, /taskbar/, 'the Startup panel speaks of one place');
});

test('the sidebar cat wears the coat picked at once', async (t) => {
  const p = await openSettings(pages, t);
  await p.page.click('.nav[data-panel="cat"]');
  for (const [id, coat] of [['#coatBlack', 'black'], ['#coatWhite', 'white'], ['#coatCream', 'cream']]) {
    await p.page.click(id);
    assert.equal(await p.eval(() => document.documentElement.dataset.coat), coat);
  }
});
