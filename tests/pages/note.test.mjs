// The note and chat popup on the stand-in host: how a line is sorted and sent, saving and
// closing, the conversation log and the window's height, the automatic close after an order,
// the chips and the help list, the demo events, and the page's policy.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePages, rejects } from './harness.mjs';

const pages = usePages();

// The chat's stand-in: "slow …" lines and "/… slow" orders answer after 2 s, orders are carried out.
function chat(args) {
  const text = args.text;
  const reply = {
    title: 'Re: ' + text,
    lines: text.includes('list') ? ['one', '<b>two</b>'] : [],
    bubble: 'ok',
    did: text.startsWith('/') && text !== '/help',
  };
  if (!text.startsWith('slow') && !text.endsWith(' slow')) return reply;
  return new Promise((resolve) => setTimeout(() => resolve(reply), 2000));
}

function open(t, opts = {}) {
  return pages.open(t, '/note.html', {
    viewport: { width: 340, height: 200 },
    ...opts,
    answers: { ask: chat, add_note: [], ...(opts.answers || {}) },
  });
}

const names = async (p) => (await p.calls()).map((c) => c.name).filter((n) => n !== 'jslog');
const lastArgs = async (p, name) => (await p.calls(name)).at(-1)?.args;
const hintOf = (p) => p.eval(() => {
  const h = document.getElementById('hint');
  return { text: h.textContent, cls: h.className };
});
// The log as [kind, text, lines] rows: q for a sent line, a for an answer.
const logRows = (p) => p.eval(() => [...document.querySelectorAll('#log > .q, #log > .a')].map((e) =>
  e.classList.contains('q')
    ? ['q', e.lastChild.textContent]
    : ['a', e.querySelector('.title').textContent, [...e.querySelectorAll('li')].map((li) => li.textContent)]));

async function typeIn(p, text) {
  await p.page.fill('#text', text);
}
async function enter(p, text) {
  await typeIn(p, text);
  await p.page.press('#text', 'Enter');
}
async function reopen(p) {
  await p.emit('note-open');
  await p.clearCalls();
}

test('a line is sorted by its shape: hint, filled button and what Enter sends', async (t) => {
  const p = await open(t);
  const cases = [
    // [line, hint, Ask button label and class, Save class, command, sent text]
    ['hi', 'Enter asks the cat', 'Ask', '', 'ghost', 'ask', 'hi?'],
    ['Hello cat!', 'Enter asks the cat', 'Ask', '', 'ghost', 'ask', 'Hello cat!?'],
    ['good morning!', 'Enter asks the cat', 'Ask', '', 'ghost', 'ask', 'good morning!?'],
    ['battery?', 'Enter asks the cat', 'Ask', '', 'ghost', 'ask', 'battery?'],
    ['hello there friend', 'Enter saves a note', 'Ask', 'ghost', '', 'add_note', 'hello there friend'],
    ['hi, remember the milk', 'Enter saves a note', 'Ask', 'ghost', '', 'add_note', 'hi, remember the milk'],
    ['reminder: the stopwatch', 'Enter saves a note', 'Ask', 'ghost', '', 'add_note', 'reminder: the stopwatch'],
    ['  /timer 25  ', 'Enter runs the command', 'Run', 'do', 'ghost', 'ask', '/timer 25'],
    ['remind me to call Pell at 5', 'Enter runs the command', 'Run', 'do', 'ghost', 'ask',
      'remind me to call Pell at 5?'],
    ['snooze 30', 'Enter runs the command', 'Run', 'do', 'ghost', 'ask', 'snooze 30?'],
    ['/remind call Pell', 'e.g. call Pell at 5pm', 'Run', 'do', 'ghost', 'ask', '/remind call Pell'],
    ['/remind call Pell at 17:30', 'Enter runs the command', 'Run', 'do', 'ghost', 'ask',
      '/remind call Pell at 17:30'],
    ['remind me at 5pm', 'Enter runs the command', 'Run', 'do', 'ghost', 'ask', 'remind me at 5pm?'],
    // Other scripts' question marks ask, as typed (no "?" added after them).
    ...['كم الساعة؟', 'weather？', '天気？', 'τι ώρα είναι\u037E', 'ሰዓት ስንት ነው፧', 'uptime⸮', 'uptime﹖']
      .map((q) => [q, 'Enter asks the cat', 'Ask', '', 'ghost', 'ask', q]),
  ];
  for (const [line, hint, label, askClass, saveClass, command, sent] of cases) {
    await reopen(p);
    await typeIn(p, line);
    const shown = await p.eval(() => ({
      hint: document.getElementById('hint').textContent,
      label: document.getElementById('ask').textContent,
      ask: document.getElementById('ask').className,
      save: document.getElementById('save').className,
    }));
    assert.deepEqual(shown, { hint, label, ask: askClass, save: saveClass }, line);
    await p.page.press('#text', 'Enter');
    assert.deepEqual(await p.calls(command).then((c) => c.map((x) => x.args.text)), [sent], line);
    assert.equal(await p.eval(() => document.getElementById('text').value), '', line);
  }
});

