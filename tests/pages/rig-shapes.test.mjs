// The cat's geometry: path building, the walk stride, tails, ears, eyes and the props' outlines.
// The shapes script is plain data and arithmetic, so it runs here without a browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';
import path from 'node:path';
import { SRC } from './harness.mjs';

function loadShapes() {
  const window = {};
  const code = readFileSync(path.join(SRC, 'lib/cat-shapes.js'), 'utf8');
  vm.compileFunction(code, ['window'])(window);
  return window.CatShapes;
}

const S = loadShapes();
const near = (a, b, eps = 1e-9) => Math.abs(a - b) <= eps;
const pointsNear = (a, b, eps = 1e-9) =>
  a.length === b.length && a.every((p, i) => near(p[0], b[i][0], eps) && near(p[1], b[i][1], eps));

test('buildPath: cubic segments, two-decimal numbers, closing', () => {
  const cases = [
    [[[0, 0], [10, 0]], false, 'M0,0C1.67,0 8.33,0 10,0'],
    [[], false, 'M0,0'],
    [[[5, 5]], true, 'M0,0'],
    [null, true, 'M0,0'],
    // Rounding: never "-0", no trailing zeros.
    [[[0, 0], [0.001, -0.001]], false, 'M0,0C0,0 0,0 0,0'],
    [[[1.5, 2.25], [3.125, 4]], false, 'M1.5,2.25C1.77,2.54 2.85,3.71 3.13,4'],
  ];
  for (const [pts, closed, want] of cases) assert.equal(S.buildPath(pts, closed), want);

  const tri = [[0, 0], [10, 0], [5, 8]];
  const d = S.closedPath(tri);
  assert.ok(d.endsWith('Z'));
  assert.equal(d.split('C').length - 1, 3, 'a closed path has one segment per point');
  assert.equal(S.openPath(tri).split('C').length - 1, 2);
  assert.ok(!S.openPath(tri).endsWith('Z'));

  // Tension 0 is a hard corner: both control points next to it sit on the point.
  const corner = S.closedPath([[0, 0], [10, 0, 0], [10, 10]]);
  const segs = corner.slice(0, -1).split('C').slice(1);
  assert.match(segs[0], / 10,0 10,0$/, 'control point arriving at the corner');
  assert.match(segs[1], /^10,0 /, 'control point leaving the corner');
});

test('legFrame: the stride of each leg, wrapping phases', () => {
  const fn = S.GAIT.fn;
  const cases = [
    // planted at the front of the stride
    [fn, 0, [[124, 94], [129.59, 112], [133, 130]]],
    // mid-air, the knee bent most: px 0, lifted by 8
    [fn, 0.81, [[124, 94], [127.64, 108], [124, 122]]],
    // back legs bend the other way
    [S.GAIT.bn, 0, [[68, 94], [70.63, 112], [78, 130]]],
  ];
  for (const [leg, phase, want] of cases) {
    assert.ok(pointsNear(S.legFrame(leg, phase), want, 0.005), `phase ${phase}: ${JSON.stringify(S.legFrame(leg, phase))}`);
  }
  for (const leg of Object.values(S.GAIT)) {
    assert.deepEqual(S.legFrame(leg, 1.0), S.legFrame(leg, 0));
    assert.ok(pointsNear(S.legFrame(leg, -0.25), S.legFrame(leg, 0.75)));
    assert.ok(pointsNear(S.legFrame(leg, 2.3), S.legFrame(leg, 0.3)));
    // Planted: the paw is on the floor line's stroke row all through the stance.
    for (const ph of [0, 0.2, 0.4, 0.6]) assert.equal(S.legFrame(leg, ph)[2][1], leg.hip[1] + leg.length);
  }
  assert.equal(S.WALK_FRAMES, 8);
  for (const [name, leg] of Object.entries(S.GAIT)) {
    assert.equal(S.walkCycle[name].length, 8);
    S.walkCycle[name].forEach((d, i) =>
      assert.equal(d, S.openPath(S.legFrame(leg, i / 8 + leg.offset)), `${name} frame ${i}`));
  }
  assert.deepEqual(Object.values(S.GAIT).map((g) => g.offset), [0, 0.5, 0.25, 0.75]);
});

