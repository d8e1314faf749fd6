// The focus session's placard, the announcement card and the reminder queue on the overlay.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePages } from './harness.mjs';
import { openPet, snap, bust, clickCat as click, framesOver } from './stage-helpers.mjs';

const pages = usePages();
const within = (v, lo, hi, what) => assert.ok(v >= lo && v <= hi, `${what}: ${v} not in [${lo}, ${hi}]`);

/** What the overlay shows of the session and the cards. */
function cards(p) {
  return p.eval(() => {
    const shown = (id) => !document.getElementById(id).hidden;
    const text = (id) => document.getElementById(id).textContent;
    return {
      placard: shown('placard') && Number(getComputedStyle(document.getElementById('placard')).opacity) > 0.5,
      clock: text('placardMin') + ':' + text('placardSec'),
      card: shown('announce'),
      label: text('announceLabel'),
      head: text('announceHead'),
      tail: text('announceTail'),
      pose: Cat.getState(),
    };
  });
}


/** "session" events as the watcher sends them: one a second, counting down from `total`. */
async function runSession(p, total, seconds, from = total) {
  for (let i = 0; i < seconds; i++) {
    await p.emit('session', { running: true, remaining: from - i, total });
    await p.run(1000);
  }
}

test('the placard counts without leading zeros on minutes and leaves when the session stops', async (t) => {
  const cases = [[1500, '25:00'], [6000, '100:00'], [61, '1:01']];
  for (const [total, clock] of cases) {
    const p = await openPet(pages, t);
    await p.emit('session', { running: true, remaining: total, total });
    await p.run(600);
    assert.equal((await cards(p)).clock, clock, `${total} s`);
    await p.run(5000);
    const held = await cards(p);
    assert.ok(held.placard, `${total} s: the placard is up`);
    assert.equal(held.pose, 'peek');
    await p.close();
  }
  // The whole last second shows 0:01; past the deadline 0:00 until the session ends.
  const p = await openPet(pages, t);
  await p.emit('session', { running: true, remaining: 8, total: 8 });
  await p.run(7100);
  assert.equal((await cards(p)).clock, '0:01');
  await p.run(800);
  assert.equal((await cards(p)).clock, '0:01');
  await p.run(1200);
  assert.equal((await cards(p)).clock, '0:00');
  // In the last ten seconds the colon stays solid.
  assert.equal(await p.eval(() => Number(getComputedStyle(document.getElementById('placardColon')).opacity)), 1);
  await p.emit('session', { running: false, remaining: 0, total: 8 });
  await p.run(2000);
  const after = await cards(p);
  assert.equal(after.placard, false);
  const s = await snap(p);
  assert.equal(s.y, s.floorY, 'back on the floor');
});

test('the session-done card: its label by minutes, the wave, and the click that ends it', async (t) => {
  const cases = [
    [{ minutes: 1 }, 'Session complete \u00b7 1 minute'],
    [{ minutes: 25 }, 'Session complete \u00b7 25 minutes'],
    [{}, 'Session complete'],
    [null, 'Session complete'],
  ];
  const p = await openPet(pages, t);
  for (const [payload, label] of cases) {
    await p.emit('session', { running: true, remaining: 60, total: 60 });
    await p.run(4000);
    await p.emit('session-done', payload);
    await p.run(5000);
    const c = await cards(p);
    assert.deepEqual([c.card, c.label, c.head, c.tail, c.placard],
      [true, label, 'Take a break bro', 'Click the cat to dismiss', false], JSON.stringify(payload));
    assert.equal(c.pose, 'greet');
    await click(p);
    await p.run(1000);
    assert.equal((await cards(p)).card, false);
    await p.run(3000);
  }
});

