// The part of the page the overlay's view shows, on a stand-in host that takes "set_view": asked
// for around the cat, shown (moved, tagged) only once the view has its size, left alone while
// the cat sits, and the whole work area while a card stands away from the cat.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePages, rejects } from './harness.mjs';
import { openPet, snap, bust, VIEW } from './stage-helpers.mjs';

const pages = usePages();

function shown(p) {
  return p.eval(() => {
    const tag = document.getElementById('viewTag');
    return {
      transform: document.getElementById('world').style.transform,
      tag: tag.hidden ? null : getComputedStyle(tag).backgroundColor,
    };
  });
}
const colour = (tag) => `rgb(${(tag >> 16) & 255}, ${(tag >> 8) & 255}, ${tag & 255})`;

test('the view shows the part around the cat once it has the part\'s size, and the whole page for a card', async (t) => {
  const p = await openPet(pages, t, { answers: { set_view: null } });
  // The greeting's part (its bubble wants room), given as the host would.
  const greeting = (await p.calls('set_view')).at(-1).args;
  await p.resize(greeting.width, greeting.height);
  await p.run(3000);  // the bubble has gone for a while
  const asked = await p.calls('set_view');
  const part = asked.at(-1).args;
  assert.ok(part.width < greeting.width && part.height < greeting.height, JSON.stringify(part));
  const s = await snap(p);
  const inside = (a) => a.x >= 0 && a.y >= 0 && a.x + a.width <= VIEW.width &&
    a.y + a.height <= VIEW.height;
  // A sitting cat with nothing else shown: a snug part around its box, inside the work area.
  assert.ok(part.x <= s.x - 24 && part.x + part.width >= s.x + 224, JSON.stringify(part));
  assert.ok(part.y <= s.y - 24 && part.y + part.height >= Math.min(VIEW.height, s.y + 150),
    JSON.stringify(part));
  assert.ok(inside(part), JSON.stringify(part));
  assert.ok(part.width * part.height < (VIEW.width * VIEW.height) / 6, JSON.stringify(part));
  // The greeting's part is shown until the view has the new part's size.
  assert.deepEqual(await shown(p), {
    transform: `translate(${-greeting.x}px, ${-greeting.y}px)`, tag: colour(greeting.tag),
  });

  await p.resize(part.width, part.height);
  await p.run(100);
  assert.deepEqual(await shown(p), {
    transform: `translate(${-part.x}px, ${-part.y}px)`, tag: colour(part.tag),
  });
  // The page keeps its work-area coordinates: the cat stays where it was, on the same floor.
  const after = await snap(p);
  assert.deepEqual([after.x, after.y], [s.x, s.y]);

  // A sitting cat keeps its part.
  await p.run(4000);
  assert.equal((await p.calls('set_view')).length, asked.length);

  // The bubble needs room above and beside the cat: a roomy part, shown once the view has its
  // size (the frames drawn meanwhile carry the snug part's tag, which the host no longer places
  // once the view has changed size).
  assert.equal(await p.emit('asked', 'a rather long answer to show'), 1);
  await p.run(100);
  const roomy = (await p.calls('set_view')).at(-1).args;
  assert.ok(roomy.width > part.width && roomy.height > part.height, JSON.stringify(roomy));
  assert.ok(roomy.y <= s.y - 150 && roomy.x <= s.x - 100 && inside(roomy), JSON.stringify(roomy));
  await p.resize(roomy.width, roomy.height);
  await p.run(100);
  assert.deepEqual(await shown(p), {
    transform: `translate(${-roomy.x}px, ${-roomy.y}px)`, tag: colour(roomy.tag),
  });

  // The announcement card stands away from the cat: the whole page is asked for, and no frame
  // is tagged for the small part meanwhile.
  await p.eval(() => { document.getElementById('announce').hidden = false; });
  await p.run(100);
  const whole = (await p.calls('set_view')).at(-1).args;
  assert.deepEqual([whole.x, whole.y, whole.width, whole.height], [0, 0, VIEW.width, VIEW.height]);
  assert.equal((await shown(p)).tag, null);
  await p.resize(VIEW.width, VIEW.height);
  await p.run(100);
  assert.deepEqual(await shown(p), { transform: '', tag: colour(whole.tag) });
});

