// The intervention on the overlay: close and nag mode, the hidden cat, click-to-snooze, and
// the ways an intervention is cut short.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePages, rejects } from './harness.mjs';
import {
  openPet, bust, snap, record, recorded, TARGET, allIntegerArgs,
} from './stage-helpers.mjs';

const pages = usePages();

const SCOLDS = ['Shorts. Again.', "That's enough of that.", 'Closing this one.',
  "You said you'd stop.", 'Nope.'];
const PARK = { x: -10000, y: -10000, w: 0, h: 0 };

const near = (a, b, tol, what) =>
  assert.ok(Math.abs(a - b) <= tol, `${what}: ${a} is not within ${tol} of ${b}`);

test('close mode with a close point: 3s 2s 1s, hit-box parked, climb, act once at contact', async (t) => {
  // At 125 % the close point arrives in physical pixels: (722, 146) page pixels puts the
  // paw's contact point (182, 126) over it with the box at (540, 20), right above the cat.
  const p = await openPet(pages, t, { dpr: 1.25 });
  const before = await snap(p);
  assert.deepEqual([before.x, before.y], [540, 583]);
  await record(p);
  await p.clearCalls();
  const t0 = await p.now();
  await p.emit('bust', bust({ closePoint: { x: 722 * 1.25, y: 146 * 1.25 } }));
  await p.run(12000);

  const rec = await recorded(p);
  const calls = await p.calls();
  assert.ok(allIntegerArgs(calls));

  // The scold, then one chip a second.
  const shown = rec.texts.find(([, text]) => text !== '');
  assert.ok(SCOLDS.includes(shown[1]), shown[1]);
  const chips = rec.chips.map(([at, c]) => [Math.round(at - shown[0]), c]);
  assert.deepEqual(chips.slice(0, 3).map(([, c]) => c), ['3s', '2s', '1s']);
  near(chips[1][0], 1000, 20, '2s');
  near(chips[2][0], 2000, 20, '1s');
  assert.ok(shown[0] - t0 < 300, 'the cat speaks 0.22 s after planting');

  // The hit-box is parked before the cat leaves the floor and stays parked (nothing else is
  // sent) until the cat is back down.
  const boxes = calls.filter((c) => c.name === 'set_hitbox');
  const parkAt = boxes.findIndex((c) => JSON.stringify(c.args) === JSON.stringify(PARK));
  assert.ok(parkAt >= 0, 'the hit-box was parked');
  const parked = boxes[parkAt].at;
  near(parked - shown[0], 3000, 20, 'parked when the countdown ran out');
  const firstUp = rec.heights.find(([, h]) => h < 582);
  assert.ok(firstUp[0] > parked, 'the climb starts after the hit-box was parked');
  const released = boxes[parkAt + 1];
  assert.ok(released.args.w > 0 && released.args.h > 0);
  const lastInAir = rec.heights.filter(([at, h]) => at > firstUp[0] && h < 583).pop();
  assert.ok(released.at > lastInAir[0], 'released only after landing');

  // One act, with the target as it came, on the paw's contact frame, paw on the button.
  const acts = calls.filter((c) => c.name === 'act');
  assert.equal(acts.length, 1);
  assert.deepEqual(acts[0].args, { target: TARGET });
  assert.equal(rec.swipes.length, 1);
  // Contact is 0.45 s into the strike; the kit's frames (and one it may skip at its 60 fps
  // cap) make that up to two frames late.
  near(acts[0].at - rec.swipes[0], 465, 20, 'act at contact');
  const atContact = rec.heights.filter(([at]) => at <= acts[0].at).pop();
  assert.equal(atContact[1], 20);

  // The outcome, a pat, and back to the idle life with the bubble gone.
  assert.equal(chips.at(-1)[1], 'closed');
  assert.ok(rec.poses.some(([at, pose]) => at > acts[0].at && pose === 'pat'));
  const after = await snap(p);
  assert.equal(after.bubble, null);
  assert.equal(after.y, 583);
});

