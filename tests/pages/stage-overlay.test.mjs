// The overlay stage: loading, frame-rate tiers, the bubble, settings, outside text, and the
// short behaviours (stare, answers, goodnight).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePages } from './harness.mjs';
import {
  openPet, bust, snap, record, recorded, framesOver, VIEW,
} from './stage-helpers.mjs';

const pages = usePages();

const within = (v, lo, hi, what) => assert.ok(v >= lo && v <= hi, `${what}: ${v} not in [${lo}, ${hi}]`);

test('the page loads under the policy, mounts the cat and greets; without a host too', async (t) => {
  const p = await openPet(pages, t, { greet: false });
  await p.run(2300);
  const s = await snap(p);
  assert.equal(s.bubble.text, 'Hi Ada');
  assert.ok(s.y > s.floorY, 'still peeking over the edge');
  await p.run(5500);
  const greeted = await snap(p);
  assert.equal(greeted.bubble, null);
  assert.deepEqual([greeted.x, greeted.y], [540, 583]);
  const names = (await p.calls()).map((c) => c.name).filter((n) => n !== 'set_view');
  assert.deepEqual(names.slice(0, 4), ['set_hitbox', 'get_config', 'promo_intro', 'greeting_name']);
  const heard = Object.keys(await p.listeners());
  for (const e of ['bust', 'status', 'hit-down', 'hit-move', 'hit-up', 'hit-dbl', 'pet-visible',
    'config-changed', 'preview-state', 'snoozed', 'snooze-over', 'bedtime', 'asked',
    'note-saved', 'note-closed']) {
    assert.ok(heard.includes(e), e);
  }
  assert.equal(await p.eval(() => document.querySelector('#announce path').getAttribute('d')),
    await p.eval(() => CatShapes.PAWPRINT));

  const bare = await pages.open(t, '/pet.html', { host: false, viewport: VIEW });
  await bare.run(2300);
  assert.equal((await snap(bare)).bubble.text, 'Hi there');
  assert.ok(await bare.eval(() => !!document.querySelector('#petScene #cat #body')));
});

test('frame-rate tiers follow the pose, the flags, boosts and hiding', async (t) => {
  const p = await openPet(pages, t);
  await p.emit('preview-state', 'sleep');
  await p.run(1000);
  within(await framesOver(p, 2000), 15, 17, 'asleep, 8 fps');
  await p.emit('preview-state', 'sit');
  await p.run(1000);
  // 12 fps, or a little more while a blink asks for 24.
  within(await framesOver(p, 2000), 23, 42, 'sitting, 12 fps');
  await p.emit('preview-state', 'walk');
  await p.run(1000);
  within(await framesOver(p, 1000), 55, 63, 'walking, 60 fps');

  // A grab holds 60 whatever the pose (the cat dangles in `bored`).
  await p.emit('preview-state', 'sleep');
  await p.run(1000);
  await p.emit('hit-down', { x: 640, y: 680 });
  within(await framesOver(p, 1000), 55, 63, 'held, 60 fps');
  await p.emit('hit-up', { x: 640, y: 680 });
  await p.run(4000);

  // A time-boxed boost, then back to the pose's rate by itself.
  await p.emit('preview-state', 'sleep');
  await p.run(1000);
  await p.emit('note-saved');
  await p.run(100);
  within(await framesOver(p, 1000), 55, 63, 'boosted');
  // The boost runs out on its own; the answer's end has handed the cat to its idle life.
  await p.run(1500);
  const pose = (await snap(p)).pose;
  if (pose === 'sleep') within(await framesOver(p, 1000), 7, 9, 'after the boost, asleep');
  else within(await framesOver(p, 1000), 11, 22, `after the boost, ${pose}`);

  // Hidden: nothing runs on the kit's clock; a wait stands still until shown again.
  await p.emit('pet-visible', false);
  await p.emit('asked', 'still here');
  await p.run(100);
  // At most a stray frame when something wakes the kit, which goes straight back to sleep.
  within(await framesOver(p, 10000), 0, 2, 'hidden');
  assert.equal((await snap(p)).bubble.text, 'still here');
  await p.emit('pet-visible', true);
  await p.run(4500);
  assert.equal((await snap(p)).bubble, null);
});

