// The cat's rig and controller in a browser, on the fake clock: mounting, poses, loops, the
// strike, facing, gaze, blinks, yawns, coats and props.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { usePages, FIXTURES } from './harness.mjs';

const pages = usePages();
const FIXTURE = '/test-fixtures/rig.html';

async function openCat(t, opts = {}) {
  const p = await pages.open(t, opts.page || FIXTURE, opts);
  if (opts.mount !== false) {
    await p.eval((state) => { probe.start(state); probe.listen(); }, opts.state || 'sit');
  }
  return p;
}

test('mount builds the rig with its ids in paint order', async (t) => {
  const p = await openCat(t, { mount: false });
  const seen = await p.eval(() => {
    const extra = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
    const first = document.createElementNS('http://www.w3.org/2000/svg', 'g');
    first.id = 'firstChild';
    extra.appendChild(first);
    document.body.appendChild(extra);
    const cat = CatRig.mount(extra, { offsetX: 5, before: 'firstChild' });
    const root = cat.parentNode;
    const kids = (id) => Array.from(document.getElementById(id).children).map((c) => c.id || c.tagName);
    const out = {
      returned: cat.id,
      catTransform: cat.getAttribute('transform'),
      root: [root.id, root.getAttribute('transform'), extra.firstElementChild === root],
      ns: cat.namespaceURI,
      cat: kids('cat'),
      body: kids('bodyGroup'),
      headBob: kids('headBob'),
      head: kids('headGroup'),
      classes: Object.fromEntries(['legBF', 'legFF', 'legBN', 'legFN', 'tail', 'body', 'head', 'earL', 'eyeR', 'mouth',
        'pawprint'].map((id) => [id, document.getElementById(id).getAttribute('class')])),
      ariaHidden: ['blush', 'glints', 'anger', 'pawprint', 'hearts', 'zzz']
        .map((id) => document.getElementById(id).getAttribute('aria-hidden')),
      empty: Array.from(cat.querySelectorAll('path')).every((e) => e.getAttribute('d') === 'M0,0'),
      counts: ['.heart', '.anger-mark', '.z', '.glint', '.blush'].map((s) => cat.querySelectorAll(s).length),
      letters: Array.from(cat.querySelectorAll('.z')).map((z) => [z.textContent, z.getAttribute('x'), z.getAttribute('y')]),
      filter: ['x', 'y', 'width', 'height'].map((a) => document.getElementById('catSoftShadow').getAttribute(a))
        .concat(document.querySelector('#catSoftShadow feGaussianBlur').getAttribute('stdDeviation')),
      shadow: ['cx', 'cy', 'rx', 'ry', 'filter'].map((a) => document.getElementById('shadow').getAttribute(a)),
      markup: typeof CatRig.markup === 'string' && CatRig.markup.includes('id="headGroup"'),
      // Nothing drawn yet: the controller answers without a rig.
      state: Cat.getState(),
      yawn: Cat.yawn().duration(),
      swipe: Cat.swipe(() => {}).duration(),
    };
    Cat.look(1, 1);
    Cat.setFacing(-1);
    Cat.setState('walk');
    out.stateAfter = Cat.getState();
    extra.remove();
    const plain = CatRig.mount(document.getElementById('scene'));
    out.plainRoot = plain.parentNode.getAttribute('transform');
    out.plainLast = document.getElementById('scene').lastElementChild.id;
    return out;
  });
  assert.equal(seen.returned, 'cat');
  assert.equal(seen.catTransform, null);
  assert.deepEqual(seen.root, ['catRoot', 'translate(5 0)', true]);
  assert.equal(seen.ns, 'http://www.w3.org/2000/svg');
  assert.deepEqual(seen.cat, ['defs', 'shadow', 'legBF', 'legFF', 'bodyGroup', 'legBN', 'legFN', 'headBob', 'anger',
    'pawprint', 'hearts', 'zzz']);
  assert.deepEqual(seen.body, ['tail', 'body']);
  assert.deepEqual(seen.headBob, ['headGroup']);
  assert.deepEqual(seen.head, ['head', 'earL', 'earR', 'blush', 'eyeL', 'eyeR', 'glints', 'mouth']);
  assert.deepEqual(seen.classes, {
    legBF: 'leg leg--far', legFF: 'leg leg--far', legBN: 'leg', legFN: 'leg', tail: 'tail', body: 'fur', head: 'fur',
    earL: 'ear-inner', eyeR: 'eye', mouth: 'mouth', pawprint: 'pawprint',
  });
  assert.deepEqual(seen.ariaHidden, ['true', 'true', 'true', 'true', 'true', 'true']);
  assert.equal(seen.empty, true);
  assert.deepEqual(seen.counts, [3, 3, 3, 4, 2]);
  assert.deepEqual(seen.letters, [['z', '0', '0'], ['z', '0', '0'], ['z', '0', '0']]);
  assert.deepEqual(seen.filter, ['-30%', '-120%', '160%', '340%', '2.6']);
  assert.deepEqual(seen.shadow, ['100', '138', '56', '5', 'url(#catSoftShadow)']);
  assert.equal(seen.markup, true);
  assert.deepEqual([seen.state, seen.yawn, seen.swipe, seen.stateAfter], [null, 0, 0, null]);
  assert.deepEqual([seen.plainRoot, seen.plainLast], [null, 'catRoot']);
});