test('countdown numbers that are missing, negative or not numbers count as 0', async (t) => {
  const p = await openPet(pages, t);
  await record(p);
  for (const countdown of [0, undefined, -4, '5', null, 2.6]) {
    const payload = bust({ countdown });
    if (countdown === undefined) delete payload.countdown;
    await p.clearCalls();
    const t0 = await p.now();
    await p.emit('bust', payload);
    await p.run(6000);
    const rec = await recorded(p);
    const chip = rec.chips.find(([at]) => at > t0);
    const acts = await p.calls('act');
    assert.equal(acts.length, 1, `countdown ${countdown}`);
    // A fraction is rounded to whole seconds (2.6 counts three); everything else is 0,
    // which shows "0s" for one second.
    const expect = countdown === 2.6 ? 3 : 0;
    assert.equal(chip[1], `${expect}s`, `countdown ${countdown}`);
    const swipe = rec.swipes.find((at) => at > t0);
    near(swipe - chip[0], Math.max(1, expect) * 1000, 20, `countdown ${countdown}`);
    await p.run(4000);
  }
});

test('nag mode asks about the label for 2.6 s and never calls act', async (t) => {
  const p = await openPet(pages, t);
  await record(p);
  await p.clearCalls();
  await p.emit('bust', bust({ mode: 'nag', countdown: 0 }));
  await p.run(400);
  const s = await snap(p);
  assert.deepEqual([s.bubble.text, s.bubble.count, s.bubble.kind],
    ['shorts.example?', 'seen', 'bubble is-hint']);
  await p.run(2900);
  assert.equal((await snap(p)).bubble, null);
  await p.run(20000);
  assert.deepEqual(await p.calls('act'), []);
  // Any mode but "close" nags.
  await p.emit('bust', bust({ mode: 'CLOSE' }));
  await p.run(10000);
  assert.deepEqual(await p.calls('act'), []);
});

test('a second bust during an intervention is ignored entirely', async (t) => {
  const p = await openPet(pages, t);
  await record(p);
  await p.clearCalls();
  await p.emit('bust', bust({ countdown: 3 }));
  await p.run(1500);
  const other = { ...TARGET, hwnd: 1, title: 'another' };
  await p.emit('bust', bust({ countdown: 1, target: other, label: 'other.example' }));
  await p.emit('bust', bust({ mode: 'nag', label: 'third.example' }));
  await p.run(12000);
  const acts = await p.calls('act');
  assert.equal(acts.length, 1);
  assert.deepEqual(acts[0].args.target, TARGET);
  const rec = await recorded(p);
  assert.deepEqual(rec.chips.slice(0, 3).map(([, c]) => c), ['3s', '2s', '1s']);
  assert.ok(!rec.texts.some(([, text]) => /example\?/.test(text)));
  // Once it is over, the next bust is heard.
  await p.emit('bust', bust({ target: other, countdown: 0 }));
  await p.run(6000);
  assert.equal((await p.calls('act')).length, 2);
});

// The host ends an intervention whose act it refused, and meets the page again as soon as the
// user is back on it: that bust can come while the cat is still coming down from the refused
// strike, and it must not be lost, or the spent page stays open with the cat sitting by.
test('a bust after the strike was answered starts the next intervention at once', async (t) => {
  const p = await openPet(pages, t, { answers: { act: { acted: false, reason: 'you moved on' } } });
  await record(p);
  await p.clearCalls();
  await p.emit('bust', bust({ countdown: 1, closePoint: { x: 722, y: 146 } }));
  for (let i = 0; i < 100 && (await p.calls('act')).length === 0; i++) await p.run(100);
  assert.equal((await p.calls('act')).length, 1, 'the first strike');
  // The refusal shows on the chip while the cat comes down and sits.
  for (let i = 0; i < 30 && (await snap(p)).bubble?.count !== 'you moved on'; i++) await p.run(100);
  assert.equal((await snap(p)).bubble?.count, 'you moved on');
  await p.answer('act', { acted: true, reason: 'closed' });
  const t0 = await p.now();
  await p.emit('bust', bust({ countdown: 2 }));
  await p.run(300);
  const rec = await recorded(p);
  assert.ok(rec.chips.some(([at, c]) => at >= t0 && c === '2s'), 'the new countdown shows');
  await p.run(8000);
  const acts = await p.calls('act');
  assert.equal(acts.length, 2);
  assert.equal((await recorded(p)).chips.at(-1)[1], 'closed');
});

