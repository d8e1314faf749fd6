// The reminder editor and its date picker on the stand-in host, in a pinned time zone (New York,
// Monday 2025-03-03 09:00 local) and locale.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePages, rejects } from './harness.mjs';
import { config, openSettings, saves, type } from './fixtures/settings.mjs';

const pages = usePages();
const ZONE = { timezoneId: 'America/New_York', time: '2025-03-03T09:00:00-05:00' };
const r = (text, at, more = {}) => ({ text, at, enabled: true, done: false, ...more });

async function open(t, reminders, opts = {}) {
  const p = await openSettings(pages, t, { ...ZONE, ...opts, config: config({ reminders }) });
  await p.page.click('.nav[data-panel="reminders"]');
  return p;
}

const rowsOf = (p) => p.eval(() => Array.from(document.querySelectorAll('#reminderRows .rrow'), (w) => ({
  text: w.querySelector('input[type=text]').value,
  when: w.querySelector('.dtfield').textContent,
  err: w.querySelector('.rerr').hidden ? '' : w.querySelector('.rerr').textContent,
  done: w.querySelector('.reminder').classList.contains('is-done'),
  bad: [w.querySelector('input[type=text]'), w.querySelector('.dtfield')]
    .map((n) => n.classList.contains('is-bad')).join(),
})));
const state = (p) => p.eval(() => {
  const pill = document.getElementById('remindersPending');
  const apply = document.getElementById('applyReminders');
  return [apply.textContent, apply.disabled, pill.hidden ? null : pill.textContent];
});

test('each check, painted by Apply; only fields at fault block it', async (t) => {
  const cases = [
    // [reminder, message, is-bad of text and time]
    [r('', '2025-03-04T10:00'), 'Say what you want to be reminded about.', 'true,false'],
    [r('   ', '2025-03-04T10:00'), 'Say what you want to be reminded about.', 'true,false'],
    [r('Off and late', '2025-03-01T10:00', { enabled: false }), 'Switched off — tick Active to arm it.', 'false,false'],
    [r('No time', ''), 'Pick a time.', 'false,true'],
    [r('Bad time', '2025-02-30T10:00'), 'That time could not be read.', 'false,true'],
    [r('Engine form', '2025-03-04 10:00'), 'That time could not be read.', 'false,true'],
    [r('Late today', '2025-03-03T08:59'), '8:59 AM has already gone — it is now 9:00 AM.', 'false,true'],
    [r('Late before', '2025-03-02T09:00'), 'Mar 2, 2025  ·  9:00 AM has already gone — it is now 9:00 AM.', 'false,true'],
    [r('This minute', '2025-03-03T09:00'), '', 'false,false'],
    [r('Finished', '2025-03-01T09:00', { done: true }), '', 'false,false'],
  ];
  const p = await open(t, cases.map((c) => c[0]));
  assert.ok((await rowsOf(p)).every((row) => row.err === ''), 'rendering runs no check');
  assert.equal((await rowsOf(p))[5].when, 'Set a time', 'an unreadable time');
  // Any edit makes the list dirty; Apply then paints every row.
  await p.page.click('#reminderRows .rrow:nth-child(9) input[type=checkbox]');
  await p.page.click('#reminderRows .rrow:nth-child(9) input[type=checkbox]');
  await p.page.click('#applyReminders');
  const rows = await rowsOf(p);
  cases.forEach(([rem, message, bad], i) => {
    assert.equal(rows[i].err, message, JSON.stringify(rem));
    assert.equal(rows[i].bad, bad, JSON.stringify(rem));
  });
  assert.deepEqual(await state(p), ['Apply changes', false, '7 problems']);
  assert.equal(await p.eval(() => document.activeElement === document.querySelector('#reminderRows input[type=text]')), true,
    'the first faulty field from the top takes the focus');
  assert.equal((await saves(p)).length, 0);
  // The next edit sets the pill back.
  await type(p, '#reminderRows .rrow:nth-child(1) input[type=text]', 'Fixed');
  assert.deepEqual(await state(p), ['Apply changes', false, 'unsaved']);
  assert.equal((await rowsOf(p))[0].err, '', 'a quiet check takes a fixed error down');
});