test('init names every missing element', async (t) => {
  const p = await openCat(t, { mount: false });
  const errors = await p.eval(() => {
    const grab = () => { try { Cat.init({ state: 'sit', roam: false }); return null; } catch (e) { return e.message; } };
    const none = grab();
    CatRig.mount(document.getElementById('scene'));
    document.getElementById('shadow').remove();
    document.getElementById('mouth').remove();
    return [none, grab(), Cat.getState()];
  });
  assert.equal(errors[0], 'cat: rig not mounted, missing #cat, #shadow, #bodyGroup, #body, #tail, #headBob, #headGroup, ' +
    '#head, #earL, #earR, #eyeL, #eyeR, #glints, #blush, #mouth, #zzz, #anger, #pawprint, #hearts, #legFN, #legFF, ' +
    '#legBN, #legBF');
  assert.equal(errors[1], 'cat: rig not mounted, missing #shadow, #mouth');
  assert.equal(errors[2], null);
});

test('init draws its pose at once and fills in the props', async (t) => {
  const p = await openCat(t, { state: 'no-such-pose' });
  const seen = await p.eval(() => {
    const S = CatShapes;
    const sit = S.POSES.sit;
    const all = (sel, d) => Array.from(document.querySelectorAll(sel)).every((e) => e.getAttribute('d') === d);
    return {
      state: Cat.getState(),
      shapes: [probe.d('body') === S.closedPath(sit.body), probe.d('head') === S.closedPath(sit.head),
        probe.d('earR') === S.closedPath(sit.ears.right), probe.d('eyeL') === S.closedPath(S.EYES.left.open),
        probe.d('mouth') === S.openPath(sit.mouth), probe.d('tail') === S.openPath(sit.tail),
        probe.d('legBF') === S.openPath(sit.legs.bf)],
      props: [all('.heart', S.HEART), document.querySelectorAll('.anger-mark')[2].getAttribute('d') === S.ANGER[2],
        probe.d('pawprint') === S.PAWPRINT],
      hidden: ['anger', 'pawprint', 'zzz'].map((id) => probe.get(id, 'opacity')),
      head: ['x', 'y', 'rotation', 'scaleX', 'scaleY'].map((k) => probe.get('headGroup', k)),
      shadow: [probe.get('shadow', 'rx'), probe.get('shadow', 'cx'), probe.get('shadow', 'opacity')],
      tailWidth: getComputedStyle(document.getElementById('tail')).strokeWidth,
      contact: Cat.pawContact,
      events: probe.events,
    };
  });
  assert.equal(seen.state, 'sit');
  assert.deepEqual(seen.shapes, [true, true, true, true, true, true, true]);
  assert.deepEqual(seen.props, [true, true, true]);
  assert.deepEqual(seen.hidden, [0, 0, 0]);
  assert.deepEqual(seen.head.map((v) => Math.round(v * 100) / 100), [136, 57, -3, 1.09, 1.09]);
  assert.deepEqual(seen.shadow, [36, 108, 0.24]);
  assert.equal(seen.tailWidth, '9px');
  assert.deepEqual(seen.contact, { x: 182, y: 126 });
  assert.deepEqual(seen.events, [], 'the listener was set after init');
});

