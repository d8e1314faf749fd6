// Clicking, dragging and dropping the cat through the hit-box, the rectangle the page sends
// for it, and gravity.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePages } from './harness.mjs';
import { openPet, snap, record, recorded, allIntegerArgs, bust } from './stage-helpers.mjs';

const pages = usePages();

const near = (a, b, tol, what) =>
  assert.ok(Math.abs(a - b) <= tol, `${what}: ${a} is not within ${tol} of ${b}`);

/**
 * Grabs the cat 100, 80 page pixels into its box, moves it in `moves` equal steps so that
 * the box's corner ends at (toX, toY), and lets go unless `release` is false.
 */
async function drag(p, toX, toY, { moves = 3, release = true } = {}) {
  const s = await snap(p);
  const dpr = await p.eval(() => devicePixelRatio);
  const at = (bx, by) => ({ x: (bx + 100) * dpr, y: (by + 80) * dpr });
  await p.emit('hit-down', at(s.x, s.y));
  for (let i = 1; i <= moves; i++) {
    await p.emit('hit-move', at(s.x + ((toX - s.x) * i) / moves, s.y + ((toY - s.y) * i) / moves));
  }
  if (release) await p.emit('hit-up', at(toX, toY));
}

test('0 to 2 moves make a pat, 3 a drop that falls for as long as gravity says', async (t) => {
  const p = await openPet(pages, t);
  await record(p);
  for (const moves of [0, 1, 2]) {
    const before = await snap(p);
    await drag(p, before.x + 6, before.y, { moves });
    assert.equal((await snap(p)).pose, 'pat', `${moves} moves`);
    await p.run(3500);
  }
  // A 400 px drop takes sqrt(2 × 400 / 4200) s = 0.436 s.
  const start = await snap(p);
  await drag(p, start.x, start.floorY - 400);
  const released = await p.now();
  assert.equal((await snap(p)).pose, 'fall');
  await p.run(1500);
  const rec = await recorded(p);
  const down = rec.heights.find(([at, h]) => at > released && h >= start.floorY);
  near(down[0] - released, 436, 25, 'fall duration');
  const after = rec.poses.filter(([at]) => at >= released).map(([, pose]) => pose);
  assert.deepEqual(after.slice(after.indexOf('fall'), after.indexOf('fall') + 2), ['fall', 'land']);
  assert.equal((await snap(p)).pose, 'sit');
});

test('falls by height: flick, plain drop, dressed drop; landings squash by strength', async (t) => {
  const p = await openPet(pages, t, { viewport: { width: 1280, height: 1200 } });
  const floor = (await snap(p)).floorY;
  const cases = [
    // [drop, fall seconds, dressed, squash scaleY]
    [2, 0, false, 1 - 0.12 * 0.4],
    [30, 0.14, false, 1 - 0.12 * 0.18],
    [120, Math.sqrt(240 / 4200), true, 1 - 0.12 * 0.5],
    [1000, Math.sqrt(2000 / 4200), true, 0.88],
  ];
  for (const [drop, seconds, dressed, squash] of cases) {
    await p.eval(() => {
      window.__fx = [];
      window.__fxTimer = setInterval(() => {
        const pet = document.getElementById('pet');
        window.__fx.push({
          at: performance.now(),
          y: gsap.getProperty(pet, 'y'),
          scaleY: gsap.getProperty(pet, 'scaleY'),
          streaks: Number(getComputedStyle(document.getElementById('streaks')).opacity),
          shadow: Number(getComputedStyle(document.getElementById('groundShadow')).opacity),
          dust: Math.max(...[...document.querySelectorAll('#dust .puff')]
            .map((e) => Number(getComputedStyle(e).opacity))),
        });
      }, 10);
    });
    const x = (await snap(p)).x;
    await drag(p, x, floor - drop);
    const released = await p.now();
    await p.run(1600);
    const fx = await p.eval(() => { clearInterval(window.__fxTimer); return window.__fx; });
    // A drop of 2 px or less does not fall at all: the cat only settles where it is.
    const landedAt = fx.find((f) => f.y >= floor - 2).at;
    // Frame granularity: the first frame after the release and the landing frame.
    near((landedAt - released) / 1000, seconds, 0.035, `${drop} px`);
    const air = fx.filter((f) => f.at < landedAt);
    assert.equal(air.some((f) => f.streaks > 0 && f.shadow > 0.25), dressed, `${drop} px effects`);
    assert.equal(fx.some((f) => f.at > landedAt && f.dust > 0), dressed, `${drop} px dust`);
    near(Math.min(...fx.map((f) => f.scaleY)), squash, 0.006, `${drop} px squash`);
    await p.run(3000);
  }
});