test('the buttons: Ask adds the "?", Save keeps any line as a note, Shift+Enter a line break', async (t) => {
  const p = await open(t);
  await typeIn(p, 'what is the time');
  await p.page.click('#ask');
  assert.equal((await lastArgs(p, 'ask')).text, 'what is the time?');

  await reopen(p);
  await typeIn(p, 'battery?');
  await p.page.click('#save');
  assert.deepEqual(await names(p), ['add_note', 'size_note', 'close_note']);
  assert.equal((await lastArgs(p, 'add_note')).text, 'battery?');

  await reopen(p);
  await p.page.focus('#text');
  await p.page.keyboard.type('  milk');
  await p.page.keyboard.press('Shift+Enter');
  await p.page.keyboard.type('eggs  ');
  await p.page.keyboard.press('Enter');
  assert.equal((await lastArgs(p, 'add_note')).text, 'milk\neggs');

  await reopen(p);
  await p.page.press('#text', 'Enter');  // an empty box: nothing
  assert.deepEqual(await names(p), []);
});

test('Enter on a note saves it, then shrinks and hides the window; Escape saves nothing', async (t) => {
  const p = await open(t);
  await enter(p, 'buy milk');
  assert.deepEqual(await p.calls().then((c) => c.map(({ name, args }) => [name, args])), [
    ['add_note', { text: 'buy milk' }],
    ['size_note', { height: 0 }],
    ['close_note', {}],
  ]);

  await reopen(p);
  await typeIn(p, 'buy bread');
  await p.page.press('#text', 'Escape');
  assert.deepEqual(await names(p), ['size_note', 'close_note']);
  assert.equal(await p.eval(() => document.getElementById('text').value), '');
});

test('a note that cannot be stored stays in the box, and the popup says why', async (t) => {
  const p = await open(t, { answers: { add_note: rejects('disk full') } });
  await enter(p, 'buy milk');
  assert.deepEqual((await names(p)).filter((n) => n !== 'size_note'), ['add_note']);
  assert.equal(await p.eval(() => document.getElementById('text').value), 'buy milk');
  const [[, title, lines]] = await logRows(p);
  assert.match(title, /not saved/);
  assert.deepEqual(lines, ['disk full']);
  // Stored on a second try, it closes as usual.
  await p.answer('add_note', []);
  await p.page.press('#text', 'Enter');
  assert.deepEqual((await names(p)).slice(-3), ['add_note', 'size_note', 'close_note']);
});