test('a hidden cat closes after the countdown without the show; nag mode does nothing', async (t) => {
  const p = await openPet(pages, t);
  await p.emit('pet-visible', false);
  await record(p);
  await p.clearCalls();
  const before = await snap(p);
  const t0 = await p.now();
  await p.emit('bust', bust({ countdown: 5 }));
  await p.run(4900);
  assert.deepEqual(await p.calls('act'), []);
  await p.run(200);
  const acts = await p.calls('act');
  assert.equal(acts.length, 1);
  assert.deepEqual(acts[0].args, { target: TARGET });
  near(acts[0].at - t0, 5000, 5, 'act after the countdown');
  const rec = await recorded(p);
  assert.deepEqual(rec.swipes, []);
  assert.deepEqual(rec.chips, []);
  const after = await snap(p);
  assert.deepEqual([after.x, after.y], [before.x, before.y]);
  assert.ok((await p.calls('jslog')).some((c) => c.args.msg === 'hidden close: closed'));

  await p.emit('bust', bust({ mode: 'nag', countdown: 5 }));
  await p.run(20000);
  assert.equal((await p.calls('act')).length, 1);

  // A failing act is logged; the cat is free again afterwards.
  await p.answer('act', rejects('no window'));
  await p.emit('bust', bust({ countdown: 1 }));
  await p.run(1200);
  assert.ok((await p.calls('jslog')).some((c) => c.args.msg === 'hidden act failed: no window'));
  await p.emit('pet-visible', true);
  await p.emit('bust', bust({ countdown: 0 }));
  await p.run(6000);
  assert.equal((await recorded(p)).swipes.length, 1, 'a shown cat swipes again');
});

/** Grabs the cat and lets go where it was grabbed: a click. */
async function click(p) {
  const s = await snap(p);
  const dpr = await p.eval(() => devicePixelRatio);
  const at = { x: Math.round((s.x + 100) * dpr), y: Math.round((s.y + 80) * dpr) };
  await p.emit('hit-down', at);
  await p.emit('hit-up', at);
}

test('a click during the countdown snoozes and says so; the host event after it is quiet', async (t) => {
  const p = await openPet(pages, t);
  await record(p);
  await p.clearCalls();
  await p.emit('bust', bust({ countdown: 5 }));
  await p.run(1500);
  await click(p);
  await p.run(50);
  await p.emit('snoozed', { minutes: 15 });
  await p.run(100);
  const s = await snap(p);
  assert.deepEqual([s.bubble.text, s.bubble.count, s.bubble.kind],
    ['Fine. 15 minutes.', 'snoozed', 'bubble is-hint']);
  assert.equal(s.pose, 'pat');
  const snoozes = await p.calls('snooze');
  assert.equal(snoozes.length, 1);
  assert.deepEqual(snoozes[0].args, {});
  await p.run(2200);
  assert.equal((await snap(p)).bubble, null);
  await p.run(20000);
  assert.deepEqual(await p.calls('act'), []);
  assert.ok(!(await recorded(p)).texts.some(([, text]) => /Off duty/.test(text)));

  // A failing snooze still confirms, with 5 minutes.
  await p.answer('snooze', rejects('busy'));
  await p.emit('bust', bust({ countdown: 5 }));
  await p.run(1000);
  await click(p);
  await p.run(100);
  assert.equal((await snap(p)).bubble.text, 'Fine. 5 minutes.');
});