test('Add a reminder then Apply: "1 problem", the text takes the focus, nothing saved; then "2 problems"', async (t) => {
  const p = await open(t, [r('Stand up', '2025-03-03T10:00')]);
  await p.page.click('#addReminder');
  const added = (await rowsOf(p))[1];
  assert.equal(added.when, 'Mar 3, 2025  ·  9:10 AM', 'ten minutes on, local');
  assert.equal(await p.eval(() => document.activeElement === document.querySelectorAll('#reminderRows input[type=text]')[1]), true);
  await p.page.click('#applyReminders');
  assert.deepEqual(await state(p), ['Apply changes', false, '1 problem']);
  assert.equal((await rowsOf(p))[1].err, 'Say what you want to be reminded about.');
  await p.page.click('#addReminder');
  await p.page.click('#applyReminders');
  assert.equal((await state(p))[2], '2 problems');
  assert.equal(await p.eval(() => document.activeElement === document.querySelectorAll('#reminderRows input[type=text]')[1]), true);
  await p.run(1000);
  assert.equal((await saves(p)).length, 0);
});

test('Apply saves the rows in order with the rest of the form; a failed save leaves the list dirty', async (t) => {
  const loaded = [r('Stand up', '2025-03-03T10:00'), r('Old', '2025-03-01T09:00', { done: true })];
  const p = await open(t, loaded, { answers: { save_config: (a, n) => (n === 1 ? { __harnessReject: 'disk full' } : null) } });
  await type(p, '#countdown', '9');
  await p.page.click('#addReminder');
  await type(p, '#reminderRows .rrow:nth-child(3) input[type=text]', '  Water the plants ');
  await p.page.click('#applyReminders');
  await p.run(0);
  assert.equal((await saves(p)).length, 1);
  assert.deepEqual(await state(p), ['Apply changes', false, 'unsaved'], 'dirty again after the failure');
  await p.page.click('#applyReminders');
  await p.run(0);
  const sent = await saves(p);
  assert.equal(sent.length, 2);
  assert.deepEqual(sent[1], config({
    countdownSeconds: 9,
    reminders: [...loaded, r('Water the plants', '2025-03-03T09:10')],
  }));
  assert.deepEqual(await state(p), ['Saved', true, null]);
  await p.run(1000);
  assert.equal((await saves(p)).length, 2, 'the countdown went out with Apply');
});

test('reminder-fired: refreshed when clean; skipped on screen when dirty or focused; Apply then merges', async (t) => {
  const a = r('Call the bank', '2025-03-03T09:30');
  const b = r('Mail the invoice', '2025-03-03T11:00');
  const p = await open(t, [a, b]);
  const chat = r('From the chat', '2025-03-03T12:00');

  // Clean and unfocused: the list shows the stored one.
  await p.answer('get_config', config({ reminders: [a, b, chat] }));
  await p.emit('reminder-fired');
  await p.run(0);
  assert.deepEqual((await rowsOf(p)).map((x) => x.text), ['Call the bank', 'Mail the invoice', 'From the chat']);

  // Focused: nothing changes on screen.
  await p.page.focus('#reminderRows .rrow:nth-child(1) input[type=text]');
  await p.answer('get_config', config({ reminders: [a, b] }));
  await p.emit('reminder-fired');
  await p.run(0);
  assert.equal((await rowsOf(p)).length, 3);

  // Dirty: the row of b is edited; then a fires and the chat adds another.
  await type(p, '#reminderRows .rrow:nth-child(2) input[type=text]', 'Mail the invoice today');
  const fired = { ...a, done: true };
  const more = r('Second from the chat', '2025-03-03T13:00');
  await p.answer('get_config', config({ reminders: [fired, b, chat, more] }));
  await p.emit('reminder-fired');
  await p.run(0);
  assert.equal((await rowsOf(p)).length, 3, 'nothing on screen changes');
  assert.equal((await rowsOf(p))[0].done, false);

  // A save from another control sends the stored list, not the page's older copy.
  await type(p, '#countdown', '4');
  await p.run(400);
  assert.deepEqual((await saves(p)).at(-1).reminders, [fired, b, chat, more]);

  // Apply: the touched row wins, untouched ones take their stored state, added ones stay.
  await p.page.click('#reminderRows .rrow:nth-child(3) .iconbtn');
  await p.page.click('#applyReminders');
  await p.run(0);
  assert.deepEqual((await saves(p)).at(-1).reminders,
    [fired, { ...b, text: 'Mail the invoice today' }, more]);
  assert.deepEqual((await rowsOf(p)).map((x) => [x.text, x.done]),
    [['Call the bank', true], ['Mail the invoice today', false], ['Second from the chat', false]]);
  assert.deepEqual(await state(p), ['Saved', true, null]);
});