test('every pose gives every part its fixed number of points', () => {
  const names = ['walk', 'sit', 'peek', 'sleep', 'pat', 'greet', 'fall', 'land', 'angry', 'confront', 'bored'];
  assert.deepEqual(Object.keys(S.POSES).sort(), names.slice().sort());
  for (const name of names) {
    const p = S.POSES[name];
    const where = (part) => `${name}.${part}`;
    assert.equal(p.body.length, 10, where('body'));
    assert.equal(p.head.length, 10, where('head'));
    assert.equal(p.ears.left.length, 3, where('ears.left'));
    assert.equal(p.ears.right.length, 3, where('ears.right'));
    assert.equal(p.mouth.length, 5, where('mouth'));
    assert.equal(p.tail.length, 5, where('tail'));
    assert.ok(S.EYES.left[p.eyes] && S.EYES.right[p.eyes], where('eyes'));
    if (name === 'walk' || name === 'angry') {
      assert.equal(p.legs, null, where('legs'));
      assert.equal(p.gait, true);
    } else {
      assert.deepEqual(Object.keys(p.legs).sort(), ['bf', 'bn', 'ff', 'fn'], where('legs'));
      for (const leg of Object.values(p.legs)) assert.equal(leg.length, 3, where('leg'));
    }
    for (const pt of [...p.body, ...p.tail, ...(p.legs ? Object.values(p.legs).flat() : [])]) {
      assert.ok(Number.isFinite(pt[0]) && Number.isFinite(pt[1]), where('point'));
    }
  }
  for (const side of ['left', 'right']) {
    assert.deepEqual(Object.keys(S.EYES[side]).sort(), ['angry', 'bored', 'closed', 'happy', 'open']);
    for (const ring of Object.values(S.EYES[side])) assert.equal(ring.length, 6);
  }
  assert.equal(Object.keys(S.MOUTH).length, 8);
});

test('the poses hold their telling points', () => {
  const P = S.POSES;
  assert.deepEqual(P.walk.body.map((p) => p.slice(0, 2)), [[136, 68], [112, 59], [84, 59], [60, 70], [46, 90],
    [56, 111], [86, 117], [114, 115], [136, 105], [144, 84]]);
  assert.deepEqual(P.walk.tail, [[58, 98], [42, 92], [31, 79], [32, 63], [42, 56]]);
  assert.deepEqual(P.sit.legs, {
    fn: [[130, 120], [138, 127], [148, 130]], ff: [[122, 122], [130, 128], [140, 131]],
    bn: [[95, 119], [99, 122], [103, 124]], bf: [[89, 120], [93, 123], [97, 125]],
  });
  // peek: sit's body, tail and legs 26 units lower, the head square in the middle.
  const down = (pts) => pts.map((p) => [p[0], p[1] + 26]);
  assert.ok(pointsNear(P.peek.body, down(P.sit.body)));
  assert.ok(pointsNear(P.peek.tail, down(P.sit.tail)));
  for (const leg of ['fn', 'ff', 'bn', 'bf']) assert.ok(pointsNear(P.peek.legs[leg], down(P.sit.legs[leg])));
  assert.deepEqual(P.peek.headAt, { x: 100, y: 52, rotation: 0, scaleX: 1.09, scaleY: 1.09 });
  assert.deepEqual(P.greet.legs.fn, [[128, 116], [142, 107], [156, 96]]);
  assert.deepEqual(P.confront.legs.fn, [[126, 96], [130, 110], [133, 124]]);
  assert.deepEqual(P.fall.legs.bf, [[58, 90], [36, 109], [18, 127]]);
  // land is the widest, flattest pose.
  const span = (p) => Math.max(...p.body.map((q) => q[0])) - Math.min(...p.body.map((q) => q[0]));
  assert.deepEqual([Math.min(...P.land.body.map((q) => q[0])), Math.max(...P.land.body.map((q) => q[0]))], [42, 150]);
  for (const name of Object.keys(P)) if (name !== 'land') assert.ok(span(P[name]) < span(P.land), name);

  const table = {
    walk: ['awake', 'open', 'smile', 9, [152, 72, 0, 1.03, 1.03], [50, 94, 0.28], 1, null],
    sit: ['awake', 'open', 'smile', 9, [136, 57, -3, 1.09, 1.09], [36, 108, 0.24], 1, null],
    sleep: ['sleep', 'closed', 'soft', 9, [142, 105, 9, 1.1, 1.05], [54, 96, 0.26], 1, null],
    pat: ['awake', 'happy', 'grin', 9, [136, 62, -2, 1.1, 1.07], [38, 108, 0.26], 1, null],
    greet: ['awake', 'open', 'grin', 9, [136, 55, -9, 1.1, 1.1], [36, 108, 0.24], 1, null],
    fall: ['awake', 'open', 'oh', 9, [152, 66, -7, 1.03, 1.03], [26, 96, 0.1], 1, null],
    land: ['bored', 'closed', 'flat', 9, [150, 106, 8, 1.1, 1.02], [60, 96, 0.36], 1, null],
    angry: ['angry', 'angry', 'frown', 10, [152, 78, 5, 1, 1], [50, 94, 0.3], 1.8, { x: 176, y: 34 }],
    confront: ['angry', 'angry', 'snarl', 10, [150, 85, 8, 1.01, 1.01], [51, 95, 0.3], 1, { x: 174, y: 42 }],
    bored: ['bored', 'bored', 'flat', 8, [144, 98, 5, 1.07, 1.07], [52, 94, 0.26], 1, null],
  };
  for (const [name, [head, eyes, mouth, width, at, shadow, tempo, anger]] of Object.entries(table)) {
    const p = P[name];
    assert.deepEqual([p.headShape, p.eyes, p.mouth, p.tailWidth, p.tempo, p.anger],
      [head, eyes, S.MOUTH[mouth], width, tempo, anger], name);
    assert.deepEqual(p.headAt, { x: at[0], y: at[1], rotation: at[2], scaleX: at[3], scaleY: at[4] }, name);
    assert.deepEqual(p.shadow, { rx: shadow[0], cx: shadow[1], opacity: shadow[2] }, name);
  }
});

