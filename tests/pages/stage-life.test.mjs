// The overlay's idle life: following the pointer, the pounce, typing along, the glass of
// water, the greeting's name, the update notice and the launch entrances.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePages, rejects } from './harness.mjs';
import { openPet, snap, record, recorded } from './stage-helpers.mjs';

const pages = usePages();

// The stand-in host reads the pointer and the input times from page variables the test sets.
const HANDS = {
  cursor: () => window.__cursor || null,
  input_state: () => window.__input || null,
};
const pointAt = (p, x, y) => p.eval(([px, py]) => { window.__cursor = [px, py]; }, [x, y]);

/** Keeps the pointer in use at (x, y) for `ms`: a small sway every half second. */
async function hold(p, x, y, ms) {
  for (let t = 0; t < ms; t += 500) {
    await pointAt(p, x, y + ((t / 500) % 2 ? 12 : 0));
    await p.run(Math.min(500, ms - t));
  }
}

test('following: start and stop gaps, and a run that drops back to a walk', async (t) => {
  const p = await openPet(pages, t, { cat: { follow: true, wander: true }, answers: HANDS });
  const start = await snap(p);
  assert.equal(start.x, 540);
  const mid = start.x + 100;
  // High over the floor, so that it never pounces.
  await hold(p, mid + 60, 200, 2000);
  assert.equal((await snap(p)).x, 540, '60 px: a sitting cat stays put');
  await hold(p, mid + 71, 200, 4000);
  let s = await snap(p);
  assert.ok(s.x > 540, '71 px: it walks');
  assert.ok(71 - (s.x - 540) <= 26 && 71 - (s.x - 540) > 20, `it walks on until within 26 px: ${s.x}`);
  // Far away: a run, then a walk inside 140 px of where it wants to be.
  const want = 1280 - 200 - 24;
  await p.eval(() => {
    window.__xs = [];
    window.__xt = setInterval(() => window.__xs.push([performance.now(), gsap.getProperty(document.getElementById('pet'), 'x')]), 20);
  });
  await hold(p, want + 100 + 400, 200, 14000);
  const xs = await p.eval(() => { clearInterval(window.__xt); return window.__xs; });
  const speed = (from, to) => {
    const seg = xs.filter(([, x]) => want - x <= from && want - x > to);
    return (seg.at(-1)[1] - seg[0][1]) / ((seg.at(-1)[0] - seg[0][0]) / 1000);
  };
  const run = speed(400, 240);
  const walk = speed(120, 40);
  assert.ok(Math.abs(run / walk - 2.5) < 0.3, `run ${run} px/s, walk ${walk} px/s`);
  // Still between 220 and 140 px, it is still running.
  assert.ok(speed(200, 150) / walk > 2.2, 'the run holds until 140 px');
  s = await snap(p);
  assert.ok(want - s.x <= 26, `arrived: ${s.x}`);
  // A pointer still for six seconds leaves the cat to its idle life.
  await p.run(9000);
  assert.notEqual((await snap(p)).pose, 'walk');
});

// The cat keeps still under an open popup, and only then: after a double click it follows the
// pointer again once the popup has closed, or when the popup never opened.
test('after a double click the cat follows again unless the popup is open', async (t) => {
  const cases = [
    // [what the host does with open_note, the event it sends after, the cat follows again]
    [null, null, false],                          // the popup is open
    [null, 'note-closed', true],                  // the popup closed
    [null, 'note-open', false],                   // shown (a new window says so too)
    [rejects('the loop has ended'), null, true],  // the request never got through
  ];
  for (const [open, event, follows] of cases) {
    const p = await openPet(pages, t, { cat: { follow: true, wander: true }, answers: { ...HANDS, open_note: open } });
    const start = (await snap(p)).x;
    await p.emit('hit-dbl');
    await p.run(200);
    if (event) await p.emit(event);
    await hold(p, start + 100 + 300, 200, 4000);
    const moved = (await snap(p)).x !== start;
    assert.equal(moved, follows, `open_note ${open ? 'rejected' : 'answered'}, then ${event}`);
  }
});