test('setState: told first, then morphs; the current pose or an unknown one changes nothing', async (t) => {
  const p = await openCat(t);
  await p.run(1000);
  const told = await p.eval(() => {
    const S = CatShapes;
    const heard = [];
    Cat.onState((name, prev) => {
      heard.push([name, prev, probe.d('body') === S.closedPath(S.POSES.sit.body)]);
      throw new Error('a listener that fails');
    });
    Cat.setState('walk');
    Cat.setState('walk');
    Cat.setState('nope');
    Cat.setState(undefined);
    return { heard, state: Cat.getState() };
  });
  assert.deepEqual(told, { heard: [['walk', 'sit', true]], state: 'walk' });
  // Mid-morph the body is between the two poses, then it is the walk's.
  await p.run(300);
  const mid = await p.eval(() => [probe.d('body'), CatShapes.closedPath(CatShapes.POSES.sit.body),
    CatShapes.closedPath(CatShapes.POSES.walk.body)]);
  assert.ok(mid[0] !== mid[1] && mid[0] !== mid[2], 'a real morph in between');
  await p.run(400);
  assert.equal(await p.eval(() => probe.d('body') === CatShapes.closedPath(CatShapes.POSES.walk.body)), true);

  // Asking for the current pose does not restart its loop: the breath keeps its phase.
  await p.eval(() => { Cat.onState(null); Cat.setState('sit', true); });
  await p.run(752);
  const before = await p.eval(() => probe.get('bodyGroup', 'scaleY'));
  await p.eval(() => Cat.setState('sit'));
  await p.run(752);
  const after = await p.eval(() => probe.get('bodyGroup', 'scaleY'));
  assert.ok(before > 1.005 && before < 1.017, `half way into the breath: ${before}`);
  assert.ok(after > 1.0215, `the breath went on to its peak: ${after}`);
});

test('a newer pose stops the older one: only its loop ever runs', async (t) => {
  const p = await openCat(t);
  await p.eval(() => { Cat.setState('walk'); });
  await p.run(300);
  await p.eval(() => { Cat.setState('sleep'); });
  await p.run(1200);
  const seen = await p.eval(() => ({
    loop: probe.loop(), props: probe.props(),
    legTweens: gsap.getTweensOf(document.getElementById('legFN')).length,
    leg: probe.d('legFN') === CatShapes.openPath(CatShapes.POSES.sleep.legs.fn),
    zzz: probe.get('zzz', 'opacity'),
  }));
  assert.deepEqual(seen.loop.count, 1);
  assert.ok(Math.abs(seen.loop.duration - 3.95) < 1e-9, `the sleep loop: ${seen.loop.duration}`);
  assert.equal(seen.props.count, 1, 'the sleep letters');
  assert.equal(seen.legTweens, 0, 'no walk cycle runs on the legs');
  assert.equal(seen.leg, true);
  assert.equal(seen.zzz, 1);

  // A strike in flight is stopped as well, along with its props.
  await p.eval(() => { Cat.setState('confront', true); });
  await p.run(500);
  await p.eval(() => { Cat.swipe(); });
  await p.run(480);
  await p.eval(() => { Cat.setState('sit'); });
  const hidden = await p.eval(() => ['anger', 'pawprint', 'zzz'].map((id) => probe.get(id, 'opacity'))
    .concat(Array.from(document.querySelectorAll('.heart, .z')).map((e) => gsap.getProperty(e, 'opacity'))));
  assert.ok(hidden.every((o) => o === 0), JSON.stringify(hidden));
  await p.run(2000);
  assert.deepEqual(await p.eval(() => [Cat.getState(), probe.loop().duration, probe.props().count]), ['sit', 3.2, 0]);
});