test('a bust that arrives while a snoozing click is down is answered by the snooze', async (t) => {
  const p = await openPet(pages, t);
  await record(p);
  await p.clearCalls();
  await p.emit('bust', bust({ countdown: 5 }));
  await p.run(1500);
  const s = await snap(p);
  await p.emit('hit-down', { x: s.x + 100, y: s.y + 80 });
  await p.run(60);
  await p.emit('bust', bust({ countdown: 3 }));
  await p.run(60);
  const up = await p.now();
  await p.emit('hit-up', { x: s.x + 100, y: s.y + 80 });
  await p.run(15000);
  const texts = (await recorded(p)).texts.filter(([at, text]) => at >= up && text !== '').map(([, text]) => text);
  assert.deepEqual(texts, ['Fine. 15 minutes.'], 'no scolding after the snooze');
  assert.deepEqual(await p.calls('act'), []);
});

test('the snooze confirmation does not end a behaviour that took the cat after it', async (t) => {
  const p = await openPet(pages, t);
  await p.emit('bust', bust({ countdown: 5 }));
  await p.run(1000);
  await click(p);
  await p.run(1000);
  // The chat's answer takes the cat 1 s after the click; the confirmation's 2 s timer
  // must not hide it or restart the idle life under it.
  await p.emit('asked', 'Back in 15.');
  await p.run(2500);
  const s = await snap(p);
  assert.equal(s.bubble && s.bubble.text, 'Back in 15.');
  await p.run(2000);
  assert.equal((await snap(p)).bubble, null);
});

test('a strike killed by a newer behaviour hands back the hit-box and the cat', async (t) => {
  const p = await openPet(pages, t);
  await record(p);
  await p.clearCalls();
  await p.emit('bust', bust({ countdown: 0, closePoint: { x: 722, y: 146 } }));
  // 0.22 s beat, 1 s "0s", the 0.75 s leap, then the strike: preview a pose 0.2 s into it,
  // before the paw's contact frame.
  for (let i = 0; i < 100 && (await recorded(p)).swipes.length === 0; i++) await p.run(50);
  assert.equal((await recorded(p)).swipes.length, 1);
  await p.run(200);
  await p.emit('preview-state', 'sit');
  await p.run(400);
  assert.deepEqual(await p.calls('act'), [], 'the contact frame never came');
  const boxes = await p.calls('set_hitbox');
  const last = boxes.at(-1).args;
  assert.ok(last.w > 0 && last.h > 0, `hit-box released: ${JSON.stringify(last)}`);
  const s = await snap(p);
  assert.equal(s.y, s.floorY, 'the cat is back on the floor, not stranded by the tab bar');
  assert.equal(s.bubble, null);
  // The cat can be grabbed, and the next intervention runs in full.
  await p.emit('hit-down', { x: 640, y: 680 });
  assert.equal((await snap(p)).pose, 'bored');
  await p.emit('hit-up', { x: 640, y: 680 });
  await p.run(4000);
  await p.emit('bust', bust({ countdown: 0 }));
  await p.run(5000);
  assert.equal((await p.calls('act')).length, 1);
});

test('a refused or failed act shows the reason in the grey chip and the cat sits', async (t) => {
  const cases = [
    [{ acted: false, reason: 'not in front' }, 'not in front'],
    [{ acted: false, reason: '' }, 'let it go'],
    [rejects('bridge down'), 'let it go'],
    ['garbage', 'let it go'],
  ];
  const p = await openPet(pages, t);
  await record(p);
  for (const [reply, chip] of cases) {
    await p.answer('act', reply);
    const t0 = await p.now();
    await p.emit('bust', bust({ countdown: 0 }));
    await p.run(3000);
    const s = await snap(p);
    assert.deepEqual([s.bubble.count, s.bubble.kind], [chip, 'bubble is-hint'], JSON.stringify(reply));
    const rec = await recorded(p);
    const poses = rec.poses.filter(([at]) => at > t0).map(([, pose]) => pose);
    assert.equal(poses.at(-1), 'sit');
    await p.run(4000);
  }
  assert.ok((await p.calls('jslog')).some((c) => c.args.msg === 'act failed: bridge down'));
});