test('outside text with mark-up in it stays text', async (t) => {
  const evil = '<img src=x id=injected><b>bold</b>';
  const p = await openPet(pages, t, {
    answers: { act: { acted: false, reason: evil }, greeting_name: evil },
    greet: false,
  });
  const noMarkup = () => p.eval(() => ({
    injected: !!document.getElementById('injected') || !!document.querySelector('#bubble b, #bubble img'),
    text: document.getElementById('bubbleText').textContent,
    chip: document.getElementById('bubbleCount').textContent,
  }));
  await p.run(2300);
  assert.deepEqual(await noMarkup(), { injected: false, text: 'Hi ' + evil, chip: '' });
  await p.run(6000);
  await p.emit('bust', bust({ mode: 'nag', label: evil }));
  await p.run(500);
  assert.deepEqual(await noMarkup(), { injected: false, text: evil + '?', chip: 'seen' });
  await p.run(3000);
  await p.emit('bust', bust({ countdown: 0 }));
  await p.run(3000);
  assert.equal((await noMarkup()).chip, evil);
  assert.equal((await noMarkup()).injected, false);
  await p.run(5000);
  await p.emit('asked', evil);
  await p.run(500);
  assert.deepEqual(await noMarkup(), { injected: false, text: evil, chip: '' });
});

test('the bubble is capped in length and width, and so is the hit-box', async (t) => {
  const p = await openPet(pages, t);
  const long = 'An answer that goes on and on '.repeat(20);
  await p.emit('asked', long);
  await p.run(600);
  const s = await snap(p);
  const chars = Array.from(s.bubble.text);
  assert.ok(chars.length <= 120, `${chars.length} characters`);
  assert.equal(chars.at(-1), '\u2026');
  assert.ok(long.startsWith(chars.slice(0, -1).join('')));
  assert.ok(s.bubble.width <= 320, `bubble ${s.bubble.width} px`);
  const box = (await p.calls('set_hitbox')).at(-1).args;
  // The capped bubble, give or take its pop (it overshoots a little as it grows in).
  assert.ok(box.w <= 330, `hit-box ${box.w} px wide`);
  // The text is cut off with an ellipsis by the style too, not wrapped or spilled.
  assert.ok(await p.eval(() => {
    const el = document.getElementById('bubbleText');
    return getComputedStyle(el).textOverflow === 'ellipsis' && el.scrollWidth > el.clientWidth;
  }));
  // A long refusal in the chip is capped as well.
  await p.run(5000);
  await p.answer('act', { acted: false, reason: 'x'.repeat(300) });
  await p.emit('bust', bust({ countdown: 0 }));
  await p.run(3000);
  const chip = (await snap(p)).bubble;
  assert.ok(Array.from(chip.count).length <= 40);
  // The bubble widens for a chip at its cap, so that the chip shows whole.
  assert.ok(chip.width <= 440, `bubble ${chip.width} px`);
});

test('cat settings: fall-backs for unusable numbers, and no snap while held', async (t) => {
  const p = await openPet(pages, t);
  const u = () => p.eval(() => getComputedStyle(document.documentElement).getPropertyValue('--u').trim());
  const coat = () => p.eval(() => document.documentElement.getAttribute('data-coat'));
  const speed = () => p.eval(() => { Cat.setState('walk', true); return Cat.groundSpeed(); });
  assert.equal(await coat(), 'cream');
  await p.emit('config-changed', { cat: { scale: 2, speed: 2, coat: 'black' } });
  assert.deepEqual([await u(), await coat()], ['2', 'black']);
  assert.equal((await snap(p)).y, 720 - 274, 'a free cat stands on the new floor line');
  within(await speed(), 52.9, 53, 'speed 2');
  for (const bad of [0, -2, '3', null, undefined]) {
    await p.emit('config-changed', { cat: { scale: bad, speed: bad, coat: '' } });
    assert.deepEqual([await u(), await coat()], ['1', 'cream'], `scale ${bad}`);
    within(await speed(), 26.4, 26.5, `speed ${bad}`);
    await p.emit('config-changed', { cat: { scale: 2 } });
  }
  // Nothing to apply: nothing changes.
  await p.emit('config-changed', null);
  await p.emit('config-changed', { sites: [] });
  assert.equal(await u(), '2');
  // A held cat is not snapped to the floor by a new size.
  const s = await snap(p);
  await p.emit('hit-down', { x: s.x + 100, y: s.y + 80 });
  await p.emit('hit-move', { x: s.x + 100, y: s.y - 100 });
  const held = await snap(p);
  await p.emit('config-changed', { cat: { scale: 1 } });
  assert.equal((await snap(p)).y, held.y);
});