test('heads, inner ears and eyes', () => {
  const awake = S.POSES.sit.head;
  assert.deepEqual(awake[0], [-20, -38, 0.34]);
  assert.deepEqual(awake[6], [0, 28, 1]);
  assert.deepEqual(S.POSES.sit.ears, {
    left: [[-19.5, -33, 0.34], [-7.5, -20.5, 0.9], [-26, -17, 0.8]],
    right: [[16.2, -33, 0.34], [24, -16.6, 0.8], [3.9, -20.5, 0.9]],
  });
  const tips = (h) => [h[0].slice(0, 3), h[2].slice(0, 3)];
  assert.deepEqual(tips(S.POSES.sleep.head), [[-24, -30, 0.34], [12, -31, 0.34]]);
  assert.deepEqual(tips(S.POSES.confront.head), [[-30, -22, 0.2], [24, -24, 0.2]]);
  assert.deepEqual(tips(S.POSES.bored.head), [[-22, -33, 0.32], [15, -34, 0.32]]);
  for (const name of ['sleep', 'confront', 'bored', 'land']) {
    const h = S.POSES[name].head;
    assert.deepEqual(h[6], [0, 28, 1], `${name} keeps the chin`);
    for (const i of [4, 5, 7, 8]) {
      assert.ok(Math.abs(h[i][0] - awake[i][0]) <= 1 && Math.abs(h[i][1] - awake[i][1]) <= 1, `${name} point ${i}`);
    }
    // Each inner ear lies inside its outer ear: nearer the ear's centroid than the tip is.
    const ear = S.POSES[name].ears.left[0];
    const d = Math.hypot(ear[0] - h[0][0], ear[1] - h[0][1]);
    assert.ok(d > 0.5 && d < 6, `${name} left inner tip is inset (${d})`);
  }

  const L = S.EYES.left;
  // open: a 6-point ring about (-11.5, 0.4), top first, then clockwise on screen.
  assert.ok(pointsNear([L.open[0], L.open[3]], [[-11.5, 0.4 - 6.5], [-11.5, 0.4 + 6.5]]));
  assert.ok(L.open[1][0] > -11.5 && L.open[5][0] < -11.5);
  // closed: a flat lid with its ends bowed down.
  assert.ok(near(L.closed[0][1], 1.7 - 1.25) && near(L.closed[1][1], 1.7 - 0.625 + 2.4));
  // angry: the inner corners (toward the nose) drive down.
  assert.ok(L.angry[2][1] > L.angry[4][1], 'left eye: inner corner lower');
  assert.ok(S.EYES.right.angry[4][1] > S.EYES.right.angry[2][1], 'right eye: inner corner lower');
  // bored: the top pushed down, a flat-topped dome.
  assert.ok(near(L.bored[0][1], 0.4 + 1.6 - 3.5 + 1.7));
  // the lids cover the open eye
  for (const lid of [L.closed, L.happy]) {
    const w = Math.max(...lid.map((p) => p[0])) - Math.min(...lid.map((p) => p[0]));
    assert.ok(w >= 2 * 5.45, 'a lid is at least as wide as the open eye');
  }
});