test('the rectangle sent at 125 %: the cat, then the bubble too, in whole physical pixels', async (t) => {
  const p = await openPet(pages, t, { dpr: 1.25 });
  await drag(p, 400, 583);
  await p.run(2000);
  // Moving by less than 3 physical pixels sends nothing; by 3 it sends.
  await drag(p, 400, 583, { moves: 0, release: false });
  await p.clearCalls();
  await p.emit('hit-move', { x: (400 + 100 + 1) * 1.25, y: (583 + 80) * 1.25 });
  await p.run(300);
  assert.deepEqual(await p.calls('set_hitbox'), []);
  await p.emit('hit-move', { x: (400 + 100 + 2.4) * 1.25, y: (583 + 80) * 1.25 });
  await p.run(300);
  assert.equal((await p.calls('set_hitbox')).length, 1);
  await p.emit('hit-move', { x: 500 * 1.25, y: 663 * 1.25 });
  await p.emit('hit-up', { x: 500 * 1.25, y: 663 * 1.25 });
  await p.run(4000);
  const box = (await p.calls('set_hitbox')).at(-1).args;
  assert.deepEqual(box, {
    x: Math.round((400 + 30) * 1.25),
    y: Math.round((583 + 15) * 1.25),
    w: Math.round(155 * 1.25),
    h: Math.round(125 * 1.25),
  });

  // With the bubble up, the rectangle covers it as well.
  await p.emit('asked', 'A fairly long answer from the chat box');
  await p.run(500);
  const withBubble = (await p.calls('set_hitbox')).at(-1).args;
  const bubble = await p.eval(() => document.getElementById('bubble').getBoundingClientRect().toJSON());
  // Within the dead-band of 3 physical pixels of where the bubble settled.
  near(withBubble.y, bubble.top * 1.25, 3, 'top of the bubble');
  assert.ok(withBubble.h > box.h);
  assert.ok(allIntegerArgs(await p.calls()));

  // A double click opens the note above the rectangle's top centre.
  await p.emit('hit-dbl', { x: 0, y: 0 });
  const s = await snap(p);
  assert.deepEqual((await p.calls('open_note')).at(-1).args,
    { x: Math.round((s.x + 100) * 1.25), y: Math.round((s.y + 15) * 1.25) });
});

test('hiding parks the hit-box once and sends nothing; showing syncs again at once', async (t) => {
  const p = await openPet(pages, t);
  await p.clearCalls();
  await p.emit('pet-visible', false);
  await p.run(3000);
  assert.deepEqual((await p.calls('set_hitbox')).map((c) => c.args), [{ x: 0, y: 0, w: 0, h: 0 }]);
  await p.emit('pet-visible', true);
  await p.run(300);
  const after = await p.calls('set_hitbox');
  assert.equal(after.length, 2);
  assert.ok(after[1].args.w > 0);
});

