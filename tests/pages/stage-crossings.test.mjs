// Where two behaviours of the overlay meet: an entrance cut short, a nudge during a focus
// session, a card or a glass held while something else takes the cat, and what the user then
// sees.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { usePages, SRC } from './harness.mjs';
import { openPet, snap, bust, record, recorded, clickCat as click } from './stage-helpers.mjs';

const pages = usePages();

const HANDS = { cursor: () => window.__cursor || null };

/** What the overlay shows of the session, the cards and the glass. */
function shows(p) {
  return p.eval(() => {
    const seen = (id) => {
      const e = document.getElementById(id);
      return !!e && !e.hidden && Number(getComputedStyle(e).opacity) > 0.5;
    };
    const text = (id) => (document.getElementById(id) || {}).textContent;
    return {
      placard: seen('placard'),
      placardY: gsap.getProperty(document.getElementById('placard'), 'y'),
      clock: text('placardMin') + ':' + text('placardSec'),
      card: seen('announce'),
      label: text('announceLabel'),
      head: text('announceHead'),
      glass: seen('glass'),
      pose: Cat.getState(),
    };
  });
}


/** "session" events once a second, counting down from `from`. */
async function runSession(p, seconds, from = 600) {
  for (let i = 0; i < seconds; i++) {
    await p.emit('session', { running: true, remaining: from - i, total: 600 });
    await p.run(1000);
  }
}

/** Runs the clock in steps of `step` ms until `fn` (run in the page) is true; false at `max`. */
async function runUntil(p, fn, max = 10000, step = 20) {
  for (let t = 0; t < max; t += step) {
    if (await p.eval(fn)) return true;
    await p.run(step);
  }
  return false;
}

/** Any element of the page that shows the entrance's chip. */
const chipOnPage = (p) => p.eval(() =>
  Array.from(document.querySelectorAll('div')).some((e) => e.textContent === '\u25B6Shorts'));

test('a click during the "catch" crouch or swat hands the cat back: a reminder then shows', async (t) => {
  const moments = {
    // The step back after the crouch: the box slides left.
    crouch: () => {
      const pet = document.getElementById('pet');
      return gsap.getProperty(pet, 'scaleX') > 1.04 || window.__crouchX !== undefined &&
        gsap.getProperty(pet, 'x') < window.__crouchX - 3;
    },
    swat: () => window.__rec.swipes.length > 0,
  };
  for (const [moment, reached] of Object.entries(moments)) {
    const p = await openPet(pages, t, { greet: false, answers: { promo_intro: 'catch' } });
    await record(p);
    assert.ok(await runUntil(p, reached), moment);
    if (moment === 'crouch') {
      await p.eval(() => { window.__crouchX = gsap.getProperty(document.getElementById('pet'), 'x'); });
      await p.run(170);
    } else {
      await p.run(200);
    }
    await click(p);
    await p.run(6000);
    assert.equal(await chipOnPage(p), false, `${moment}: the chip is gone`);
    await p.emit('reminder', { text: 'Stand up', at: '' });
    await p.run(5000);
    const c = await shows(p);
    assert.deepEqual([c.card, c.head], [true, 'Stand up'], moment);
    await p.close();
  }
});

test('water during a focus session waits without taking the placard down or holding a reminder', async (t) => {
  const p = await openPet(pages, t, { answers: HANDS });
  await runSession(p, 6);
  assert.ok((await shows(p)).placard);
  await p.emit('water');
  await runSession(p, 20, 594);
  let c = await shows(p);
  assert.deepEqual([c.placard, c.glass, c.clock], [true, false, '9:34'], 'the clock stays up');
  await p.emit('reminder', { text: 'Stretch', at: '' });
  await runSession(p, 6, 574);
  c = await shows(p);
  assert.deepEqual([c.card, c.head], [true, 'Stretch'], 'the reminder is not held back');
  await click(p);
  await runSession(p, 6, 568);
  assert.deepEqual([(await shows(p)).placard, (await shows(p)).glass], [true, false]);
  // Once the session is over the glass comes.
  await p.emit('session', { running: false, remaining: 0, total: 600 });
  await p.run(8000);
  assert.equal((await shows(p)).glass, true);
});