test('goodnight: the fallback name "there" counts as no name; a second bedtime is one', async (t) => {
  const NAMED = ["It's late, Ada. Sleep?", 'Screens off, Ada.', "Bed, Ada. I'm going."];
  const UNNAMED = ["It's late. Sleep?", 'Screens off.', 'The tabs will keep till morning.'];
  for (const [name, texts] of [['there', UNNAMED], ['  Ada ', NAMED], [42, UNNAMED]]) {
    const p = await openPet(pages, t, { answers: { greeting_name: name } });
    await record(p);
    await p.emit('bedtime', true);
    await p.emit('bedtime', true);
    await p.run(2000);
    const s = await snap(p);
    assert.ok(texts.includes(s.bubble && s.bubble.text), `${JSON.stringify(name)}: ${s.bubble && s.bubble.text}`);
    await p.run(8000);
    assert.equal((await snap(p)).pose, 'sleep');
    await p.run(20000);
    const lines = (await recorded(p)).texts.filter(([, text]) => text !== '');
    assert.equal(lines.length, 1, 'one goodnight');
    await p.close();
  }
});

test('the warning stare sits the cat, but waits while the greeting still owns it', async (t) => {
  const p = await openPet(pages, t, { greet: false });
  // 2.3 s in, the greeting lifts the cat out in `walk`: a status then must not take it.
  await p.run(2350);
  await p.emit('status', { watching: true, label: 'x', remaining: 2 });
  await p.run(5500);
  const s = await snap(p);
  assert.equal(s.y, s.floorY, 'the greeting finished');
  await p.emit('preview-state', 'bored');
  await p.run(500);
  for (const payload of [{ watching: true, remaining: 6 }, { watching: false, remaining: 1 },
    { watching: true }, null]) {
    await p.emit('status', payload);
    assert.equal((await snap(p)).pose, 'bored', JSON.stringify(payload));
  }
  await p.emit('status', { watching: true, label: 'x', remaining: 5 });
  assert.equal((await snap(p)).pose, 'sit');
});

test('answers and note acknowledgements only when the cat is free', async (t) => {
  const p = await openPet(pages, t);
  for (const blank of ['', '   ', 7, null]) {
    await p.emit('asked', blank);
    assert.equal((await snap(p)).bubble, null, JSON.stringify(blank));
  }
  await p.emit('asked', '  42 MB free  ');
  await p.run(300);
  assert.deepEqual((await snap(p)).bubble.text, '42 MB free');
  await p.run(4200);
  assert.equal((await snap(p)).bubble, null);
  await p.emit('note-saved');
  await p.run(300);
  assert.equal((await snap(p)).bubble.text, 'noted');
  await p.run(2200);
  assert.equal((await snap(p)).bubble, null);
  // During an intervention: nothing.
  await p.emit('bust', bust({ mode: 'nag' }));
  await p.run(500);
  await p.emit('asked', 'ignored');
  await p.emit('note-saved');
  assert.equal((await snap(p)).bubble.text, 'shorts.example?');
});

test('a close point off the screen means no climb: the strike happens where the cat stands', async (t) => {
  const p = await openPet(pages, t);
  await p.clearCalls();
  await p.emit('bust', bust({ countdown: 0, closePoint: { x: -500, y: 12 } }));
  await p.run(4000);
  assert.equal((await p.calls('act')).length, 1);
  assert.ok(!(await p.calls('set_hitbox')).some((c) => c.args.x === -10000));
  assert.equal((await snap(p)).y, 583);
});