test('keys typed after Enter, before the store answers, stay in the box and keep the popup open', async (t) => {
  // The store answers 300 ms after each note, and fails the one named "fifth".
  const slowStore = (a) => new Promise((resolve, reject) => setTimeout(() => (a.text === 'fifth'
    ? reject(new Error('disk full')) : resolve({ notes: [], cut: false })), 300));
  const p = await open(t, { answers: { add_note: slowStore } });
  const box = () => p.eval(() => document.getElementById('text').value);
  await enter(p, 'first');
  await p.page.keyboard.type('second');
  await p.run(300);
  assert.equal(await box(), 'second');
  assert.deepEqual(await names(p), ['add_note', 'size_note']);  // no close
  assert.deepEqual((await logRows(p)).at(-1), ['a', 'Noted.', []]);
  await p.page.press('#text', 'Enter');
  await p.run(300);
  assert.deepEqual((await p.calls('add_note')).map((c) => c.args.text), ['first', 'second']);
  assert.deepEqual((await names(p)).slice(-2), ['size_note', 'close_note']);

  // Enter on the second line while the first is still on its way stores both, in order.
  await reopen(p);
  await enter(p, 'third');
  await p.page.keyboard.type('fourth');
  await p.page.press('#text', 'Enter');
  await p.run(300);
  await p.run(300);
  assert.deepEqual((await p.calls('add_note')).map((c) => c.args.text), ['third', 'fourth']);
  assert.deepEqual((await names(p)).slice(-2), ['size_note', 'close_note']);
  assert.equal(await box(), '');

  // A failed store puts its line back ahead of what was typed since.
  await reopen(p);
  await enter(p, 'fifth');
  await p.page.keyboard.type('sixth');
  await p.run(300);
  assert.equal(await box(), 'fifth\nsixth');
});

test('a note the store cut is told, and the popup stays for it to be read', async (t) => {
  const p = await open(t, { answers: { add_note: { notes: [], cut: true } } });
  await enter(p, 'x'.repeat(4100));
  assert.deepEqual(await names(p), ['add_note', 'size_note']);
  const [[, title, lines]] = await logRows(p);
  assert.match(title, /cut/);
  assert.match(title, /4,000 characters/);
  assert.equal(lines.length, 1);
  assert.equal(await p.eval(() => document.getElementById('text').value), '');
});

test('a 1 MiB paste is cut to a note\'s 4,000 characters before they are looked at, and said so', async (t) => {
  const p = await open(t);
  await p.eval(() => {
    window.__segmented = 0;
    const segment = Intl.Segmenter.prototype.segment;
    Intl.Segmenter.prototype.segment = function (s) {
      window.__segmented += String(s).length;
      return segment.call(this, s);
    };
  });
  await typeIn(p, 'start: ');
  await p.eval((t) => {
    const box = document.getElementById('text');
    box.focus();
    box.setSelectionRange(box.value.length, box.value.length);
    const data = new DataTransfer();
    data.setData('text/plain', t);
    const e = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
    if (box.dispatchEvent(e)) document.execCommand('insertText', false, t);
  }, 'b'.repeat(1 << 20));
  const value = await p.eval(() => document.getElementById('text').value);
  assert.ok(value === 'start: ' + 'b'.repeat(4000 - 7), `the box holds ${value.length} characters`);
  assert.ok(await p.eval(() => window.__segmented) < 10000, 'only what fits is split into graphemes');
  const [[, title]] = await logRows(p);
  assert.match(title, /paste was cut/);
  // A paste that fits goes in whole, and says nothing.
  await p.page.press('#text', 'Escape');
  await reopen(p);
  await p.page.focus('#text');
  await p.page.keyboard.insertText('short');
  assert.equal(await p.eval(() => document.getElementById('text').value), 'short');
});

test('leaving the window saves a note once and drops a question; a chip click is no leaving', async (t) => {
  const p = await open(t);
  const blur = () => p.eval(() => { window.dispatchEvent(new FocusEvent('blur')); });
  await typeIn(p, 'buy milk');
  await blur();
  await blur();  // the hide takes the focus away again
  assert.deepEqual(await names(p), ['add_note', 'size_note', 'close_note']);
  assert.equal((await lastArgs(p, 'add_note')).text, 'buy milk');

  await reopen(p);
  await typeIn(p, 'battery?');
  await blur();
  assert.deepEqual(await names(p), ['size_note', 'close_note']);

  // The box loses the focus to a chip; the window keeps it: nothing is saved or closed.
  await reopen(p);
  await typeIn(p, 'buy milk');
  await p.page.click('.chips .chip:nth-child(2)');  // memory?
  await p.page.click('#help');
  await p.page.click('#log .help .chip.do');        // /timer 25
  assert.deepEqual(await names(p), ['ask', 'size_note', 'size_note', 'ask', 'size_note']);
  assert.deepEqual((await p.calls('ask')).map((c) => c.args.text), ['memory?', '/timer 25']);
  assert.equal(await p.eval(() => document.getElementById('text').value), 'buy milk');
});