test('a hidden cat sends no rectangle, whichever way an intervention unwinds', async (t) => {
  const p = await openPet(pages, t);
  // Hidden, then a bust cut short by a newer behaviour.
  await p.emit('pet-visible', false);
  await p.clearCalls();
  await p.emit('bust', bust({ countdown: 2 }));
  await p.run(500);
  await p.emit('preview-state', 'sit');
  await p.run(8000);
  assert.deepEqual(await p.calls('set_hitbox'), []);
  // Shown during a countdown with a close point, hidden before the climb.
  await p.emit('pet-visible', true);
  await p.run(8000);
  await p.emit('bust', bust({ countdown: 2, closePoint: { x: 722, y: 146 } }));
  await p.run(500);
  await p.emit('pet-visible', false);
  await p.clearCalls();
  await p.run(12000);
  assert.deepEqual(await p.calls('set_hitbox'), []);
});

test('dragging is held between the margins and the floor', async (t) => {
  const p = await openPet(pages, t);
  await drag(p, -300, -300, { release: false });
  let s = await snap(p);
  assert.deepEqual([s.x, s.y], [24, 16]);
  await drag(p, 5000, 5000, { release: false });
  s = await snap(p);
  assert.deepEqual([s.x, s.y], [1280 - 200 - 24, 583]);
});

test('a grab stops a fall where it is; a new fall is not ended by the old one', async (t) => {
  const p = await openPet(pages, t);
  await record(p);
  const floor = (await snap(p)).floorY;
  await drag(p, 300, 50);
  await p.run(150);
  const caught = await snap(p);
  assert.ok(caught.y > 50 && caught.y < floor, `caught at ${caught.y}`);
  // Grab and drop again at once: the old fall's poll comes after the new fall began.
  await drag(p, 300, 60);
  const released = await p.now();
  await p.run(40);
  const mid = await snap(p);
  assert.equal(mid.pose, 'fall');
  await p.run(300);
  const streaks = await p.eval(() => Number(getComputedStyle(document.getElementById('streaks')).opacity));
  assert.ok(streaks > 0, 'the new fall keeps its speed lines');
  await p.run(1000);
  const rec = await recorded(p);
  // The landing is timed by its frame; the heights, sampled every 20 ms, show the cat did
  // not reach the floor before it (an old fall settling it there early).
  const landed = rec.poses.find(([at, pose]) => at > released && pose === 'land');
  assert.ok(landed, 'the new fall lands');
  near(landed[0] - released, 1000 * Math.sqrt((2 * (floor - 60)) / 4200), 25, 'second fall');
  const down = rec.heights.find(([at, h]) => at > released && h >= floor);
  assert.ok(down[0] >= landed[0] && down[0] - landed[0] <= 20,
    `on the floor at ${down[0] - released} ms, landed at ${landed[0] - released} ms`);
});

test('a cat grabbed mid-fall stands straight in the hand', async (t) => {
  const p = await openPet(pages, t);
  await drag(p, 300, 40);
  await p.run(200);
  const falling = await snap(p);
  assert.ok(falling.rotation !== 0 || falling.scaleY !== 1, 'the fall leans and stretches the cat');
  await drag(p, 300, 200, { release: false });
  await p.run(1500);
  const held = await snap(p);
  assert.deepEqual([held.rotation, held.scaleY], [0, 1], 'the lean and stretch went with the fall');
  await p.emit('hit-up', { x: 400, y: 280 });
});

test('a fall cut short by anything but a grab settles the cat on the floor', async (t) => {
  const p = await openPet(pages, t);
  const floor = (await snap(p)).floorY;
  await drag(p, 300, 40);
  await p.run(120);
  await p.emit('preview-state', 'sleep');
  await p.run(100);
  const s = await snap(p);
  assert.deepEqual([s.y, s.rotation, s.scaleY, s.pose], [floor, 0, 1, 'sleep']);
  // The warning stare waits for a fall: a status while falling does not take the cat.
  await p.run(7000);
  await record(p);
  await drag(p, 300, 40);
  await p.run(50);
  const sent = await p.now();
  await p.emit('status', { watching: true, label: 'x', remaining: 3 });
  await p.run(1000);
  const next = (await recorded(p)).poses.find(([at]) => at >= sent);
  assert.equal(next[1], 'land', 'the fall went on to its landing');
  assert.equal((await snap(p)).y, floor);
});