test('each pose loops with its own cycle, scaled by speed and tempo', async (t) => {
  const p = await openCat(t);
  const cycles = { walk: 1.36, angry: 1.36, sit: 3.2, sleep: 3.95, pat: 2.5, peek: 9.4, bored: 5.2, confront: 2.6,
    greet: 2.71, fall: 0.84, land: 0.5 };
  const tempos = { angry: 1.8 };
  for (const speed of [1, 2]) {
    for (const [name, cycle] of Object.entries(cycles)) {
      const seen = await p.eval(([n, s]) => {
        Cat.setState('sit', true);
        Cat.setSpeed(s);
        Cat.setState(n, true);
        return { loop: probe.loop(), props: probe.props(), ground: Cat.groundSpeed() };
      }, [name, speed]);
      const tempo = tempos[name] || 1;
      assert.ok(Math.abs(seen.loop.duration - cycle) < 1e-6, `${name} cycle ${seen.loop.duration}`);
      assert.ok(Math.abs(seen.loop.timeScale - speed * tempo) < 1e-9, `${name} time scale at speed ${speed}`);
      assert.ok(Math.abs(seen.ground - (18 / 0.68) * speed * tempo) < 1e-9, `${name} ground speed`);
      const hasProps = name === 'angry' || name === 'confront' || name === 'sleep';
      assert.equal(seen.props.count, hasProps ? 1 : 0, `${name} props`);
      if (hasProps) assert.equal(seen.props.timeScale, speed, `${name} props scale with speed only`);
    }
  }
  // setSpeed rescales what runs at once; nonsense counts as 1.
  const rescaled = await p.eval(() => {
    Cat.setSpeed(1);
    Cat.setState('angry', true);
    const out = [];
    for (const s of [2, 0, -1, NaN, 'fast', 0.5]) {
      Cat.setSpeed(s);
      out.push([probe.loop().timeScale, probe.props().timeScale, Math.round(Cat.groundSpeed() * 1000) / 1000]);
    }
    return out;
  });
  assert.deepEqual(rescaled, [[3.6, 2, 95.294], [1.8, 1, 47.647], [1.8, 1, 47.647], [1.8, 1, 47.647],
    [1.8, 1, 47.647], [0.9, 0.5, 23.824]]);

  // The walk really walks: the near foreleg changes frame by frame.
  const legs = await p.eval(() => { Cat.setSpeed(1); Cat.setState('walk', true); return probe.d('legFN'); });
  await p.run(100);
  assert.notEqual(await p.eval(() => probe.d('legFN')), legs);
});

for (const speed of [1, 2]) {
  test(`a strike at speed ${speed} lands at ${0.45 / speed} s and settles into confront`, async (t) => {
    const p = await openCat(t, { state: 'confront' });
    await p.run(500);
    await p.eval((s) => {
      Cat.setSpeed(s);
      window.strike = { hits: [] };
      probe.events.length = 0;
      probe.atTick(() => {
        const t0 = performance.now();
        const tl = Cat.swipe(() => strike.hits.push(performance.now() - t0));
        strike.state = Cat.getState();
        tl.then(() => { strike.done = performance.now() - t0; });
      });
    }, speed);
    await p.run(20);
    // A speed change mid-strike does not rescale it.
    await p.eval(() => Cat.setSpeed(3));
    await p.run(Math.round(470 / speed));
    const print = await p.eval(() => [probe.get('pawprint', 'opacity'), probe.get('pawprint', 'x'),
      probe.get('pawprint', 'y')]);
    await p.run(1500);
    const seen = await p.eval(() => ({ strike, state: Cat.getState(), events: probe.events.map((e) => e.slice(0, 3)) }));
    const contact = 450 / speed;
    assert.equal(seen.strike.state, 'swiping');
    assert.equal(seen.strike.hits.length, 1);
    assert.ok(seen.strike.hits[0] >= contact && seen.strike.hits[0] <= contact + 17,
      `contact after ${seen.strike.hits[0]} ms`);
    assert.ok(print[0] > 0.3, `the paw print shows: ${print}`);
    assert.deepEqual(print.slice(1), [184, 122]);
    assert.ok(Math.abs(seen.strike.done - 1060 / speed) <= 17, `settled after ${seen.strike.done} ms`);
    assert.equal(seen.state, 'confront');
    assert.deepEqual(seen.events, [['state', 'confront', null]], 'the end is told; the strike itself is not');
    assert.equal(await p.eval(() => probe.get('pawprint', 'opacity')), 0);
  });
}