test('the pounce: only low over the floor and close by, and not again within 2.2 s', async (t) => {
  const p = await openPet(pages, t, { cat: { follow: true, wander: true }, answers: HANDS });
  await record(p);
  const greets = async () => (await recorded(p)).poses.filter(([, pose]) => pose === 'greet').length;
  const mid = (await snap(p)).x + 100;
  // High up, or low but too far to the side: no pounce.
  await pointAt(p, mid + 40, 400);
  await p.run(1500);
  assert.equal(await greets(), 0, 'too high');
  await pointAt(p, 40, 700);
  await p.run(300);
  assert.equal(await greets(), 0, 'too far');
  await pointAt(p, 1000, 200);
  await p.run(8000);
  // Low and close: a pounce; moving on close by, no second within 2.2 s.
  const m2 = (await snap(p)).x + 100;
  await pointAt(p, m2 + 60, 650);
  await p.run(800);
  assert.equal(await greets(), 1);
  const first = (await recorded(p)).poses.find(([, pose]) => pose === 'greet')[0];
  for (let i = 0; i < 10; i++) {
    const m = (await snap(p)).x + 100;
    await pointAt(p, m + (i % 2 ? 50 : -50), 660);
    await p.run(250);
  }
  const times = (await recorded(p)).poses.filter(([, pose]) => pose === 'greet').map(([at]) => at);
  assert.ok(times.length >= 2, 'it pounces again after the cool-down');
  assert.ok(times[1] - first >= 2200, `second pounce ${times[1] - first} ms after the first`);
  const s = await snap(p);
  assert.ok(Number.isFinite(s.x) && s.y <= s.floorY);
});

test('typing along: sampled only while on; five fresh samples bring the desk, 2.4 s quiet take it', async (t) => {
  const p = await openPet(pages, t, { answers: HANDS });
  await p.clearCalls();
  await p.run(5000);
  assert.equal((await p.calls('input_state')).length, 0, 'off: never asked');
  await p.emit('config-changed', { cat: { scale: 1, speed: 1, wander: false, typeAlong: true } });
  await p.run(5000);
  const n = (await p.calls('input_state')).length;
  assert.ok(n >= 27 && n <= 29, `${n} samples in 5 s`);
  const desk = () => p.eval(() => !document.getElementById('desk').hidden);
  // Three fresh samples, then a moving pointer: nothing.
  await p.eval(() => { window.__input = { idleMs: 100, mouseIdleMs: 5000 }; });
  await p.run(540);
  await p.eval(() => { window.__input = { idleMs: 100, mouseIdleMs: 50 }; });
  await p.run(1000);
  assert.equal(await desk(), false, 'three samples do nothing');
  await p.eval(() => { window.__input = { idleMs: 100, mouseIdleMs: 5000 }; });
  await p.run(1200);
  assert.equal(await desk(), true, 'five bring the desk');
  assert.equal((await snap(p)).facing, 1);
  await p.run(3000);
  assert.equal(await desk(), true, 'it types on while the typing goes on');
  await p.eval(() => { window.__input = { idleMs: 3000, mouseIdleMs: 5000 }; });
  await p.run(2000);
  assert.equal(await desk(), true);
  await p.run(1000);
  assert.equal(await desk(), false, 'packed up 2.4 s after the last');
  await p.emit('config-changed', { cat: { scale: 1, speed: 1, wander: false, typeAlong: false } });
  await p.clearCalls();
  await p.run(3000);
  assert.equal((await p.calls('input_state')).length, 0, 'off again: no samples');
});