test('two reminders a second apart give two cards, the second 1.2 s after the first click', async (t) => {
  const p = await openPet(pages, t, { time: '2025-03-03T09:00:00Z' });
  await p.emit('reminder', { text: '  Stand up  ', at: '2025-03-03T09:00' });
  await p.run(1000);
  await p.emit('reminder', { text: 'Call Bo', at: '2025-03-04T17:30' });
  await p.emit('reminder', { text: '   ' });
  await p.emit('reminder', { at: 'x' });
  await p.run(4000);
  let c = await cards(p);
  assert.deepEqual([c.card, c.label, c.head], [true, 'Reminder \u00b7 9:00 AM', 'Stand up']);
  // It waits for its click, however long.
  await p.run(60000);
  assert.equal((await cards(p)).head, 'Stand up');
  await click(p);
  await p.run(1100);
  c = await cards(p);
  assert.equal(c.card, false, 'the first card went');
  await p.run(3000);
  c = await cards(p);
  assert.deepEqual([c.card, c.label, c.head], [true, 'Reminder \u00b7 5:30 PM, Tue, Mar 4', 'Call Bo']);
  await click(p);
  await p.run(3000);
  assert.equal((await cards(p)).card, false);
});

test('a click quicker than the wait poll counts, and the cat goes back to its life', async (t) => {
  const p = await openPet(pages, t);
  await p.emit('reminder', { text: 'Drink', at: '' });
  await p.run(4500);
  assert.equal((await cards(p)).label, 'Reminder');
  // Press and release within a few milliseconds.
  const s = await snap(p);
  await p.emit('hit-down', { x: s.x + 100, y: s.y + 80 });
  await p.run(5);
  await p.emit('hit-up', { x: s.x + 100, y: s.y + 80 });
  await p.run(1000);
  assert.equal((await cards(p)).card, false);
  // The idle life runs: a nag is answered and the cat settles again afterwards.
  await p.run(30000);
  assert.ok(['sit', 'bored', 'sleep'].includes((await cards(p)).pose));
  await p.emit('bust', bust({ mode: 'nag' }));
  await p.run(1000);
  assert.equal((await snap(p)).bubble.text, 'shorts.example?');
});

test('a reminder during a session stays up through its ticks until clicked, then the placard is back', async (t) => {
  const p = await openPet(pages, t);
  await runSession(p, 600, 6);
  assert.ok((await cards(p)).placard);
  await p.emit('reminder', { text: 'Stretch', at: '' });
  await runSession(p, 600, 20, 594);
  let c = await cards(p);
  assert.deepEqual([c.card, c.head, c.placard], [true, 'Stretch', false]);
  // A warning stare does not take the card down either.
  await p.emit('status', { watching: true, label: 'x', remaining: 3 });
  await runSession(p, 600, 3, 574);
  assert.equal((await cards(p)).card, true);
  await click(p);
  await runSession(p, 600, 8, 571);
  c = await cards(p);
  assert.deepEqual([c.card, c.placard], [false, true]);
});

test('the session ends while a reminder card waits: each card gets its own click', async (t) => {
  const p = await openPet(pages, t);
  await runSession(p, 600, 3);
  await p.emit('reminder', { text: 'Stretch', at: '' });
  await runSession(p, 600, 6, 597);
  await p.emit('session-done', { minutes: 10 });
  await p.run(3000);
  let c = await cards(p);
  assert.deepEqual([c.card, c.head], [true, 'Stretch'], 'the reminder keeps its card');
  await click(p);
  await p.run(6000);
  c = await cards(p);
  assert.deepEqual([c.card, c.label], [true, 'Session complete \u00b7 10 minutes']);
  await p.run(30000);
  assert.equal((await cards(p)).card, true, 'held until its own click');
  await click(p);
  await p.run(1000);
  assert.equal((await cards(p)).card, false);
});

test('a reminder while the cat is held for two minutes is dropped', async (t) => {
  const p = await openPet(pages, t);
  const s = await snap(p);
  await p.emit('hit-down', { x: s.x + 100, y: s.y + 80 });
  await p.emit('reminder', { text: 'Late', at: '' });
  await p.run(125000);
  await p.emit('hit-up', { x: s.x + 100, y: s.y + 80 });
  await p.run(8000);
  assert.equal((await cards(p)).card, false);
});