test('uncaught errors are reported through the log', async (t) => {
  const p = await openPet(pages, t, { ignoreErrors: [/boom|bang/] });
  await p.eval(() => {
    window.dispatchEvent(new ErrorEvent('error', { message: 'boom', lineno: 7, error: new Error('boom') }));
    Promise.reject(new Error('bang'));
  });
  await p.run(10);
  const lines = (await p.calls('jslog')).map((c) => c.args.msg);
  assert.ok(lines.includes('ERROR boom @7'), lines.join(' | '));
  assert.ok(lines.some((l) => /^ERROR bang @/.test(l)), lines.join(' | '));
  // A handler's failure, thrown or rejected, is told with the line it came from, not "@0".
  await p.clearCalls();
  await p.eval(() => {
    window.__HOST__.event.listen('test-throws', () => { throw new Error('boom from a handler'); });
    window.__HOST__.event.listen('test-rejects', async () => { throw new Error('bang from a handler'); });
  });
  await p.emit('test-throws');
  await p.eval(() => { window.__harness.emit('test-rejects', null); });
  await p.run(10);
  const told = (await p.calls('jslog')).map((c) => c.args.msg);
  for (const what of ['boom', 'bang']) {
    const line = told.find((l) => l.startsWith(`ERROR ${what} from a handler @`));
    assert.ok(line && !line.endsWith('@0'), told.join(' | '));
  }
});

test('a wait of a hidden cat ends soon after the epoch moves on', async (t) => {
  const p = await openPet(pages, t);
  const sixes = () => p.eval(() => gsap.globalTimeline.getChildren(true, true, false)
    .filter((c) => c.delay() === 6 && c.isActive() === false && !c.progress()).length);
  await p.emit('pet-visible', false);
  await p.emit('preview-state', 'sit');
  await p.run(50);
  assert.equal(await sixes(), 1);
  await p.emit('preview-state', 'walk');
  await p.run(130);
  assert.equal(await sixes(), 1, 'the first wait has ended: only the second one waits');
});

test('a resized work area puts a free cat on the new floor line, clamped', async (t) => {
  const p = await openPet(pages, t);
  await p.resize(500, 400);
  await p.run(200);
  const s = await snap(p);
  assert.deepEqual([s.x, s.y], [500 - 200 - 24, 400 - 137]);
});

test('a resized work area keeps a held cat inside it, in the hand', async (t) => {
  const p = await openPet(pages, t);
  const s = await snap(p);
  await p.emit('hit-down', { x: s.x + 100, y: s.y + 80 });
  await p.resize(700, 570);
  await p.run(200);
  const held = await snap(p);
  assert.deepEqual([held.x, held.y], [700 - 200 - 24, 570 - 137]);
  // The hand carries on from there.
  await p.emit('hit-move', { x: s.x + 100 - 300, y: s.y + 80 - 300 });
  await p.run(100);
  assert.deepEqual([(await snap(p)).x, (await snap(p)).y], [s.x - 300, s.y - 300]);
  await p.emit('hit-up', { x: s.x + 100 - 300, y: s.y + 80 - 300 });
});

test('a long bubble by either edge of the screen stays on it, and so does the hit-box', async (t) => {
  const long = 'A long answer that does not fit '.repeat(6);
  for (const scale of [1, 1.5]) {
    const p = await openPet(pages, t, { cat: { scale } });
    for (const edge of ['left', 'right']) {
      // Carried to the edge and let go on the floor line.
      const s = await snap(p);
      const toX = edge === 'left' ? -300 : 2000;
      await p.emit('hit-down', { x: s.x + 100, y: s.y + 80 });
      for (let i = 1; i <= 3; i++) await p.emit('hit-move', { x: s.x + 100 + ((toX - s.x) * i) / 3, y: s.y + 80 });
      await p.emit('hit-up', { x: toX, y: s.y + 80 });
      await p.run(3000);
      for (const say of [() => p.emit('asked', long), () => p.emit('bust', bust({ mode: 'nag', label: long }))]) {
        await say();
        await p.run(700);
        const r = await p.eval(() => {
          const b = document.getElementById('bubble').getBoundingClientRect();
          return { left: b.left, right: b.right };
        });
        const where = `${edge} edge, scale ${scale}: bubble ${r.left}..${r.right}`;
        assert.ok(r.left >= 0 && r.right <= 1280, where);
        const box = (await p.calls('set_hitbox')).at(-1).args;
        assert.ok(box.x >= 0 && box.x + box.w <= 1280 && box.x <= r.left + 3 && box.x + box.w >= r.right - 6,
          `${where}, hit-box ${JSON.stringify(box)}`);
        await p.run(5000);
      }
    }
  }
});