test('a pose change during the strike cancels contact and completion', async (t) => {
  const p = await openCat(t, { state: 'confront' });
  await p.run(500);
  await p.eval(() => {
    window.strike = { hits: 0 };
    Cat.swipe(() => { strike.hits += 1; }).then(() => { strike.done = true; });
  });
  await p.run(300);
  await p.eval(() => Cat.setState('sit'));
  await p.run(2000);
  assert.deepEqual(await p.eval(() => [strike, Cat.getState(), probe.get('pawprint', 'opacity')]),
    [{ hits: 0 }, 'sit', 0]);

  // A contact callback that throws is reported, and the strike still settles.
  await p.eval(() => { Cat.swipe(() => { throw new Error('contact failed'); }); });
  await assert.rejects(p.run(1200), /contact failed/);
  p.failures.length = 0;
  await p.run(200);
  assert.equal(await p.eval(() => Cat.getState()), 'confront');
});

test('look moves eyes and catch-lights by a clamped offset, at once', async (t) => {
  const p = await openCat(t);
  const cases = [[[5, -5], [2, -2]], [[1.25], [1.25, 0]], [['x', NaN], [0, 0]], [[-0.5, 3], [-0.5, 2]]];
  for (const [args, [x, y = 0]] of cases) {
    const seen = await p.eval((a) => {
      Cat.look(...a);
      return ['eyeL', 'eyeR', 'glints'].map((id) => [probe.get(id, 'x'), probe.get(id, 'y')])
        .concat([[gsap.getTweensOf(document.getElementById('eyeL')).filter((tw) => tw.isActive()).length, 0]]);
    }, args);
    assert.deepEqual(seen, [[x, y], [x, y], [x, y], [0, 0]], JSON.stringify(args));
  }
  // The peek glances up on its own; cut short, it leaves the eyes where the page aimed them.
  await p.eval(() => { Cat.look(1, 0.5); Cat.setState('peek', true); });
  await p.run(5500);
  assert.ok(await p.eval(() => probe.get('eyeL', 'y')) < -0.5, 'glancing up');
  await p.eval(() => Cat.setState('sit'));
  assert.deepEqual(await p.eval(() => ['eyeR', 'glints'].map((id) => [probe.get(id, 'x'), probe.get(id, 'y')])),
    [[1, 0.5], [1, 0.5]]);
});

test('setFacing mirrors the cat about x 100; getFacing flips as the scale crosses zero', async (t) => {
  const p = await openCat(t);
  await p.eval(() => Cat.setFacing(-1));
  const samples = [];
  for (let i = 0; i < 32; i++) {
    await p.run(16);
    samples.push(await p.eval(() => [probe.get('cat', 'scaleX'), Cat.getFacing()]));
  }
  for (const [scale, facing] of samples) assert.equal(facing, scale < 0 ? -1 : 1, `scale ${scale}`);
  const flip = samples.findIndex(([, f]) => f === -1);
  assert.ok(flip > 8 && flip < 16, `turned half way, at frame ${flip}`);
  const mirrored = await p.eval(() => {
    const m = document.getElementById('cat').transform.baseVal.consolidate().matrix;
    return [m.a * Cat.pawContact.x + m.c * Cat.pawContact.y + m.e, m.a];
  });
  assert.deepEqual(mirrored.map((v) => Math.round(v * 1000) / 1000), [18, -1]);
  await p.eval(() => Cat.setFacing(1, 0));
  assert.deepEqual(await p.eval(() => [probe.get('cat', 'scaleX'), Cat.getFacing()]), [1, 1]);
  // A pose change does not stop a turn in flight.
  await p.eval(() => { Cat.setFacing(0); Cat.setFacing(-5); Cat.setState('walk'); });
  await p.run(600);
  assert.equal(await p.eval(() => probe.get('cat', 'scaleX')), -1);
});