test('a host without "set_view" keeps the whole page, and the page follows its size', async (t) => {
  const p = await openPet(pages, t);
  assert.equal((await p.calls('set_view')).length, 1);
  assert.deepEqual(await shown(p), { transform: '', tag: null });
  await p.resize(500, 400);
  await p.run(200);
  const s = await snap(p);
  assert.deepEqual([s.x, s.y], [500 - 200 - 24, 400 - 137]);
  assert.equal((await p.calls('set_view')).length, 1);
});

// The page acts on the refusal's code, never on its wording: each case words its message as
// the other case's code would suggest.
test('a part refused as not fitting waits for the window\'s next size; any other refusal gives the parts up', async (t) => {
  const cases = [
    { refusal: rejects('the window is narrower than that', 'does_not_fit'), asksAgain: true },
    { refusal: rejects('the part does not fit the overlay', 'invalid_args'), asksAgain: false },
    { refusal: rejects('the part does not fit the overlay'), asksAgain: false },
  ];
  for (const c of cases) {
    const p = await openPet(pages, t, { answers: { set_view: c.refusal } });
    const name = JSON.stringify(c.refusal);
    assert.equal((await p.calls('set_view')).length, 1, name);
    assert.deepEqual(await shown(p), { transform: '', tag: null }, name);
    // Nothing more is asked while the window keeps its size, whatever the cat does.
    assert.equal(await p.emit('asked', 'a rather long answer to show'), 1);
    await p.run(2000);
    assert.equal((await p.calls('set_view')).length, 1, name);
    // A new size: the page asks again only when the part merely did not fit.
    await p.resize(1000, 600);
    await p.run(200);
    const asked = await p.calls('set_view');
    assert.equal(asked.length, c.asksAgain ? 2 : 1, name);
    if (c.asksAgain) {
      const a = asked.at(-1).args;
      assert.ok(a.x + a.width <= 1000 && a.y + a.height <= 600, JSON.stringify(a));
    }
    const s = await snap(p);
    assert.ok(s.x + 200 <= 1000 && s.y + 137 <= 600, `${name}: ${JSON.stringify(s)}`);
    await p.close();
  }
});

// A part that moves is painted whole: a walking cat's part widens, so that it follows the cat
// now and then rather than every few frames, and the cat stays inside whatever part is shown.
test('a walking cat\'s part widens and moves seldom, and always holds the cat', async (t) => {
  const p = await openPet(pages, t, {
    cat: { follow: true, wander: true },
    answers: { set_view: null, cursor: () => window.__cursor || null, input_state: () => null },
  });
  // Plays the host: the view takes each size asked for, a few frames late.
  const grant = async () => {
    const a = (await p.calls('set_view')).at(-1).args;
    const size = await p.eval(() => [innerWidth, innerHeight]);
    if (size[0] !== a.width || size[1] !== a.height) await p.resize(a.width, a.height);
    return a;
  };
  await grant();
  await p.run(3000);
  const sitting = await grant();
  await p.run(100);
  const startX = (await snap(p)).x;
  const parts = [];
  let minX = startX, maxX = startX;
  // The pointer high over the floor far to the right, then far to the left: walks and runs of
  // several hundred pixels each way.
  for (const [x, ms] of [[1200, 5000], [60, 6000]]) {
    for (let left = ms; left > 0; left -= 100) {
      await p.eval((px) => { window.__cursor = [px, 200 + (Math.random() < 0.5 ? 0 : 8)]; }, x);
      await p.run(100);
      const a = await grant();
      if (!parts.length || parts.at(-1).tag !== a.tag) parts.push(a);
      const s = await snap(p);
      minX = Math.min(minX, s.x);
      maxX = Math.max(maxX, s.x);
      const shown = await p.eval(() => document.getElementById('world').style.transform);
      const m = /translate\((-?\d+)px, (-?\d+)px\)/.exec(shown);
      const [ox, oy] = m ? [-Number(m[1]), -Number(m[2])] : [0, 0];
      const view = await p.eval(() => [innerWidth, innerHeight]);
      assert.ok(s.x >= ox && s.x + 200 <= ox + view[0] && s.y >= oy && s.y + 137 <= oy + view[1],
        `the cat at ${s.x},${s.y} is outside the part shown at ${ox},${oy} ${view}`);
    }
  }
  assert.ok(maxX - startX > 150 && maxX - minX > 350, `it walked: from ${startX} to ${maxX} and ${minX}`);
  // Over more than a thousand pixels walked (there and back), the part moved a handful of times.
  assert.ok(parts.length <= 6, `${parts.length} parts: ${JSON.stringify(parts)}`);
  assert.ok(parts.some((a) => a.width > sitting.width + 300), JSON.stringify(parts));
  // Standing still again, the part narrows.
  await p.eval(() => { window.__cursor = null; });
  await p.run(3000);
  const rest = await grant();
  assert.ok(rest.width < sitting.width + 300, JSON.stringify(rest));
});