test('with wander on the cat walks to the window centre, then plants', async (t) => {
  const p = await openPet(pages, t, { dpr: 1.25, cat: { wander: true } });
  await record(p);
  // Box's left edge to 800 page pixels: the centre arrives in physical pixels.
  await p.emit('bust', bust({ windowCenterX: 1000, countdown: 0 }));
  await p.run(300);
  assert.equal((await snap(p)).pose, 'angry');
  await p.run(8000);
  const rec = await recorded(p);
  const planted = rec.poses.find(([, pose]) => pose === 'confront');
  assert.ok(planted);
  const s = await snap(p);
  assert.equal(s.x, 800);
  // A window left of the primary monitor has a negative centre: the walk stops at the edge.
  await p.run(4000);
  await p.emit('bust', bust({ windowCenterX: -50, countdown: 0 }));
  await p.run(20000);
  assert.equal((await snap(p)).x, 24);
  // No centre (a window whose place is not known), or one that is not a number: the cat
  // scolds where it stands.
  for (const centre of [null, 'left', Number.NaN]) {
    await p.run(4000);
    const before = (await snap(p)).x;
    await p.emit('bust', bust({ windowCenterX: centre, countdown: 0 }));
    await p.run(12000);
    // (an idle step under way when the bust came may still finish its last frame)
    const after = (await snap(p)).x;
    assert.ok(Math.abs(after - before) <= 4, `centre ${centre}: ${before} -> ${after}`);
  }
});

test('a close point slightly off the overlay still gets the climb, brought inside it', async (t) => {
  const p = await openPet(pages, t);
  await record(p);
  await p.clearCalls();
  await p.emit('bust', bust({ countdown: 0, closePoint: { x: -3, y: -6 } }));
  await p.run(20000);
  await p.run(20000);
  assert.ok((await p.calls('set_hitbox')).some((c) => c.args.x === -10000), 'parked for the climb');
  const rec = await recorded(p);
  const top = Math.min(...rec.heights.map(([, h]) => h));
  // The paw's strike point at the overlay's corner: the box stands above the top edge.
  assert.ok(top < -100, `highest ${top}`);
  assert.equal((await p.calls('act')).length, 1);
});