test('answers join the log with their lines, in the order they arrive; the window fits them', async (t) => {
  const p = await open(t);
  await enter(p, 'slow cpu?');
  assert.deepEqual(await logRows(p), []);
  await p.run(2000);
  await enter(p, 'list disks?');
  assert.deepEqual(await logRows(p), [
    ['q', 'slow cpu?'], ['a', 'Re: slow cpu?', []],
    ['q', 'list disks?'], ['a', 'Re: list disks?', ['one', '<b>two</b>']],
  ]);
  // Sent while the first is pending, the second answer arrives first.
  await enter(p, 'slow uptime?');
  await enter(p, 'internet?');
  await p.run(2000);
  assert.deepEqual((await logRows(p)).slice(4).filter(([k]) => k === 'q'),
    [['q', 'internet?'], ['q', 'slow uptime?']]);
  assert.equal(await p.eval(() => document.querySelectorAll('#log b').length), 0, 'lines are text');

  // The box has shrunk for the log; at the height asked for, the whole log shows.
  assert.equal(await p.eval(() => document.getElementById('text').offsetHeight), 62);
  const height = (await lastArgs(p, 'size_note')).height;
  assert.ok(height > 200, `asked for ${height}`);
  await p.resize(340, Math.round(height));
  const overflow = await p.eval(() => {
    const log = document.getElementById('log');
    return log.scrollHeight - log.clientHeight;
  });
  assert.ok(overflow <= 3, `the log still scrolls by ${overflow} px`);
});

test('an answer that arrives after the popup closed is dropped', async (t) => {
  const p = await open(t);
  await enter(p, 'slow weather?');
  await p.page.press('#text', 'Escape');
  await p.emit('note-open');
  await p.run(2500);
  assert.deepEqual(await logRows(p), []);
  assert.equal(await p.eval(() => document.getElementById('log').hidden), true);
  // The next conversation answers as usual.
  await enter(p, 'uptime?');
  assert.deepEqual(await logRows(p), [['q', 'uptime?'], ['a', 'Re: uptime?', []]]);
});

test('a failed ask shows its failure line and never closes; a bare reply shows what it has', async (t) => {
  const p = await open(t, { answers: { ask: rejects('Command ask not found', 'not_found') } });
  await enter(p, '/snooze 30');
  assert.deepEqual(await logRows(p), [['q', '/snooze 30'], ['a', 'Something went wrong asking that.', []]]);
  await p.run(6000);
  assert.deepEqual(await p.calls('close_note'), []);

  await p.answer('ask', { bubble: 'hm' });
  await enter(p, 'memory?');
  assert.deepEqual((await logRows(p)).slice(2), [['q', 'memory?'], ['a', '', []]]);
});

test('after an order the popup closes in 5 s, unless a key was pressed', async (t) => {
  const p = await open(t);
  await enter(p, '/snooze 30');
  assert.deepEqual(await hintOf(p), { text: 'Done — closing in 5 s', cls: 'hint do' });
  await p.run(4900);
  assert.deepEqual(await p.calls('close_note'), []);
  await p.run(200);
  assert.equal((await p.calls('close_note')).length, 1);
  assert.deepEqual(await logRows(p), []);

  await reopen(p);
  await enter(p, '/timer 25');
  await p.run(2000);
  await p.page.keyboard.press('a');
  assert.deepEqual(await hintOf(p), { text: 'Enter saves a note', cls: 'hint' });
  await p.run(6000);
  assert.deepEqual(await p.calls('close_note'), []);

  // An answer to a question is for reading: no close.
  await reopen(p);
  await enter(p, '/stop');
  await enter(p, 'battery?');
  await p.run(6000);
  assert.deepEqual(await p.calls('close_note'), []);
});