test('a finished reminder: moving its time makes it live, moving it back makes it done again', async (t) => {
  const p = await open(t, [r('Old', '2025-03-01T09:00', { done: true })]);
  const done = () => p.eval(() => [document.querySelector('.rrow .reminder').classList.contains('is-done'),
    document.querySelector('.rcell input').hidden, document.querySelector('.donetag').hidden]);
  assert.deepEqual(await done(), [true, true, false]);
  await p.page.click('.dtfield');
  await p.page.click('.dtp-day:not(.is-out) >> text="5"');
  assert.equal((await rowsOf(p))[0].when, 'Mar 5, 2025  ·  9:00 AM');
  assert.deepEqual(await done(), [false, false, true]);
  await p.page.click('#dtpNext');
  await p.page.click('#dtpPrev');
  await p.page.click('.dtp-day:not(.is-out) >> text="1"');
  assert.deepEqual(await done(), [true, true, false]);
  await p.page.keyboard.press('Escape');
  await p.page.click('#applyReminders');
  await p.run(0);
  assert.deepEqual((await saves(p)).at(-1).reminders, [r('Old', '2025-03-01T09:00', { done: true })]);
});

test('a late pick shows its message only after a pause', async (t) => {
  const p = await open(t, [r('Stand up', '2025-03-03T10:00')]);
  await p.page.click('.dtfield');
  await type(p, '#dtpHour', '8');
  assert.equal((await rowsOf(p))[0].err, '', 'not while typing');
  await p.run(699);
  assert.equal((await rowsOf(p))[0].err, '');
  await p.run(1);
  assert.equal((await rowsOf(p))[0].err, '8:00 AM has already gone — it is now 9:00 AM.');
  await type(p, '#dtpHour', '');
  assert.equal((await rowsOf(p))[0].when, 'Mar 3, 2025  ·  8:00 AM', 'a cleared hour keeps the previous one');
  await type(p, '#dtpHour', '99');
  await type(p, '#dtpMinute', '75');
  assert.equal((await rowsOf(p))[0].when, 'Mar 3, 2025  ·  11:59 PM');
  assert.equal((await rowsOf(p))[0].err, '', 'a fixed time takes the error down at once');
});

test('digits typed into the picker\'s hour or minute replace the value shown, entered by the mouse or by Tab', async (t) => {
  const p = await open(t, [r('Stand up', '2025-03-04T10:05')]);
  await p.page.click('.dtfield');
  // [how the field is entered, or null to type on; keys; the row's time after them]
  const steps = [
    ['click #dtpHour', '15', 'Mar 4, 2025  ·  3:05 PM'],
    ['Tab', '3', 'Mar 4, 2025  ·  3:03 PM'],
    [null, '5', 'Mar 4, 2025  ·  3:35 PM'],
    [null, '7', 'Mar 4, 2025  ·  3:07 PM'],  // a third digit starts a new minute
    ['click #dtpMinute', '59', 'Mar 4, 2025  ·  3:59 PM'],
    ['click #dtpHour', '2', 'Mar 4, 2025  ·  2:59 AM'],
    [null, '5', 'Mar 4, 2025  ·  5:59 AM'],  // 25 is no hour: the 5 starts again
    ['Tab', '0', 'Mar 4, 2025  ·  5:00 AM'],
  ];
  for (const [how, keys, when] of steps) {
    if (how && how.startsWith('click ')) await p.page.click(how.slice(6));
    else if (how) await p.page.keyboard.press(how);
    await p.page.keyboard.type(keys);
    assert.equal((await rowsOf(p))[0].when, when, `${how} ${keys}`);
  }
});