test('water: the glass stands on the side of the pointer, the cup under it, until a click', async (t) => {
  const cases = [[1100, 1, false], [200, -1, true], [null, 1, false]];
  for (const [px, facing, left] of cases) {
    const p = await openPet(pages, t, { answers: HANDS });
    if (px !== null) await pointAt(p, px, 500);
    await p.emit('water');
    await p.run(20000);
    const g = await p.eval(() => {
      const glass = document.getElementById('glass');
      const cup = glass.querySelector('.gl-cup').getBoundingClientRect();
      return { shown: !glass.hidden, left: glass.classList.contains('gl-left'), cupMid: cup.left + cup.width / 2 };
    });
    const s = await snap(p);
    const aim = px === null ? 640 : px;
    assert.deepEqual([g.shown, g.left, s.facing], [true, left, facing], `pointer ${px}`);
    assert.ok(Math.abs(g.cupMid - aim) < 20, `pointer ${px}: cup at ${g.cupMid}`);
    await p.run(60000);
    assert.equal(await p.eval(() => !document.getElementById('glass').hidden), true, 'held');
    await p.emit('hit-down', { x: s.x + 100, y: s.y + 80 });
    await p.emit('hit-up', { x: s.x + 100, y: s.y + 80 });
    await p.run(1000);
    assert.equal(await p.eval(() => document.getElementById('glass').hidden), true, 'gone on the click');
    await p.close();
  }
});

test('the greeting says hi with the trimmed name, or "Hi there" without one', async (t) => {
  const cases = [['  Bo  ', 'Hi Bo'], ['   ', 'Hi there'], [42, 'Hi there'], [{ __harnessReject: 'no' }, 'Hi there']];
  for (const [name, text] of cases) {
    const p = await openPet(pages, t, { greet: false, answers: { greeting_name: name } });
    await p.run(2300);
    assert.equal((await snap(p)).bubble.text, text, JSON.stringify(name));
    await p.close();
  }
});

test('the update notice: while a newer version is known, every three minutes; never during "catch"', async (t) => {
  const newer = { version: '2.1.0', url: 'https://example.invalid', newer: true };
  const p = await openPet(pages, t, { greet: false, answers: { latest_version: null } });
  await record(p);
  await p.run(7500);
  await p.emit('latest-version', newer);
  await p.run(1000);
  let s = await snap(p);
  assert.deepEqual([s.bubble.text, s.bubble.count], ['v2.1.0 is out', 'update']);
  await p.run(8000);
  assert.equal((await snap(p)).bubble, null);
  await p.run(175000);
  const said = (await recorded(p)).texts.filter(([, text]) => text === 'v2.1.0 is out');
  assert.equal(said.length, 2);
  assert.ok(Math.abs(said[1][0] - said[0][0] - 180000) < 1000, `${said[1][0] - said[0][0]} ms apart`);

  // Not newer: never.
  const q = await openPet(pages, t, { answers: { latest_version: { version: '1.0.0', newer: false } } });
  await record(q);
  await q.run(200000);
  assert.ok(!(await recorded(q)).texts.some(([, text]) => /is out/.test(text)));

  // The "catch" entrance loops until the cat is clicked; afterwards no notice either.
  const c = await openPet(pages, t, { greet: false, answers: { promo_intro: 'catch', latest_version: newer } });
  await record(c);
  await c.run(9000);
  assert.ok(await c.eval(() => Array.from(document.querySelectorAll('div')).some((e) => e.textContent === '\u25B6Shorts')) ||
    (await recorded(c)).poses.some(([, pose]) => pose === 'greet'), 'the entrance plays');
  await c.run(12000);
  const cs = await snap(c);
  await c.emit('hit-down', { x: cs.x + 100, y: cs.y + 80 });
  await c.emit('hit-up', { x: cs.x + 100, y: cs.y + 80 });
  await c.run(200000);
  assert.ok(!(await recorded(c)).texts.some(([, text]) => /is out/.test(text)));
  assert.equal(await c.eval(() => Array.from(document.querySelectorAll('div')).some((e) => e.textContent === '\u25B6Shorts')),
    false, 'the chip is gone');
});