test('the help list is built once a conversation and hides the quick row', async (t) => {
  const p = await open(t);
  const shape = () => p.eval(() => ({
    lists: document.querySelectorAll('#log .help').length,
    helping: document.body.classList.contains('helping'),
    chipsShown: getComputedStyle(document.getElementById('chips')).display !== 'none',
    asks: [...document.querySelectorAll('#log .help .chip:not(.do)')].map((c) => c.textContent).length,
    orders: [...document.querySelectorAll('#log .help .chip.do')].map((c) => c.textContent).length,
  }));
  assert.equal((await shape()).chipsShown, true);
  await p.page.click('#help');
  await p.page.click('#help');
  assert.deepEqual(await shape(), { lists: 1, helping: true, chipsShown: false, asks: 11, orders: 8 });
  assert.equal(await p.eval(() => document.activeElement.id), 'text');
  await p.page.press('#text', 'Escape');
  await p.emit('note-open');
  assert.deepEqual(await shape(), { lists: 0, helping: false, chipsShown: true, asks: 0, orders: 0 });
  await p.page.click('#help');
  assert.equal((await shape()).lists, 1);
});

test('the quick row, and the reminder chip that asks for the user\'s own words', async (t) => {
  const p = await open(t);
  const row = await p.eval(() => [...document.querySelectorAll('#chips .chip')]
    .map((c) => [c.textContent, c.classList.contains('do'), c.title]));
  assert.deepEqual(row.map(([text, order]) => [text, order]), [
    ['battery?', false], ['memory?', false], ['weather?', false], ['closed today?', false],
    ['/timer 25', true], ['/snooze 30', true], ['/remind…', true],
  ]);
  assert.equal(row[3][2], "today's closed tabs");
  assert.equal(row[6][2], 'a one-off reminder; the time can go anywhere');

  await p.page.click('#chips .chip:nth-child(7)');
  assert.deepEqual(await p.calls('ask'), []);
  assert.deepEqual(await logRows(p), [['a', 'Tell me what, and when', [
    'remind me to call Pell at 5 am', '/remind call Pell at 5pm', '/remind 17:30 call Pell',
    'The time can go anywhere. Today, or tomorrow if that time has passed.']]]);
  const box = await p.eval(() => {
    const b = document.getElementById('text');
    return [b.value, b.selectionStart, document.activeElement === b];
  });
  assert.deepEqual(box, ['/remind ', 8, true]);
  assert.equal((await hintOf(p)).text, 'e.g. call Pell at 5pm');
  await p.page.keyboard.type('call Pell at 5pm');
  await p.page.keyboard.press('Enter');
  assert.equal((await lastArgs(p, 'ask')).text, '/remind call Pell at 5pm');
});

test('an Enter that an input method is composing with sends nothing', async (t) => {
  const p = await open(t);
  await typeIn(p, 'hi');
  await p.eval(() => {
    const box = document.getElementById('text');
    box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', isComposing: true, bubbles: true }));
    // WebKit sends the committing key as keyCode 229, after compositionend.
    box.dispatchEvent(new CompositionEvent('compositionstart'));
    box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    box.dispatchEvent(new CompositionEvent('compositionend'));
    const late = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true });
    Object.defineProperty(late, 'keyCode', { value: 229 });
    box.dispatchEvent(late);
  });
  assert.deepEqual(await names(p), []);
  assert.equal(await p.eval(() => document.getElementById('text').value), 'hi');
  await p.page.press('#text', 'Enter');
  assert.equal((await lastArgs(p, 'ask')).text, 'hi?');
});