test('blinks only where the eyes blink, twitches only where the ears twitch', async (t) => {
  const p = await openCat(t, { seed: 3 });
  const poses = {
    walk: [true, true], sit: [true, true], peek: [true, true], greet: [true, true], bored: [true, true],
    fall: [true, false], sleep: [false, false], pat: [false, false], land: [false, false], angry: [false, false],
    confront: [false, false],
  };
  for (const [name, [blinks, twitches]] of Object.entries(poses)) {
    await p.eval((n) => { Cat.setState('sit', true); probe.events.length = 0; Cat.setState(n); }, name);
    await p.run(8000);
    const kinds = await p.eval(() => probe.events.filter((e) => e[0] !== 'state').map((e) => `${e[0]}:${e[1]}`));
    assert.equal(kinds.includes('blink:0.8'), blinks, `${name} blinks: ${kinds}`);
    assert.equal(kinds.includes('twitch:0.5'), twitches, `${name} twitches: ${kinds}`);
    assert.ok(kinds.every((k) => k === 'blink:0.8' || k === 'twitch:0.5'), kinds.join());
  }
  // A blink closes the eyes for a moment and gives the pose's eyes back.
  await p.eval(() => {
    Cat.setState('sit', true);
    window.lids = [];
    Cat.onLife((what) => {
      if (what !== 'blink') return;
      gsap.delayedCall(0.1, () => lids.push(probe.d('eyeL') === CatShapes.closedPath(CatShapes.EYES.left.closed)));
      gsap.delayedCall(0.7, () => lids.push(probe.d('eyeL') === CatShapes.closedPath(CatShapes.EYES.left.open)));
      throw new Error('a life listener that fails');
    });
  });
  await p.run(4000);
  const lids = await p.eval(() => window.lids);
  assert.ok(lids.length >= 2);
  assert.deepEqual(lids.slice(0, 2), [true, true]);
});

test('yawn holds the open mouth, then gives the pose its mouth back', async (t) => {
  const p = await openCat(t);
  const S = 'CatShapes';
  for (const [arg, hold] of [[undefined, 0.5], [0.7, 0.7], ['long', 0.5]]) {
    const duration = await p.eval((a) => Cat.yawn(a).duration(), arg);
    assert.ok(Math.abs(duration - (0.3 + hold + 0.46)) < 1e-9, `yawn(${arg}) lasts ${duration}`);
    await p.run(Math.round((0.3 + hold) * 1000) - 20);
    assert.equal(await p.eval(() => probe.d('mouth') === CatShapes.openPath(CatShapes.MOUTH.yawn)), true, S);
    await p.run(520);
    assert.equal(await p.eval(() => probe.d('mouth') === CatShapes.openPath(CatShapes.POSES.sit.mouth)), true);
  }
});

test('coats paint the cat; an unknown coat paints cream', async (t) => {
  const p = await openCat(t);
  const paint = (coat, nested) => p.eval(([c, n]) => {
    const root = document.documentElement;
    const holder = document.getElementById('scene');
    if (c === null) root.removeAttribute('data-coat'); else root.setAttribute('data-coat', c);
    if (n) holder.setAttribute('data-coat', n); else holder.removeAttribute('data-coat');
    const css = (id) => getComputedStyle(document.getElementById(id));
    const ear = getComputedStyle(document.querySelector('#cat .ear-inner'));
    const blush = getComputedStyle(document.querySelector('#cat .blush'));
    return [css('body').fill, css('legFF').stroke, css('eyeL').fill, css('mouth').stroke, ear.fill, ear.opacity,
      blush.opacity, getComputedStyle(document.querySelector('#cat .z')).fill];
  }, [coat, nested]);
  const cream = ['rgb(247, 242, 231)', 'rgb(226, 218, 200)', 'rgb(43, 47, 58)', 'rgb(43, 47, 58)',
    'rgb(244, 167, 187)', '0.45', '0.5', 'rgb(247, 242, 231)'];
  const white = ['rgb(255, 255, 255)', 'rgb(228, 231, 238)', 'rgb(43, 47, 58)', 'rgb(43, 47, 58)',
    'rgb(244, 167, 187)', '0.45', '0.5', 'rgb(255, 255, 255)'];
  const black = ['rgb(43, 46, 54)', 'rgb(30, 32, 39)', 'rgb(255, 206, 122)', 'rgb(255, 206, 122)',
    'rgb(242, 166, 189)', '0.8', '0.34', 'rgb(207, 214, 226)'];
  assert.deepEqual(await paint(null), cream);
  assert.deepEqual(await paint('cream'), cream);
  assert.deepEqual(await paint('white'), white);
  assert.deepEqual(await paint('black'), black);
  assert.deepEqual(await paint('purple'), cream);
  assert.deepEqual(await paint('black', 'cream'), cream, 'a cat inside a cream element under a black root');
  assert.deepEqual(await paint('white', 'black'), black);
});