test('after a click on the cat holding the placard the card is back in place within a moment', async (t) => {
  const p = await openPet(pages, t);
  await runSession(p, 8);
  assert.ok(Math.abs((await shows(p)).placardY) < 6);
  await click(p);
  await runSession(p, 2, 592);
  const c = await shows(p);
  assert.ok(c.placard && Math.abs(c.placardY) < 6, `the placard stands ${c.placardY} px low`);
});

test('a new size for the cat while it holds the placard: it holds the card again at its new peek line', async (t) => {
  // Once with the card up, once while it is still on its way up.
  for (const before of [8, 1]) {
    const p = await openPet(pages, t);
    await runSession(p, before);
    await p.emit('config-changed', { cat: { scale: 1.25 } });
    await runSession(p, 6, 600 - before);
    const [y, peek] = await p.eval(() => {
      const u = 1.25;
      return [gsap.getProperty(document.getElementById('pet'), 'y'), innerHeight - 137 * u + 68 * u];
    });
    assert.ok((await shows(p)).placard, 'the placard is up');
    assert.ok(Math.abs(y - peek) < 1, `the cat stands at ${y}, its peek line is ${peek} (after ${before} s)`);
  }
});

test('the session-end card takes the cat from a glass that waits or is on its way', async (t) => {
  const cases = [
    // The session ends with its own event only.
    async (p) => { await p.emit('session-done', { minutes: 10 }); },
    // It is stopped first and its end comes a moment later, when the glass is already out.
    async (p) => {
      await p.emit('session', { running: false, remaining: 0, total: 600 });
      await p.run(2500);
      await p.emit('session-done', { minutes: 10 });
    },
  ];
  for (const [i, end] of cases.entries()) {
    const p = await openPet(pages, t, { answers: HANDS });
    await p.eval(() => { window.__cursor = [1000, 500]; });
    await runSession(p, 4);
    await p.emit('water');
    await runSession(p, 10, 596);
    await end(p);
    await p.run(3500);
    const c = await shows(p);
    assert.deepEqual([c.card, c.label, c.glass], [true, 'Session complete \u00b7 10 minutes', false], `case ${i}`);
    await p.close();
  }
});

test('a click during an intervention snoozes it while a reminder card or a glass waits', async (t) => {
  const holds = {
    reminder: async (p) => { await p.emit('reminder', { text: 'Stretch', at: '' }); },
    glass: async (p) => { await p.emit('water'); },
  };
  for (const [what, hold] of Object.entries(holds)) {
    const p = await openPet(pages, t, { answers: HANDS });
    await hold(p);
    await p.run(15000);
    await p.emit('bust', bust({ countdown: 5 }));
    await p.run(1500);
    await click(p);
    await p.run(600);
    assert.equal((await p.calls('snooze')).length, 1, `${what}: snooze was called`);
    assert.equal((await snap(p)).bubble.text, 'Fine. 15 minutes.', what);
    await p.run(1000);
    const c = await shows(p);
    assert.deepEqual([c.card, c.glass], [false, false], `${what}: nothing held is left`);
    await p.run(8000);
    assert.deepEqual(await p.calls('act'), [], `${what}: nothing was closed`);
    await p.close();
  }
});

test('a glass set down again right after the last one was taken away is seen', async (t) => {
  const p = await openPet(pages, t, { answers: HANDS });
  await p.eval(() => { window.__cursor = [1000, 500]; });
  await p.emit('water');
  await p.run(20000);
  assert.equal((await shows(p)).glass, true);
  await click(p);
  await p.run(100);
  await p.emit('water');
  await p.run(6000);
  assert.equal((await shows(p)).glass, true, 'the second glass shows');
});