test('note-demo types a line a key at a time and asks it, or closes', async (t) => {
  const p = await open(t);
  await p.emit('note-demo', { action: 'type', text: 'hi' });
  const value = () => p.eval(() => document.getElementById('text').value);
  await p.run(70);
  assert.equal(await value(), 'h');
  await p.run(70);
  assert.equal(await value(), 'hi');
  assert.equal((await hintOf(p)).text, 'Enter asks the cat');
  await p.run(499);
  assert.deepEqual(await p.calls('ask'), []);
  await p.run(1);
  assert.equal((await lastArgs(p, 'ask')).text, 'hi?');

  await p.emit('note-demo', { action: 'wave' });
  await p.emit('note-demo', 'close');
  assert.deepEqual(await p.calls('close_note'), []);
  await p.emit('note-demo', { action: 'close', text: '' });
  assert.equal((await p.calls('close_note')).length, 1);

  // A close stops a demo that is still typing.
  await reopen(p);
  await p.emit('note-demo', { action: 'type', text: 'memory' });
  await p.run(150);
  await p.emit('note-demo', { action: 'close' });
  await p.run(2000);
  assert.deepEqual(await p.calls('ask'), []);
});

test('the page keeps to its policy and its nonced style applies', async (t) => {
  const p = await open(t);
  await enter(p, 'list all?');
  await p.page.click('#help');
  const look = await p.eval(() => ({
    card: getComputedStyle(document.querySelector('.card')).backgroundColor,
    styled: document.querySelectorAll('[style]').length,
    policy: document.querySelector('meta[http-equiv="Content-Security-Policy"]').content,
    focused: document.activeElement.id,
  }));
  assert.deepEqual(look, {
    card: 'rgb(20, 25, 36)',
    styled: 0,
    policy: "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'",
    focused: 'text',
  });
  assert.deepEqual(await p.listeners(), { 'note-open': 1, 'note-demo': 1 });
});

test('without a host the page is inert', async (t) => {
  const p = await open(t, { host: false });
  await enter(p, 'hi');
  await p.page.click('#ask');
  await p.page.click('#help');
  const state = await p.eval(() => ({
    chips: document.querySelectorAll('.chip').length,
    value: document.getElementById('text').value,
    log: document.getElementById('log').hidden,
    hint: document.getElementById('hint').textContent,
  }));
  assert.deepEqual(state, { chips: 0, value: 'hi\n', log: true, hint: 'Enter saves a note' });
});

test('the close promised after an order: kept through keys that type nothing, never promised beside a line', async (t) => {
  const p = await open(t);
  for (const key of ['Shift', 'ArrowLeft', 'Control', 'Home']) {
    await reopen(p);
    await enter(p, '/snooze 30');
    await p.run(1000);
    await p.page.keyboard.press(key);
    assert.deepEqual(await hintOf(p), { text: 'Done — closing in 5 s', cls: 'hint do' }, key);
    await p.run(4100);
    assert.equal((await p.calls('close_note')).length, 1, `${key} alone leaves the close armed`);
  }
  // An order from a chip beside a half-typed line: the popup stays, and says so.
  await reopen(p);
  await typeIn(p, 'buy mi');
  await p.page.click('#chips .chip:nth-child(6)');  // /snooze 30
  await p.run(0);
  assert.deepEqual((await p.calls('ask')).at(-1).args, { text: '/snooze 30' });
  assert.deepEqual(await hintOf(p), { text: 'Enter saves a note', cls: 'hint' });
  await p.run(6000);
  assert.deepEqual(await p.calls('close_note'), []);
});

test('order words end where a word ends in any script', async (t) => {
  const p = await open(t);
  const cases = [
    // [line, hint]
    ['stopé', 'Enter saves a note'],
    ['Stop!', 'Enter runs the command'],
    ['hideß me', 'Enter saves a note'],
    ['wake up', 'Enter runs the command'],
    ['remindé 5', 'Enter saves a note'],
    ['remind me at 5', 'Enter runs the command'],
    ['/remind call Pell at 5é', 'e.g. call Pell at 5pm'],
    ['/remind call Pell at ٥', 'e.g. call Pell at 5pm'],
  ];
  for (const [line, want] of cases) {
    await typeIn(p, line);
    assert.equal((await hintOf(p)).text, want, line);
  }
});