test('the picker: 42 days from the locale\'s week start', async (t) => {
  const cases = [
    // [locale, month shown, initials, first day shown, last day shown]
    ['en-US', '2025-03-10T09:00', 'SMTWTFS', '23', '5', 'March 2025'],
    ['en-GB', '2025-03-10T09:00', 'MTWTFSS', '24', '6', 'March 2025'],
    // June 2025 starts on a Sunday, September 2025 on a Monday: each shows six weeks all the same.
    ['en-US', '2025-06-10T09:00', 'SMTWTFS', '1', '12', 'June 2025'],
    ['en-GB', '2025-09-10T09:00', 'MTWTFSS', '1', '12', 'September 2025'],
  ];
  for (const [locale, at, initials, first, last, month] of cases) {
    const p = await open(t, [r('x', at)], { locale });
    await p.page.click('.dtfield');
    const seen = await p.eval(() => ({
      initials: Array.from(document.querySelectorAll('#dtpWeek span'), (n) => n.textContent).join(''),
      days: Array.from(document.querySelectorAll('.dtp-day'), (n) => n.textContent),
      out: Array.from(document.querySelectorAll('.dtp-day'), (n) => n.classList.contains('is-out')),
      on: Array.from(document.querySelectorAll('.dtp-day.is-on'), (n) => n.textContent),
      month: document.getElementById('dtpMonth').textContent,
    }));
    const label = `${locale} ${at}`;
    assert.equal(seen.days.length, 42, label);
    assert.equal(seen.initials, initials, label);
    assert.equal(seen.days[0], first, label);
    assert.equal(seen.days[41], last, label);
    assert.equal(seen.month, month, label);
    assert.deepEqual(seen.on, ['10'], label);
    assert.equal(seen.out.filter((x) => !x).length, new Date(Date.UTC(2025, Number(at.slice(5, 7)), 0)).getUTCDate(), label);
  }
});

test('the picker\'s place near the window\'s edges, and what closes it', async (t) => {
  const p = await open(t, [r('one', '2025-03-04T10:00'), r('two', '2025-03-05T10:00')]);
  // Puts the first row's time button at a fixed spot and opens the picker on it.
  const at = async (left, top) => {
    await p.eval(([x, y]) => {
      const b = document.querySelector('.dtfield');
      b.style.position = 'fixed';
      b.style.left = x + 'px';
      b.style.top = y + 'px';
      b.style.width = '200px';
    }, [left, top]);
    await p.page.click('.dtfield');
    return p.eval(() => {
      const d = document.getElementById('dtp').getBoundingClientRect();
      const b = document.querySelector('.dtfield').getBoundingClientRect();
      return { left: d.left, top: d.top, right: d.right, bottom: d.bottom, width: d.width, height: d.height, b };
    });
  };
  let box = await at(300, 100);
  assert.equal(box.left, 300);
  assert.equal(box.top, Math.round(box.b.bottom + 6), 'below its button');
  box = await at(300, 650);
  assert.equal(box.top, Math.round(box.b.top - box.height - 6), 'near the bottom edge: above its button');
  box = await at(1200, 100);
  assert.equal(box.right, 1280 - 8, 'near the right edge: pulled left to stay 8 px inside');

  const shown = () => p.eval(() => !document.getElementById('dtp').hidden);
  await p.page.keyboard.press('Escape');
  assert.equal(await shown(), false, 'Escape');
  await p.page.click('.rrow:nth-child(2) .dtfield');
  assert.equal(await shown(), true);
  await p.eval(() => { const m = document.getElementById('panels'); m.dispatchEvent(new Event('scroll')); });
  assert.equal(await shown(), false, 'the panel area scrolling');
  await p.page.click('.rrow:nth-child(2) .dtfield');
  await p.page.mouse.click(900, 40);
  assert.equal(await shown(), false, 'a press outside');
  // A press on another row's time button moves the picker to that row.
  await p.page.click('.rrow:nth-child(2) .dtfield');
  await p.page.click('.rrow:nth-child(1) .dtfield');
  assert.equal(await shown(), true);
  await p.page.click('.dtp-day:not(.is-out) >> text="20"');
  assert.deepEqual((await rowsOf(p)).map((x) => x.when),
    ['Mar 20, 2025  ·  10:00 AM', 'Mar 5, 2025  ·  10:00 AM']);
  await p.page.click('#dtpToday');
  assert.equal((await rowsOf(p))[0].when, 'Mar 3, 2025  ·  10:00 AM');
});

test('local times never pass through UTC', async (t) => {
  // 23:55 on a Monday in Los Angeles is already Tuesday in UTC.
  const p = await openSettings(pages, t, {
    timezoneId: 'America/Los_Angeles', time: '2025-03-03T23:55:00-08:00', config: config({ reminders: [] }),
  });
  await p.page.click('.nav[data-panel="reminders"]');
  await p.page.click('#addReminder');
  await type(p, '#reminderRows input[type=text]', 'Sleep');
  await p.page.click('#applyReminders');
  await p.run(0);
  assert.deepEqual((await saves(p)).at(-1).reminders, [r('Sleep', '2025-03-04T00:05')]);
  assert.equal((await rowsOf(p))[0].when, 'Mar 4, 2025  ·  12:05 AM');
});