test('one glass at a time; water switched off brings none; bedtime takes the cat from a glass', async (t) => {
  const p = await openPet(pages, t, { answers: HANDS });
  await p.eval(() => { window.__cursor = [1000, 500]; });
  // The host's next intervals while a glass waits are that glass.
  await p.emit('water');
  await p.run(20000);
  assert.equal((await shows(p)).glass, true);
  await p.emit('water');
  await p.run(60000);
  await p.emit('water');
  await p.run(1000);
  await click(p);
  await p.run(20000);
  assert.equal((await shows(p)).glass, false, 'no second glass after the click');

  // Due while the cat is held, then switched off: it is not brought.
  const s = await snap(p);
  await p.emit('hit-down', { x: s.x + 100, y: s.y + 80 });
  await p.emit('water');
  await p.run(2000);
  await p.emit('config-changed', { cat: { scale: 1, speed: 1, wander: false }, water: { enabled: false, everyMinutes: 60 } });
  await p.emit('hit-up', { x: s.x + 100, y: s.y + 80 });
  await p.run(20000);
  assert.equal((await shows(p)).glass, false, 'water off: no glass');

  // Bedtime while a glass waits for its click: the glass goes and the cat says goodnight.
  await p.emit('water');
  await p.run(20000);
  assert.equal((await shows(p)).glass, true);
  await p.emit('bedtime', true);
  await p.run(3000);
  assert.equal((await shows(p)).glass, false, 'bedtime takes the cat from the glass');
  await p.run(2000);
  const said = (await snap(p)).bubble;
  assert.ok(said && /late|Screens off|Bed,/.test(said.text), JSON.stringify(said));
  await p.run(8000);
  assert.equal((await snap(p)).pose, 'sleep');
});

test('the glass goes when an intervention takes the cat, and does not come back', async (t) => {
  const p = await openPet(pages, t, { answers: HANDS, cat: { wander: true } });
  await p.eval(() => { window.__cursor = [1000, 500]; });
  await p.emit('water');
  await p.run(20000);
  assert.equal((await shows(p)).glass, true);
  await p.emit('bust', bust({ mode: 'nag', windowCenterX: 200 }));
  await p.run(1500);
  assert.equal((await shows(p)).glass, false, 'gone as the cat leaves');
  assert.ok(await runUntil(p, () => document.getElementById('bubbleText').textContent === 'shorts.example?',
    30000, 250), 'the nag goes on');
  await p.run(20000);
  assert.equal((await shows(p)).glass, false);
});

test('a click during the greeting or the "drop" entrance leaves the cat standing on the floor line', async (t) => {
  const cases = [
    // [entrance, the moment, run in the page]
    ['', 'rising', () => performance.now() > 500],
    ['', 'peeking', () => performance.now() > 1800],
    ['drop', 'face out', () => performance.now() > 1400],
    ['drop', 'hop', () => gsap.getProperty(document.getElementById('pet'), 'y') < innerHeight - 137 - 20],
  ];
  for (const [intro, moment, reached] of cases) {
    const p = await openPet(pages, t, { greet: false, answers: { promo_intro: intro } });
    assert.ok(await runUntil(p, reached), moment);
    await click(p);
    await p.run(5000);
    const s = await snap(p);
    assert.equal(s.y, s.floorY, `${intro || 'greeting'}, ${moment}: drawn at ${s.y}`);
    const box = (await p.calls('set_hitbox')).at(-1).args;
    // Within the hit-box's dead-band of 3 pixels.
    assert.ok(Math.abs(box.y - (s.floorY + 15)) < 3, `${intro || 'greeting'}, ${moment}: the hit-box at ${box.y}`);
    await p.close();
  }
});

test('the entrances\' props are drawn inside the part of the page the view shows', async (t) => {
  const cases = [['catch', 'div', '\u25B6Shorts'], ['drop', 'i', '\u2605']];
  for (const [intro, tag, text] of cases) {
    const p = await openPet(pages, t, { greet: false, answers: { promo_intro: intro, set_view: null } });
    // The host gives the view each size the page asks for.
    for (let i = 0; i < 8; i++) {
      const a = (await p.calls('set_view')).at(-1).args;
      const size = await p.eval(() => [innerWidth, innerHeight]);
      if (a.width !== size[0] || a.height !== size[1]) await p.resize(a.width, a.height);
      await p.run(220);
    }
    const where = await p.eval(([tg, tx]) => {
      const prop = Array.from(document.querySelectorAll(tg)).find((e) => e.textContent === tx);
      if (!prop) return null;
      const r = prop.getBoundingClientRect();
      return {
        inWorld: document.getElementById('world').contains(prop),
        rect: [r.left, r.top, r.right, r.bottom],
        view: [innerWidth, innerHeight],
      };
    }, [tag, text]);
    assert.ok(where, `${intro}: the prop is out`);
    assert.ok(where.inWorld, `${intro}: inside the page's world`);
    const [l, tp, r, b] = where.rect;
    assert.ok(l >= 0 && tp >= 0 && r <= where.view[0] && b <= where.view[1],
      `${intro}: ${JSON.stringify(where)}`);
    await p.close();
  }
});