test('the log\'s scroll bar stands beside its text, not over it', async (t) => {
  const lines = Array.from({ length: 40 }, (_, i) => `line ${i} `.padEnd(60, 'w'));
  const p = await open(t, { answers: { ask: { title: 'long', lines } } });
  await enter(p, 'list?');
  await p.resize(340, 420);
  const seen = await p.eval(() => {
    const log = document.getElementById('log');
    const box = log.getBoundingClientRect();
    const ends = [...log.querySelectorAll('li')].map((li) => li.getBoundingClientRect().right);
    return { overflows: log.scrollHeight > log.clientHeight, bar: log.offsetWidth - log.clientWidth,
      textEnd: Math.max(...ends), barStart: box.left + log.clientLeft + log.clientWidth };
  });
  assert.equal(seen.overflows, true);
  assert.ok(seen.bar >= 6, `the bar takes ${seen.bar} px of its own`);
  assert.ok(seen.textEnd <= seen.barStart, `text to ${seen.textEnd}, the bar from ${seen.barStart}`);
});

test('every showing keeps every key typed into it, those before "note-open" included', async (t) => {
  const p = await open(t);
  const value = () => p.eval(() => document.getElementById('text').value);
  // The host shows the window again, the user types at once, and only then does the page hear
  // of it; in the conversation before, the focus was in the box or on a chip.
  for (const [before, after, chipFirst] of [['me', 'mory?', false], ['up', 'time?', true]]) {
    await enter(p, 'cpu?');
    if (chipFirst) await p.page.click('.chips .chip');
    await p.page.keyboard.press('Escape');
    assert.equal((await p.calls('close_note')).length, 1, 'closed');
    await p.clearCalls();
    await p.page.keyboard.type(before);
    await p.emit('note-open');
    await p.page.keyboard.type(after);
    assert.equal(await value(), before + after);
    await p.page.keyboard.press('Enter');
    assert.deepEqual((await p.calls('ask')).map((c) => c.args.text), [before + after]);
  }
  // A second "note-open" while the popup shows (the cat double-clicked again) keeps the line.
  await p.page.keyboard.type('half a line');
  await p.emit('note-open');
  await p.page.keyboard.type(' more');
  assert.equal(await value(), 'half a line more');
});

test('after an order, whatever the user types keeps the popup open, wherever the focus was', async (t) => {
  const p = await open(t);
  const value = () => p.eval(() => document.getElementById('text').value);
  // Typed with the focus nowhere (a click on the log), on a chip or on a button: the keys go
  // into the box.
  for (const place of ['', '.chips .chip:nth-child(2)', '#help']) {
    await reopen(p);
    await enter(p, '/snooze 30');
    await p.run(1000);
    await p.eval((sel) => {
      if (sel) document.querySelector(sel).focus(); else document.activeElement.blur();
    }, place);
    await p.page.keyboard.type('next line');
    assert.equal(await value(), 'next line', place);
    await p.run(6000);
    assert.deepEqual(await p.calls('close_note'), [], place);
    await p.page.keyboard.press('Escape');
  }
  // Blanks alone are text too; so is a word an input method is still composing.
  await reopen(p);
  await enter(p, '/stop');
  await p.page.keyboard.press('Shift+Enter');
  await p.run(6000);
  assert.deepEqual(await p.calls('close_note'), [], 'a line break');
  await p.page.keyboard.press('Escape');
  await reopen(p);
  await enter(p, '/stop');
  const compose = (kind) => p.eval((k) => {
    document.getElementById('text').dispatchEvent(new CompositionEvent(k));
  }, kind);
  await compose('compositionstart');
  await p.run(6000);
  assert.deepEqual(await p.calls('close_note'), [], 'composing');
  await compose('compositionend');
  // An order answered while the next line is being written promises no close.
  await p.page.keyboard.press('Escape');
  await reopen(p);
  await enter(p, '/timer slow');
  await p.run(500);
  await p.page.keyboard.type(' ');
  await p.run(2000);
  assert.equal((await p.calls('ask')).length, 1);
  assert.deepEqual(await hintOf(p), { text: 'Enter saves a note', cls: 'hint' });
  await p.run(6000);
  assert.deepEqual(await p.calls('close_note'), []);
});