test('a reminder-fired refresh that fails changes nothing', async (t) => {
  const p = await open(t, [r('Keep', '2025-03-04T10:00')], { answers: {} });
  await p.answer('get_config', rejects('busy'));
  await p.emit('reminder-fired');
  await p.run(0);
  assert.deepEqual((await rowsOf(p)).map((x) => x.text), ['Keep']);
});

test('Apply keeps every stored text whole; only what is typed stops at 70 characters', async (t) => {
  const long = 'call the landlord about the boiler, the leaking tap and the window that will not shut';
  assert.ok(Array.from(long).length > 70);
  const p = await open(t, [r(long, '2025-03-03T23:58')]);
  // A key at the end of the long text is refused; deleting from it works.
  await p.page.focus('#reminderRows input[type=text]');
  await p.page.keyboard.press('End');
  await p.page.keyboard.type('!');
  assert.equal(await p.eval(() => document.querySelector('#reminderRows input[type=text]').value), long);
  await p.page.click('#addReminder');
  await p.page.keyboard.type('x'.repeat(80));
  await p.page.click('#applyReminders');
  await p.run(0);
  assert.deepEqual((await saves(p)).at(-1).reminders.map((x) => x.text), [long, 'x'.repeat(70)]);
});

test('rows added or removed while Apply is out keep their own reminders', async (t) => {
  const a = r('Stand up', '2025-03-03T10:00');
  const b = r('Water', '2025-03-03T11:00');
  const c = r('Old', '2025-03-01T08:00', { done: true });
  const p = await open(t, [a, b, c], {
    answers: { save_config: () => new Promise((res) => setTimeout(() => res(null), 1000)) },
  });
  await p.page.focus('#reminderRows .rrow:nth-child(1) input[type=text]');
  await p.page.keyboard.press('End');
  await p.page.keyboard.type(' now');
  await p.page.click('#applyReminders');
  // While the save is out: the second row goes and a new one comes.
  await p.page.click('#reminderRows .rrow:nth-child(2) .iconbtn');
  await p.page.click('#addReminder');
  await p.page.keyboard.type('New');
  await p.run(1000);
  assert.deepEqual((await saves(p)).at(-1).reminders, [{ ...a, text: 'Stand up now' }, b, c]);
  await p.page.click('#applyReminders');
  await p.run(1000);
  assert.deepEqual(await state(p), ['Saved', true, null], 'the finished row is not taken for late');
  assert.deepEqual((await saves(p)).at(-1).reminders,
    [{ ...a, text: 'Stand up now' }, c, r('New', '2025-03-03T09:10')]);
});

test('a time typed in the picker survives a reminder-fired refresh', async (t) => {
  const a = r('Stand up', '2025-03-03T10:00');
  const chat = r('From the chat', '2025-03-03T12:00');
  const p = await open(t, [a]);
  await p.page.click('.dtfield');
  await p.page.click('#dtpHour');
  await p.answer('get_config', config({ reminders: [a, chat] }));
  await p.emit('reminder-fired');
  await p.run(0);
  await p.eval(() => document.getElementById('dtpHour').select());
  await p.page.keyboard.type('15');
  await p.page.keyboard.press('Escape');
  await p.page.click('#applyReminders');
  await p.run(0);
  assert.deepEqual((await saves(p)).at(-1).reminders, [{ ...a, at: '2025-03-03T15:00' }, chat]);
});