// After a climb to a close button by the right edge the cat lands past the margin: it walks
// back, and the view taking the size of a part never moves it.
test('a cat landed past the margin walks back; only a new work area refits it', async (t) => {
  const p = await openPet(pages, t, { cat: { scale: 2 }, answers: { set_view: null } });
  const maxX = VIEW.width - 400 - 24;
  const xs = () => p.eval(() => window.__xs);
  const sampleX = () => p.eval(() => {
    window.__xs = [];
    const pet = document.getElementById('pet');
    setInterval(() => window.__xs.push(gsap.getProperty(pet, 'x')), 20);
  });
  // Given the part it asks for, the view changes size: the page must not take that as a new
  // work area.
  const giveAskedPart = async () => {
    const a = (await p.calls('set_view')).at(-1).args;
    const [w, h] = await p.eval(() => [innerWidth, innerHeight]);
    if (a.width !== w || a.height !== h) await p.resize(a.width, a.height);
  };
  await sampleX();
  await p.emit('bust', bust({ countdown: 0, closePoint: { x: 1276, y: 10 } }));
  for (let i = 0; i < 30; i++) {
    await giveAskedPart();
    await p.run(500);
  }
  const seen = await xs();
  const jumps = seen.slice(1).map((x, i) => Math.abs(x - seen[i]));
  assert.ok(Math.max(...jumps) < 12, `the cat moved by steps of a walk: ${Math.max(...jumps)} px`);
  const far = seen.indexOf(Math.max(...seen));
  assert.ok(seen[far] > maxX && seen.slice(far).some((x) => Math.abs(x - maxX) < 0.5),
    `landed at ${seen[far]}, walked back to ${maxX}`);

  for (let i = 0; i < 40 && (await snap(p)).bubble; i++) await p.run(250);
  // Held past the margin (a pat right at the landing leaves it there), it stays put while the
  // view changes size, and a new work area puts it inside.
  await p.emit('bust', bust({ countdown: 0, closePoint: { x: 1276, y: 10 } }));
  const height = async () => (await snap(p)).y;
  for (let i = 0; i < 200 && (await height()) > 300; i++) await p.run(40);
  for (let i = 0; i < 200 && (await height()) < 720 - 274; i++) await p.run(40);
  const s = await snap(p);
  await p.emit('hit-down', { x: s.x + 100, y: s.y + 80 });
  await p.emit('hit-up', { x: s.x + 100, y: s.y + 80 });
  const past = (await snap(p)).x;
  assert.ok(past > maxX, `past the margin at ${past}`);
  await sampleX();
  for (let i = 0; i < 4; i++) {
    await giveAskedPart();
    await p.run(300);
  }
  assert.ok((await xs()).every((x) => x === past), 'the view\'s new sizes leave the cat where it is');
  await p.resize(1000, 600);
  await p.run(200);
  assert.equal((await snap(p)).x, 1000 - 400 - 24);
});