test('without the morph plugin every shape snaps at the end of its change', async (t) => {
  const html = readFileSync(path.join(FIXTURES, 'rig.html'), 'utf8')
    .replace('<script src="/lib/MorphSVGPlugin.min.js"></script>\n', '');
  const p = await openCat(t, { page: '/test-fixtures/rig-bare.html', files: { '/test-fixtures/rig-bare.html': html } });
  assert.equal(await p.eval(() => typeof window.MorphSVGPlugin), 'undefined');
  await p.eval(() => Cat.setState('walk'));
  await p.run(560);
  assert.equal(await p.eval(() => probe.d('body') === CatShapes.closedPath(CatShapes.POSES.sit.body)), true);
  await p.run(100);
  assert.equal(await p.eval(() => probe.d('body') === CatShapes.closedPath(CatShapes.POSES.walk.body)), true);
  // The loop steps the legs through the walk frames all the same.
  const seen = new Set();
  for (let i = 0; i < 12; i++) {
    await p.run(48);
    seen.add(await p.eval(() => CatShapes.walkCycle.fn.indexOf(probe.d('legFN'))));
  }
  assert.ok(seen.size >= 5 && !seen.has(-1), `frames seen: ${[...seen]}`);
  // A yawn cut short by a pose change does not come back later with the old pose's mouth.
  await p.eval(() => { Cat.setState('sit', true); Cat.yawn(1); Cat.setState('bored'); });
  await p.run(2000);
  assert.equal(await p.eval(() => probe.d('mouth') === CatShapes.openPath(CatShapes.MOUTH.flat)), true);
});

test('props: the anger mark, the sleep letters facing their side, the hearts of a pat', async (t) => {
  const p = await openCat(t);
  await p.eval(() => Cat.setState('confront'));
  await p.run(900);
  assert.deepEqual(await p.eval(() => ['x', 'y'].map((k) => probe.get('anger', k))), [174, 42]);
  assert.ok(await p.eval(() => probe.get('anger', 'opacity')) > 0.5);
  // The strike leaves the mark as it was.
  await p.eval(() => { Cat.swipe(); });
  await p.run(300);
  assert.ok(await p.eval(() => probe.get('anger', 'opacity')) > 0);

  await p.eval(() => Cat.setState('sleep'));
  await p.run(2000);
  const letters = () => p.eval(() => Array.from(document.querySelectorAll('.z')).map((z) =>
    [Math.sign(gsap.getProperty(z, 'scaleX')), gsap.getProperty(z, 'opacity') > 0, z.getAttribute('x'), z.getAttribute('y')]));
  const right = await letters();
  assert.deepEqual(right[0], [1, true, '172', '84']);
  assert.ok(right.every(([sign]) => sign === 1));
  await p.eval(() => Cat.setFacing(-1));
  await p.run(2000);
  assert.ok((await letters()).every(([sign]) => sign === -1), 'the letters read the right way round when mirrored');

  await p.eval(() => { Cat.setFacing(1, 0); Cat.setState('pat'); });
  await p.run(2200);
  const hearts = await p.eval(() => Array.from(document.querySelectorAll('.heart'))
    .map((h) => [Math.sign(gsap.getProperty(h, 'x') - 158), gsap.getProperty(h, 'opacity') > 0]));
  assert.deepEqual(hearts.slice(0, 2), [[-1, true], [1, true]], 'the first drifts left, the second right');
  assert.equal(hearts[2][1], false, 'the third waits its turn');
  await p.eval(() => Cat.setState('sit'));
  assert.ok(await p.eval(() => Array.from(document.querySelectorAll('.heart')).every((h) => gsap.getProperty(h, 'opacity') === 0)));
});