test('the picker from the keyboard: the focus goes in, Tab stays in, leaving or a panel switch closes it', async (t) => {
  const p = await open(t, [r('one', '2025-03-04T10:00'), r('two', '2025-03-05T10:00')]);
  const shown = () => p.eval(() => !document.getElementById('dtp').hidden);
  const inside = () => p.eval(() => document.getElementById('dtp').contains(document.activeElement));
  await p.page.focus('.rrow:nth-child(1) .dtfield');
  await p.page.keyboard.press('Enter');
  assert.equal(await shown(), true);
  assert.equal(await p.eval(() => document.activeElement.classList.contains('is-on')), true, 'on the picked day');
  for (const key of ['Tab', 'Shift+Tab']) {
    for (let i = 0; i < 50; i++) {
      await p.page.keyboard.press(key);
      assert.equal(await inside(), true, `${key} ${i + 1}`);
    }
  }
  // A day from the keyboard is picked like a click.
  await p.page.focus('.dtp-day:not(.is-out) >> text="7"');
  await p.page.keyboard.press('Enter');
  assert.equal((await rowsOf(p))[0].when, 'Mar 7, 2025  ·  10:00 AM');
  await p.page.keyboard.press('Escape');
  assert.equal(await shown(), false);
  assert.equal(await p.eval(() => document.activeElement === document.querySelector('.rrow:nth-child(1) .dtfield')), true,
    'Escape gives the focus back to its button');
  await p.page.keyboard.press('Enter');
  await p.eval(() => document.getElementById('addReminder').focus());
  assert.equal(await shown(), false, 'the focus gone elsewhere');
  await p.page.focus('.rrow:nth-child(2) .dtfield');
  await p.page.keyboard.press('Space');
  assert.equal(await shown(), true);
  await p.eval(() => document.querySelector('.nav[data-panel="cat"]').click());
  assert.equal(await shown(), false, 'a panel switch');
});

test('the picker\'s days from the arrow keys, and the time one Tab away', async (t) => {
  const p = await open(t, [r('one', '2025-03-04T10:00')]);
  const focused = () => p.eval(() => {
    const a = document.activeElement;
    return a.classList.contains('dtp-day') ? `day ${a.textContent}${a.classList.contains('is-on') ? '*' : ''}` : a.id;
  });
  await p.page.focus('.rrow:nth-child(1) .dtfield');
  await p.page.keyboard.press('Enter');
  // [key, the focus after it, the row's time]: each arrow picks the day it lands on.
  const steps = [
    ['ArrowRight', 'day 5*', 'Mar 5, 2025  ·  10:00 AM'],
    ['ArrowDown', 'day 12*', 'Mar 12, 2025  ·  10:00 AM'],
    ['ArrowLeft', 'day 11*', 'Mar 11, 2025  ·  10:00 AM'],
    ['ArrowUp', 'day 4*', 'Mar 4, 2025  ·  10:00 AM'],
    ['ArrowUp', 'day 25*', 'Feb 25, 2025  ·  10:00 AM'],
    ['ArrowDown', 'day 4*', 'Mar 4, 2025  ·  10:00 AM'],
    ['Tab', 'dtpHour', 'Mar 4, 2025  ·  10:00 AM'],
    ['Tab', 'dtpMinute', 'Mar 4, 2025  ·  10:00 AM'],
    ['Shift+Tab', 'dtpHour', 'Mar 4, 2025  ·  10:00 AM'],
    ['Shift+Tab', 'day 4*', 'Mar 4, 2025  ·  10:00 AM'],
    ['Shift+Tab', 'dtpNext', 'Mar 4, 2025  ·  10:00 AM'],
  ];
  for (const [key, focus, when] of steps) {
    await p.page.keyboard.press(key);
    assert.deepEqual([await focused(), (await rowsOf(p))[0].when], [focus, when], key);
  }
  assert.equal(await p.eval(() => document.getElementById('dtpMonth').textContent), 'March 2025');
  // On another month than the picked day's, its first day is the grid's stop.
  await p.page.keyboard.press('Enter');  // Next month
  await p.page.keyboard.press('Tab');
  assert.equal(await focused(), 'day 1');
  await p.page.keyboard.press('ArrowRight');
  assert.deepEqual([await focused(), (await rowsOf(p))[0].when], ['day 2*', 'Apr 2, 2025  ·  10:00 AM']);
});

test('a reminder-fired refresh takes the patrol switch the tray changed, so the next save keeps it', async (t) => {
  const a = r('Call the bank', '2025-03-03T09:30');
  const p = await open(t, [a]);
  // The tray switched patrol off, and the reminder fired, before the next status poll.
  await p.answer('get_config', config({ enabled: false, reminders: [{ ...a, done: true }] }));
  await p.emit('reminder-fired');
  await p.run(0);
  await type(p, '#countdown', '4');
  await p.run(400);
  const last = (await saves(p)).at(-1);
  assert.equal(last.enabled, false, 'the page sent its stale switch');
  assert.equal(await p.eval(() => document.getElementById('enabled').checked), false);
});