test('a fall that reaches the floor just after a newer behaviour took the cat still lands', async (t) => {
  const p = await openPet(pages, t);
  await record(p);
  const floor = (await snap(p)).floorY;
  // From 50 px the fall takes sqrt(2 × 533 / 4200) s = 504 ms; its poll comes every 80 ms.
  // A nag arrives between the last poll and the landing frame.
  await drag(p, 300, 50);
  const released = await p.now();
  await p.run(490);
  await p.emit('bust', bust({ mode: 'nag' }));
  await p.run(60);
  const dust = await p.eval(() => Math.max(...Array.from(document.querySelectorAll('#dust .puff'),
    (e) => Number(getComputedStyle(e).opacity))));
  assert.ok(dust > 0, 'the landing threw dust');
  const s = await snap(p);
  assert.equal(s.y, floor);
  assert.ok(s.scaleY < 1, `squashed: ${s.scaleY}`);
  assert.ok((await recorded(p)).poses.some(([at, pose]) => at > released && pose === 'confront'),
    'the nag goes on with its own poses');
});

test('hit events without usable coordinates are ignored', async (t) => {
  const p = await openPet(pages, t);
  const before = await snap(p);
  await p.emit('hit-down', { x: '640', y: 680 });
  await p.emit('hit-down', null);
  assert.equal((await snap(p)).pose, before.pose);
  await p.emit('hit-down', { x: 640, y: 680 });
  await p.emit('hit-move', { x: 640 });
  await p.emit('hit-move', { x: 'far', y: 0 });
  const held = await snap(p);
  assert.deepEqual([held.x, held.y, held.pose], [before.x, before.y, 'bored']);
});

test('a bust while the cat is held waits for the release: the cat falls, then sets off, and nothing snoozes', async (t) => {
  for (const moves of [0, 3, 5]) {
    const p = await openPet(pages, t);
    await record(p);
    const s = await snap(p);
    const dpr = await p.eval(() => devicePixelRatio);
    const at = (bx, by) => ({ x: (bx + 100) * dpr, y: (by + 80) * dpr });
    await p.emit('hit-down', at(s.x, s.y));
    const path = Array.from({ length: moves }, (_, i) => [s.x + 40 * (i + 1), s.floorY - 60 * (i + 1)]);
    for (const [i, [bx, by]] of path.entries()) {
      await p.emit('hit-move', at(bx, by));
      if (i === 1) await p.emit('bust', bust({ countdown: 2 }));
      await p.run(100);
    }
    if (moves === 0) await p.emit('bust', bust({ countdown: 2 }));
    await p.run(2000);
    // Still in the hand: where the pointer put it, dangling, saying nothing.
    const held = await snap(p);
    const [hx, hy] = moves ? path.at(-1) : [s.x, s.y];
    assert.deepEqual([held.x, held.y, held.pose, held.bubble], [hx, hy, 'bored', null], `${moves} moves, held`);
    await p.emit('hit-up', at(hx, hy));
    const released = await p.now();
    await p.run(4500);
    const rec = await recorded(p);
    const angry = rec.poses.find(([when, pose]) => when >= released && pose === 'angry');
    assert.ok(angry, `${moves} moves: the intervention started`);
    const heightAt = (when) => rec.heights.filter(([w]) => w <= when).at(-1)[1];
    assert.ok(Math.abs(heightAt(angry[0] + 20) - s.floorY) < 1, `${moves} moves: it set off from the floor line`);
    assert.deepEqual(await p.calls('snooze'), [], `${moves} moves: no snooze`);
    assert.ok(rec.texts.every(([, text]) => !text.startsWith('Fine.')), `${moves} moves: no snooze line`);
    assert.equal((await p.calls('act')).length, 1, `${moves} moves: the tab is closed`);
  }
});