test('"drop" says hi with the greeting\'s chin lift', async (t) => {
  const p = await openPet(pages, t, { greet: false, answers: { promo_intro: 'drop' } });
  await record(p);
  await p.run(6000);
  const rec = await recorded(p);
  const hi = rec.texts.find(([, text]) => text === 'Hi Ada');
  assert.ok(hi, 'it says hi');
  const ground = 720 - 137;
  const around = rec.heights.filter(([at]) => at >= hi[0] && at <= hi[0] + 600).map(([, y]) => y);
  assert.ok(Math.abs(Math.min(...around) - (ground - 4)) < 0.5, `lifted to ${Math.min(...around)}`);
  assert.ok(Math.abs(around.at(-1) - ground) < 0.5, 'and back');
});

test('without the card element the session-end delivery still waits for its click', async (t) => {
  const html = readFileSync(path.join(SRC, 'pet.html'), 'utf8')
    .replace(/<div id="announceScrim"[^]*?<\/div>\n<div id="announce"[^]*?\n<\/div>\n/, '');
  assert.ok(!html.includes('id="announce"'));
  const p = await openPet(pages, t, { files: { '/pet.html': html } });
  await runSession(p, 4, 60);
  await p.emit('session-done', { minutes: 1 });
  await p.run(30000);
  assert.equal((await snap(p)).pose, 'greet', 'the cat still waves');
  await click(p);
  await p.run(4000);
  assert.notEqual((await snap(p)).pose, 'greet');
});

test('a click that lifted the cat a little leaves it on the floor line, whatever it answers', async (t) => {
  const cases = {
    pat: async () => {},
    glass: async (p) => { await p.emit('water'); await p.run(20000); },
    snooze: async (p) => { await p.emit('bust', bust({ countdown: 5 })); await p.run(1500); },
  };
  for (const [what, before] of Object.entries(cases)) {
    const p = await openPet(pages, t, { answers: HANDS });
    await before(p);
    // Two moves are still a click.
    const s = await snap(p);
    await p.emit('hit-down', { x: s.x + 100, y: s.y + 80 });
    await p.emit('hit-move', { x: s.x + 100, y: s.y - 100 });
    await p.emit('hit-move', { x: s.x + 100, y: s.y - 200 });
    await p.emit('hit-up', { x: s.x + 100, y: s.y - 200 });
    await p.run(4000);
    const after = await snap(p);
    assert.equal(after.y, after.floorY, what);
    await p.close();
  }
});

test('a focus session that takes the cat from the greeting still lets a reminder through', async (t) => {
  const p = await openPet(pages, t, { greet: false });
  // The greeting has handed the position back and sits a moment with its "Hi" when the session
  // starts; the placard takes the cat before the idle life ever had it.
  await p.run(3000);
  await runSession(p, 10);
  assert.ok((await shows(p)).placard);
  await p.emit('reminder', { text: 'Stretch', at: '' });
  await runSession(p, 6, 590);
  const c = await shows(p);
  assert.deepEqual([c.card, c.head], [true, 'Stretch']);
});

test('a behaviour cut short leaves neither its words nor the cat off the floor line behind', async (t) => {
  const cases = {
    // The snooze's confirmation, taken by a warning stare.
    words: async (p) => {
      await p.emit('bust', bust({ countdown: 5 }));
      await p.run(1000);
      await click(p);
      await p.run(600);
      assert.equal((await snap(p)).bubble.text, 'Fine. 15 minutes.');
      await p.emit('status', { watching: true, label: 'x', remaining: 3 });
    },
    // A bust takes the cat from the greeting and glides it up; a pose preview takes it mid-glide.
    floor: async (p) => {
      await p.emit('bust', bust({ countdown: 3 }));
      await p.run(100);
      await p.emit('preview-state', 'sit');
    },
  };
  for (const [what, cut] of Object.entries(cases)) {
    const p = await openPet(pages, t, { greet: what === 'words' });
    await cut(p);
    await p.run(10000);
    const s = await snap(p);
    assert.deepEqual([s.bubble, s.y], [null, s.floorY], what);
    await p.close();
  }
});