// The settings window saves the whole cat record as the user drags the size slider or picks a
// coat: the held card stays up through every save, and a new size puts the cat at its new
// holding spot at once, without the walk, the duck and the rise.
test('the held placard stays up while the size and the coat change', async (t) => {
  const p = await openPet(pages, t);
  await runSession(p, 600, 6);
  assert.ok((await cards(p)).placard);
  const changes = [{ coat: 'black' }, { scale: 1.25 }, { scale: 1.5, coat: 'white' }, { scale: 1.55 }, { scale: 0.8 }];
  let left = 594;
  for (const cat of changes) {
    await p.emit('config-changed', { cat: { scale: 1, speed: 1, wander: false, ...cat } });
    for (let i = 0; i < 30; i++) {
      if (i % 10 === 0) await p.emit('session', { running: true, remaining: left--, total: 600 });
      await p.run(100);
      const c = await cards(p);
      assert.ok(c.placard && c.pose === 'peek', `${JSON.stringify(cat)}, ${i * 100} ms on: ${JSON.stringify(c)}`);
    }
    const s = await snap(p);
    const u = cat.scale || 1;
    const spot = await p.eval(() => innerWidth);
    assert.equal(s.x, Math.round((spot - 200 * u) / 2), `${JSON.stringify(cat)}: at the middle`);
    assert.equal(s.y, s.floorY + 68 * u, `${JSON.stringify(cat)}: sunk to the new peek`);
  }
});

// The held card's slow lean and the peeking head's bob are drawn in steps too small to see, so
// that most frames of a session change neither; the lean itself is as it was: 5.5 px down and
// 1.4° over 13 s.
test('the held placard leans and the head bobs in small steps, changing a few frames a second', async (t) => {
  const p = await openPet(pages, t);
  await p.emit('session', { running: true, remaining: 1500, total: 1500 });
  await p.run(6000);
  assert.ok((await cards(p)).placard);
  await p.eval(() => {
    const card = document.getElementById('placard');
    const head = document.getElementById('headBob');
    window.__lean = [];
    gsap.ticker.add(() => window.__lean.push([card.style.transform,
      gsap.getProperty(card, 'y'), gsap.getProperty(card, 'rotation'), head.getAttribute('transform'),
      performance.now()]));
  });
  await p.run(13000);
  const lean = await p.eval(() => window.__lean);
  const changes = (frames, k) => frames.filter((f, i) => i > 0 && f[k] !== frames[i - 1][k]).length;
  const span = (frames) => (frames[frames.length - 1][4] - frames[0][4]) / 1000;
  const perSecond = (frames, k) => changes(frames, k) / span(frames);
  assert.ok(perSecond(lean, 3) < 20, `the head: ${changes(lean, 3)} changes in ${lean.length} frames`);
  // From the deepest point of the lean back to where it began: the quick return.
  const deepest = lean.reduce((best, f, i) => (f[1] > lean[best][1] ? i : best), 0);
  const slow = lean.slice(0, deepest + 1);
  assert.ok(span(slow) > 5, `${span(slow)} s of the lean`);
  assert.ok(perSecond(slow, 0) < 20, `the card: ${changes(slow, 0)} changes in ${slow.length} frames`);
  for (let i = 1; i < slow.length; i++) {
    assert.ok(Math.abs(slow[i][1] - slow[i - 1][1]) <= 1 / 16 + 1e-9, `a step of y at frame ${i}`);
    assert.ok(Math.abs(slow[i][2] - slow[i - 1][2]) <= 1 / 50 + 1e-9, `a step of rotation at frame ${i}`);
  }
  assert.ok(lean[deepest][1] > 4 && lean[deepest][2] > 1, JSON.stringify(lean[deepest]));
});