test('a close point off any edge: just past it the climb is brought to the edge, further out the cat scolds from the nearest edge', async (t) => {
  // The overlay is 1280 x 720, the paw's strike point (182, 126) in a 200 x 150 box, the floor's
  // margin 24 px: the box stands at x 24 to 1056 on the floor line (583). The window's centre
  // (300) is never where the cat scolds from: it counts down below the close point, or as near
  // to it as the floor's margins let it.
  const cases = [
    // [close point, box's x while scolding, box's place up there or null for no climb]
    [{ x: 1280 + 100, y: 146 }, 1056, { x: 1098, y: 20 }],
    [{ x: 1280 + 181, y: 146 }, 1056, { x: 1098, y: 20 }],
    [{ x: 1280 + 183, y: 146 }, 1056, null],
    [{ x: 1280 + 900, y: 60 }, 1056, null],
    [{ x: 700, y: 720 + 120 }, 518, { x: 518, y: 594 }],
    [{ x: 700, y: 720 + 400 }, 518, null],
    [{ x: 1280 + 900, y: 720 + 400 }, 1056, null],
    [{ x: -400, y: 146 }, 24, null],
    [{ x: 700, y: -400 }, 518, null],
    [{ x: -400, y: -400 }, 24, null],
  ];
  const p = await openPet(pages, t, { cat: { wander: true } });
  await record(p);
  for (const [closePoint, scoldX, perch] of cases) {
    const what = JSON.stringify(closePoint);
    await p.clearCalls();
    const t0 = await p.now();
    await p.emit('bust', bust({ windowCenterX: 300, countdown: 2, closePoint }));
    let s = await snap(p);
    for (let i = 0; i < 240 && !(s.bubble && SCOLDS.includes(s.bubble.text)); i++) {
      await p.run(250);
      s = await snap(p);
    }
    assert.deepEqual([s.x, s.y, s.pose], [scoldX, 583, 'confront'], `${what}: scolding`);
    // Where the cat strikes from: the act goes out on the paw's contact frame.
    // (a walk across the overlay takes the better part of a minute)
    for (let i = 0; i < 240 && !(await p.calls('act')).length; i++) await p.run(250);
    const up = await snap(p);
    const rec = await recorded(p);
    const moved = rec.heights.filter(([at]) => at > t0).some(([, h]) => h !== 583);
    const parked = (await p.calls('set_hitbox')).some((c) => c.args.x === -10000);
    if (perch) {
      assert.deepEqual([up.x, up.y], [perch.x, perch.y], `${what}: the perch`);
      assert.ok(parked, `${what}: the hit-box parked for the climb`);
    } else {
      assert.deepEqual([up.x, moved, parked], [scoldX, false, false], `${what}: no climb`);
    }
    await p.run(8000);
    assert.equal((await p.calls('act')).length, 1, `${what}: one act all the same`);
    assert.equal((await snap(p)).y, 583, `${what}: back on the floor`);
    await p.run(4000);
  }
  // With wander off the cat scolds where it stands, however far off the point is.
  const still = await openPet(pages, t);
  const before = await snap(still);
  await still.emit('bust', bust({ windowCenterX: 300, countdown: 0, closePoint: { x: 3000, y: 60 } }));
  await still.run(3000);
  assert.deepEqual([(await snap(still)).x, (await snap(still)).y], [before.x, 583]);
  assert.equal((await still.calls('act')).length, 1);
});

test('a refusal reason up to the chip\'s cap shows whole', async (t) => {
  const p = await openPet(pages, t);
  for (const reason of ['window is no longer in front', 'the keystroke was blocked', 'w'.repeat(40)]) {
    await p.answer('act', { acted: false, reason });
    await p.emit('bust', bust({ countdown: 0 }));
    await p.run(3000);
    const chip = await p.eval(() => {
      const c = document.getElementById('bubbleCount');
      return { text: c.textContent, cut: c.scrollWidth > c.clientWidth };
    });
    assert.deepEqual(chip, { text: reason, cut: false });
    await p.run(4000);
  }
});

test('a snooze from elsewhere: the cat yawns, says it is off duty, and sleeps; then wakes', async (t) => {
  const p = await openPet(pages, t);
  await record(p);
  await p.emit('snooze-over');
  assert.deepEqual((await recorded(p)).texts, [], 'no snooze running: nothing');
  await p.emit('snoozed', { minutes: 10 });
  await p.run(1500);
  let s = await snap(p);
  assert.deepEqual([s.bubble.text, s.bubble.count, s.bubble.kind],
    ['Off duty for 10 min.', 'snoozed', 'bubble is-hint']);
  await p.run(3700);
  s = await snap(p);
  assert.deepEqual([s.bubble, s.pose], [null, 'sleep']);
  // Off duty, the idle life only sleeps.
  await p.run(30000);
  assert.equal((await snap(p)).pose, 'sleep');
  await p.emit('snooze-over');
  await p.run(2000);
  s = await snap(p);
  assert.equal(s.bubble.text, 'Back on patrol.');
  await p.run(3000);
  assert.equal((await snap(p)).bubble, null);

  // Minutes that are missing or unusable count as 1; a snooze while the cat is held, or
  // hidden, is not answered.
  await p.emit('snoozed', {});
  await p.run(1500);
  assert.equal((await snap(p)).bubble.text, 'Off duty for 1 min.');
  await p.run(5000);
  await p.emit('snooze-over');
  await p.run(5000);
  await p.emit('hit-down', { x: 640, y: 680 });
  await p.emit('snoozed', { minutes: 5 });
  await p.run(1500);
  assert.equal((await snap(p)).bubble, null);
});