test('a click on the cat holding the placard, then the session stops: the cat comes back to the floor', async (t) => {
  // A still click, a click that lifted the cat a little (two moves), and a click while the
  // card was still on its way up; the session stops before and after the ticker's next look.
  const cases = [
    { up: 8, moves: 0, stopAfter: 0 }, { up: 8, moves: 0, stopAfter: 700 },
    { up: 8, moves: 2, stopAfter: 0 }, { up: 8, moves: 2, stopAfter: 700 },
    { up: 1, moves: 0, stopAfter: 700 }, { up: 1, moves: 2, stopAfter: 700 },
  ];
  for (const [i, c] of cases.entries()) {
    const p = await openPet(pages, t);
    await runSession(p, c.up);
    const s = await snap(p);
    await p.emit('hit-down', { x: s.x + 100, y: s.y + 80 });
    for (let k = 1; k <= c.moves; k++) await p.emit('hit-move', { x: s.x + 100, y: s.y + 80 - 150 * k });
    await p.emit('hit-up', { x: s.x + 100, y: s.y + 80 - 150 * c.moves });
    await p.run(c.stopAfter);
    await p.emit('session', { running: false, remaining: 0, total: 600 });
    await p.run(4000);
    const after = await snap(p);
    const shown = await shows(p);
    assert.ok(Math.abs(after.y - after.floorY) < 0.5 && !shown.placard && after.pose !== 'bored',
      `case ${i}: the cat is at ${after.y} (floor ${after.floorY}), ${after.pose}, placard ${shown.placard}`);
    await p.close();
  }
});

test('the session-end card waits for a hand that holds the cat longer than two minutes', async (t) => {
  const p = await openPet(pages, t);
  const s = await snap(p);
  await p.emit('hit-down', { x: s.x + 100, y: s.y + 80 });
  await p.emit('session-done', { minutes: 25 });
  for (let k = 0; k < 15; k++) {
    await p.run(10000);
    await p.emit('hit-move', { x: s.x + 100 + 10 * (k % 2), y: s.y + 80 });
  }
  assert.equal((await shows(p)).card, false, 'no card while the hand holds the cat');
  assert.equal((await snap(p)).x, s.x + 10 * (14 % 2), 'the hand still carries the cat after 150 s');
  await p.emit('hit-up', { x: s.x + 100, y: s.y + 80 });
  await p.run(6000);
  const c = await shows(p);
  assert.deepEqual([c.card, c.label], [true, 'Session complete \u00b7 25 minutes']);
});

test('a glass waiting for its turn behind a card is the one glass: a second water brings none', async (t) => {
  // A reminder and a glass both wait for the cat the user holds; whichever looks first after
  // the release, the glass waits behind the card, and the host's next interval is that glass.
  for (const lag of [0, 150, 300, 450]) {
    const p = await openPet(pages, t, { answers: HANDS });
    await p.eval(() => { window.__cursor = [1000, 500]; });
    const s = await snap(p);
    await p.emit('hit-down', { x: s.x + 100, y: s.y + 80 });
    await p.emit('reminder', { text: 'Stretch', at: '' });
    await p.run(lag);
    await p.emit('water');
    await p.run(1050 - lag);
    await p.emit('hit-up', { x: s.x + 100, y: s.y + 80 });
    await p.run(6000);
    assert.equal((await shows(p)).card, true, `lag ${lag}: the card`);
    await p.emit('water');
    await p.run(1000);
    await click(p);
    await p.run(20000);
    assert.deepEqual([(await shows(p)).card, (await shows(p)).glass], [false, true], `lag ${lag}: the glass after the card`);
    await click(p);
    await p.run(30000);
    assert.equal((await shows(p)).glass, false, `lag ${lag}: no second glass after the click`);
    await p.close();
  }
});