// Held up, the card only blinks and leans in small steps: it is drawn at 24 frames a second
// (a lean's quick return at 60 may fall into a window), its pulses at 60; the cat taken from it
// or put back on the floor is at its pose's own rate again.
test('the held placard is drawn at 24 frames a second and its pulses at 60', async (t) => {
  const p = await openPet(pages, t);
  await p.emit('session', { running: true, remaining: 1500, total: 1500 });
  await p.run(6000);
  assert.ok((await cards(p)).placard);
  within(await framesOver(p, 2000), 44, 70, 'held');
  await click(p);
  await p.run(50);
  within(await framesOver(p, 300), 15, 20, 'patted');
  await p.run(1500);
  assert.equal((await cards(p)).pose, 'peek');
  within(await framesOver(p, 2000), 44, 70, 'held after the pat');
  const s = await snap(p);
  await p.emit('hit-down', { x: s.x + 100, y: s.y + 80 });
  await p.run(100);
  within(await framesOver(p, 1000), 55, 63, 'grabbed');
  await p.emit('hit-up', { x: s.x + 100, y: s.y + 80 });
  await p.emit('session', { running: false });
  await p.run(5000);
  assert.equal((await cards(p)).placard, false);
  await p.emit('preview-state', 'walk');
  await p.run(500);
  within(await framesOver(p, 1000), 55, 63, 'walking after the session');
});

test('a double click on the cat opens the note and leaves a card up; a click then takes it', async (t) => {
  const p = await openPet(pages, t);
  const dblClick = async () => {
    const s = await snap(p);
    const at = { x: s.x + 100, y: s.y + 80 };
    await p.emit('hit-down', at);
    await p.run(60);
    await p.emit('hit-up', at);
    await p.run(100);
    await p.emit('hit-down', at);
    await p.emit('hit-dbl');
    await p.run(60);
    await p.emit('hit-up', at);
  };
  for (const [event, payload] of [['session-done', { minutes: 25 }], ['reminder', { text: 'Call Bo', at: '' }]]) {
    if (event === 'session-done') {
      await p.emit('session', { running: true, remaining: 60, total: 60 });
      await p.run(4000);
    }
    await p.emit(event, payload);
    await p.run(5000);
    assert.equal((await cards(p)).card, true, event);
    await p.clearCalls();
    await dblClick();
    await p.run(3000);
    assert.equal((await p.calls('open_note')).length, 1, event);
    assert.equal((await cards(p)).card, true, `${event}: the card stays through the double click`);
    await p.emit('note-closed');
    await click(p);
    await p.run(1000);
    assert.equal((await cards(p)).card, false, `${event}: a click takes it`);
    await p.run(3000);
  }
});

test('a new work area during a session: the cat holds the placard at the new peek line', async (t) => {
  // A bar that appears (shorter), one that goes (taller), a narrower area; with the card up,
  // and while it is still on its way up.
  for (const [w, h] of [[1280, 570], [1280, 870], [900, 720]]) {
    for (const before of [8, 1]) {
      const p = await openPet(pages, t);
      await runSession(p, 900, before);
      await p.resize(w, h);
      await runSession(p, 900, 6, 900 - before);
      const c = await cards(p);
      const s = await snap(p);
      const spot = { x: Math.min(w - 224, Math.max(24, Math.round((w - 200) / 2))), y: h - 137 + 68 };
      assert.ok(c.placard, `${w}x${h} after ${before} s: the placard is up`);
      assert.deepEqual([Math.round(s.x), Math.round(s.y)], [spot.x, spot.y], `${w}x${h} after ${before} s`);
      await p.close();
    }
  }
});

test('a new work area during a reminder\'s hop: the cat lands on the new floor', async (t) => {
  for (const [h, at] of [[600, 150], [600, 450], [840, 450]]) {
    const p = await openPet(pages, t);
    await p.emit('reminder', { text: 'Stretch', at: '' });
    // The hop starts as the reminder takes the cat; `at` ms into it the work area changes.
    await p.run(at);
    await p.resize(1280, h);
    await p.run(3000);
    const s = await snap(p);
    assert.equal(s.y, h - 137, `${h} px at ${at} ms`);
    assert.equal((await cards(p)).card, true);
    await p.close();
  }
});