test('a snooze during a countdown calls the intervention off', async (t) => {
  const p = await openPet(pages, t);
  await p.emit('bust', bust({ countdown: 4, closePoint: { x: 722, y: 146 } }));
  await p.run(1500);
  await p.emit('snoozed', { minutes: 20 });
  await p.run(1500);
  assert.equal((await snap(p)).bubble.text, 'Off duty for 20 min.');
  await p.run(10000);
  assert.deepEqual(await p.calls('act'), []);
  assert.ok(!(await p.calls('set_hitbox')).some((c) => c.args.x === -10000));
});

/**
 * Samples, every 20 ms, where the cat is, which way it was last told to face (the rig takes a
 * moment to turn) and where the bubble shows.
 */
function track(p) {
  return p.eval(() => {
    const pet = document.getElementById('pet');
    const b = document.getElementById('bubble');
    window.__track = [];
    let facing = Cat.getFacing();
    const setFacing = Cat.setFacing;
    Cat.setFacing = (f) => { facing = f; return setFacing(f); };
    setInterval(() => {
      const r = b.getBoundingClientRect();
      window.__track.push({
        at: performance.now(), x: gsap.getProperty(pet, 'x'), facing,
        bubble: b.hidden || Number(getComputedStyle(b).opacity) < 0.5 ? null : { top: r.top, bottom: r.bottom },
      });
    }, 20);
  });
}

test('up at a close button by the top of the screen, the bubble shows on the screen', async (t) => {
  for (const y of [4, 30, 90]) {
    const p = await openPet(pages, t);
    await track(p);
    await p.emit('bust', bust({ countdown: 2, closePoint: { x: 900, y } }));
    await p.run(12000);
    assert.equal((await p.calls('act')).length, 1, `y ${y}: the strike`);
    const shown = (await p.eval(() => window.__track)).filter((s) => s.bubble);
    assert.ok(shown.length > 0);
    const off = shown.filter((s) => s.bubble.top < 0 || s.bubble.bottom > 720);
    assert.deepEqual(off.slice(0, 3), [], `y ${y}: the bubble leaves the screen`);
    await p.close();
  }
});

test('the count ends where the climb starts, and the cat faces where it walks', async (t) => {
  // A close button to the cat's left and one to its right, a window centre on the other side;
  // with and without wander.
  for (const wander of [false, true]) {
    for (const [cpx, centre] of [[300, 900], [1100, 200]]) {
      const p = await openPet(pages, t, { cat: { wander } });
      await record(p);
      await track(p);
      await p.emit('bust', bust({ countdown: 3, windowCenterX: centre, closePoint: { x: cpx, y: 146 } }));
      await p.run(60000);
      const what = `close point ${cpx}, wander ${wander}`;
      const acts = await p.calls('act');
      assert.equal(acts.length, 1, what);
      const last = (await recorded(p)).chips.find(([, c]) => c === '1s');
      assert.ok(acts[0].at - last[0] < 3000, `${what}: "1s" stood ${acts[0].at - last[0]} ms before the strike`);
      const samples = await p.eval(() => window.__track);
      const backwards = samples.filter((s, i) => i > 0 && Math.abs(s.x - samples[i - 1].x) > 0.5 &&
        Math.sign(s.x - samples[i - 1].x) !== s.facing);
      assert.deepEqual(backwards.slice(0, 2), [], `${what}: the cat walks backwards`);
      await p.close();
    }
  }
});