test('rotate, tails and ear tweaks leave their input alone', () => {
  const r = S.rotate([[10, 0], [0, 0, 0.5]], 90, [0, 0]);
  assert.ok(pointsNear(r, [[0, 10], [0, 0]]), 'positive angles turn clockwise on screen');
  assert.deepEqual(r.map((p) => p[2]), [1, 0.5], 'tensions kept, defaulting to 1');

  const tail = S.POSES.walk.tail;
  const before = JSON.stringify(tail);
  const swayed = S.swayTail(tail, 20);
  assert.deepEqual(swayed[0].slice(0, 2), tail[0], 'the root stays');
  const moved = swayed.map((p, i) => Math.hypot(p[0] - tail[i][0], p[1] - tail[i][1]));
  for (let i = 1; i < moved.length; i++) assert.ok(moved[i] > moved[i - 1], 'the tip moves most');
  assert.ok(pointsNear(S.tailWave(tail, 0, 15, 0), tail), 'no lag at phase 0 is the rest tail');
  const wave = S.bakeWave(tail, 16, 10, 0.3);
  assert.equal(wave.length, 16);
  assert.equal(wave[4], S.openPath(S.tailWave(tail, 4 / 16, 10, 0.3)));
  assert.notEqual(wave[0], wave[8]);

  const head = S.POSES.sit.head;
  const flick = S.flickEars(head);
  assert.deepEqual(flick[2].slice(0, 2), [19.5, -41.5]);
  assert.deepEqual(flick[0].slice(0, 2), [-20, -36.8]);
  const flat = S.flattenEars(head, 6);
  assert.deepEqual([flat[0].slice(0, 2), flat[1].slice(0, 2), flat[2].slice(0, 2)],
    [[-23, -32], [-2, -17.5], [20, -32]]);
  assert.deepEqual(flat.slice(3), head.slice(3));
  assert.equal(JSON.stringify(tail), before);
  assert.deepEqual(head[2], [17, -38, 0.34]);
});

test('the props: heart, anger mark and paw print outlines', () => {
  assert.equal(S.HEART, 'M0,4.2 C-5.4,-1.2 -4.2,-7.4 0,-3.6 C4.2,-7.4 5.4,-1.2 0,4.2 Z');
  assert.equal(S.ANGER.length, 3);
  // The arm on bearing 270 (below the middle), bowed upward toward the hollow.
  assert.equal(S.ANGER[1], 'M7.8,6.67A10.5,10.5 0 0 0 -7.8,6.67L-4.42,9.72A5.95,5.95 0 0 1 4.42,9.72Z');
  for (const arm of S.ANGER) assert.match(arm, /^M[-\d.]+,[-\d.]+A10\.5,10\.5 0 0 0 [-\d.,]+L[-\d.,]+A5\.95,5\.95 0 0 1 [-\d.,]+Z$/);
  const rings = S.PAWPRINT.split(/ (?=M)/);
  assert.equal(rings.length, 5);
  for (const ring of rings) {
    assert.match(ring, /^M.*Z$/);
    assert.equal(ring.split('C').length - 1, 8);
  }
  assert.ok(rings[0].startsWith('M0,0.1C'), 'the pad ring starts on top, 4.3 above (0, 4.4)');
});
