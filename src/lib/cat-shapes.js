// The cat's geometry: every pose as point lists, and the path builder that turns them into SVG
// path data. Scene parts (body, tail, legs, props) are in the 200 x 150 design box with the
// floor at y 137; head parts are head-local and placed by the head group's transform.
// A point is [x, y] or [x, y, tension]; tension 1 is fully smooth, 0 a hard corner.
(function () {
  'use strict';

  const STANCE = 0.62;
  const WALK_FRAMES = 8;

  // Two decimals, half up, in the shortest form ("1.5", "10", never "-0").
  function num(v) {
    const r = Math.round(v * 100 + 1e-7) / 100;
    return String(r === 0 ? 0 : r);
  }

  function tension(p) {
    return p.length > 2 && typeof p[2] === 'number' ? p[2] : 1;
  }

  // Catmull-Rom style cubic segments with a tension per point.
  function buildPath(points, closed) {
    const n = points ? points.length : 0;
    if (n < 2) return 'M0,0';
    const at = (i) => {
      if (closed) return points[((i % n) + n) % n];
      return points[Math.max(0, Math.min(n - 1, i))];
    };
    let d = 'M' + num(points[0][0]) + ',' + num(points[0][1]);
    const segments = closed ? n : n - 1;
    for (let i = 0; i < segments; i++) {
      const p0 = at(i - 1);
      const p1 = at(i);
      const p2 = at(i + 1);
      const p3 = at(i + 2);
      const k1 = tension(p1) / 6;
      const k2 = tension(p2) / 6;
      const c1x = p1[0] + (p2[0] - p0[0]) * k1;
      const c1y = p1[1] + (p2[1] - p0[1]) * k1;
      const c2x = p2[0] - (p3[0] - p1[0]) * k2;
      const c2y = p2[1] - (p3[1] - p1[1]) * k2;
      d += 'C' + num(c1x) + ',' + num(c1y) + ' ' + num(c2x) + ',' + num(c2y) +
        ' ' + num(p2[0]) + ',' + num(p2[1]);
    }
    return closed ? d + 'Z' : d;
  }

  const closedPath = (points) => buildPath(points, true);
  const openPath = (points) => buildPath(points, false);

  // Turns a list about centre [cx, cy] by deg degrees (clockwise on screen, as SVG does).
  function rotate(points, deg, centre) {
    const c = centre || [0, 0];
    const a = (deg * Math.PI) / 180;
    const cos = Math.cos(a);
    const sin = Math.sin(a);
    return points.map((p) => {
      const dx = p[0] - c[0];
      const dy = p[1] - c[1];
      return [c[0] + dx * cos - dy * sin, c[1] + dx * sin + dy * cos, tension(p)];
    });
  }

  // n points about (cx, cy): point 0 on top, then clockwise on screen.
  function ring(cx, cy, rx, ry, n) {
    const count = n || 6;
    const out = [];
    for (let i = 0; i < count; i++) {
      const a = ((-90 + (i * 360) / count) * Math.PI) / 180;
      out.push([cx + rx * Math.cos(a), cy + ry * Math.sin(a)]);
    }
    return out;
  }

  const move = (points, dx, dy) => points.map((p) => [p[0] + dx, p[1] + dy, tension(p)]);

  // Lids: the ends (points 1, 2, 4, 5) bowed down.
  function bow(points, by) {
    return points.map((p, i) => (i === 0 || i === 3 ? p : [p[0], p[1] + by]));
  }

  function eyeSet(cx, cy, side) {
    const bored = ring(cx, cy + 1.6, 5.2, 3.5);
    bored[0] = [bored[0][0], bored[0][1] + 1.7];
    bored[1] = [bored[1][0], bored[1][1] + 0.8];
    bored[5] = [bored[5][0], bored[5][1] + 0.8];
    return {
      open: ring(cx, cy, 5.45, 6.5),
      closed: bow(ring(cx, cy + 1.3, 7.1, 1.25), 2.4),
      happy: bow(ring(cx, cy + 2.1, 7.5, 1.25), 4.4),
      // Each inner corner drives down.
      angry: rotate(ring(cx, cy + 0.4, 5.8, 3.25), side === 'left' ? 19 : -19, [cx, cy]),
      bored,
    };
  }

  const EYES = { left: eyeSet(-11.5, 0.4, 'left'), right: eyeSet(11.5, 0.4, 'right') };

  const MOUTH = {
    smile: [[-4.2, 10.6], [-2.1, 12.9], [0, 11], [2.1, 12.9], [4.2, 10.6]],
    grin: [[-6.5, 9.4], [-3, 14.4], [0, 10.4], [3, 14.4], [6.5, 9.4]],
    soft: [[-4, 11.4], [-2, 12.4], [0, 12.7], [2, 12.4], [4, 11.4]],
    frown: [[-5.5, 13.6], [-2.6, 9.9], [0, 9.3], [2.6, 9.9], [5.5, 13.6]],
    snarl: [[-6.5, 14.6], [-3, 9.6], [0, 8.8], [3, 9.6], [6.5, 14.6]],
    flat: [[-5, 11.6], [-2.5, 11.9], [0, 12], [2.5, 11.9], [5, 11.6]],
    oh: [[-3.2, 10.2], [-1.8, 13.8], [0, 14.4], [1.8, 13.8], [3.2, 10.2]],
    yawn: [[-3.6, 9.4], [-2.0, 16.0], [0, 16.8], [2.0, 16.0], [3.6, 9.4]],
  };

  // Head silhouettes, 10 points: 9-0-1 the left ear, 1-2-3 the right, sharing the valley 1.
  const HEADS = {
    awake: [[-20, -38, 0.34], [-2, -19, 0.85], [17, -38, 0.34], [29, -13, 0.8], [32, 5, 1],
      [22, 22, 1], [0, 28, 1], [-21, 22, 1], [-32, 5, 1], [-31, -13, 0.8]],
    sleep: [[-24, -30, 0.34], [-2, -18, 0.85], [12, -31, 0.34], [29, -12, 0.8], [32, 5.5, 1],
      [22, 22.5, 1], [0, 28, 1], [-21, 22.5, 1], [-32, 5.5, 1], [-31, -12, 0.8]],
    angry: [[-30, -22, 0.2], [-2, -16.5, 0.85], [24, -24, 0.2], [30, -11, 0.8], [32.5, 5, 1],
      [22.5, 22, 1], [0, 28, 1], [-21.5, 22, 1], [-32.5, 5, 1], [-32, -11, 0.8]],
    bored: [[-22, -33, 0.32], [-2, -19, 0.85], [15, -34, 0.32], [29, -13, 0.8], [32, 5, 1],
      [22, 22, 1], [0, 28, 1], [-21, 22, 1], [-32, 5, 1], [-31, -13, 0.8]],
  };

  // An inner ear: the outer ear triangle inset 35% toward its centroid, tip first.
  function inset(tri, tensions) {
    const cx = (tri[0][0] + tri[1][0] + tri[2][0]) / 3;
    const cy = (tri[0][1] + tri[1][1] + tri[2][1]) / 3;
    const r = (v) => Math.round(v * 10) / 10;
    return tri.map((p, i) => [r(p[0] + (cx - p[0]) * 0.35), r(p[1] + (cy - p[1]) * 0.35), tensions[i]]);
  }

  function innerEars(head) {
    return {
      // tip, inner base, outer base
      left: inset([head[0], head[1], head[9]], [tension(head[0]), 0.9, 0.8]),
      // tip, outer base, inner base
      right: inset([head[2], head[3], head[1]], [tension(head[2]), 0.8, 0.9]),
    };
  }

  const EARS = {
    awake: {
      left: [[-19.5, -33, 0.34], [-7.5, -20.5, 0.9], [-26, -17, 0.8]],
      right: [[16.2, -33, 0.34], [24, -16.6, 0.8], [3.9, -20.5, 0.9]],
    },
    sleep: innerEars(HEADS.sleep),
    angry: innerEars(HEADS.angry),
    bored: innerEars(HEADS.bored),
  };

  const SIT_BODY = [[140, 84], [119, 75], [101, 84], [86, 100], [74, 118], [79, 133], [101, 137],
    [127, 136], [144, 123], [150, 103]];
  const SIT_TAIL = [[80, 130], [62, 134], [46, 132], [36, 124], [34, 112]];
  const SIT_LEGS = {
    fn: [[130, 120], [138, 127], [148, 130]],
    ff: [[122, 122], [130, 128], [140, 131]],
    bn: [[95, 119], [99, 122], [103, 124]],
    bf: [[89, 120], [93, 123], [97, 125]],
  };

  function pose(o) {
    return {
      body: o.body,
      headShape: o.head,
      head: HEADS[o.head],
      ears: EARS[o.head],
      eyes: o.eyes,
      mouthName: o.mouth,
      mouth: MOUTH[o.mouth],
      tail: o.tail,
      tailWidth: o.tailWidth,
      headAt: { x: o.at[0], y: o.at[1], rotation: o.at[2], scaleX: o.at[3], scaleY: o.at[4] },
      shadow: { rx: o.shadow[0], cx: o.shadow[1], opacity: o.shadow[2] },
      legs: o.legs || null,
      gait: !!o.gait,
      tempo: o.tempo || 1,
      anger: o.anger ? { x: o.anger[0], y: o.anger[1] } : null,
    };
  }

  const moveLegs = (legs, dy) => Object.fromEntries(
    Object.entries(legs).map(([k, v]) => [k, move(v, 0, dy)]));

  const POSES = {
    walk: pose({
      body: [[136, 68], [112, 59], [84, 59], [60, 70], [46, 90], [56, 111], [86, 117], [114, 115],
        [136, 105], [144, 84]],
      tail: [[58, 98], [42, 92], [31, 79], [32, 63], [42, 56]],
      head: 'awake', eyes: 'open', mouth: 'smile', tailWidth: 9,
      at: [152, 72, 0, 1.03, 1.03], shadow: [50, 94, 0.28], gait: true, tempo: 1,
    }),
    sit: pose({
      body: SIT_BODY, tail: SIT_TAIL, legs: SIT_LEGS,
      head: 'awake', eyes: 'open', mouth: 'smile', tailWidth: 9,
      at: [136, 57, -3, 1.09, 1.09], shadow: [36, 108, 0.24],
    }),
    // Only the face shows over the bottom edge: the rest is sit's, 26 units lower.
    peek: pose({
      body: move(SIT_BODY, 0, 26), tail: move(SIT_TAIL, 0, 26), legs: moveLegs(SIT_LEGS, 26),
      head: 'awake', eyes: 'open', mouth: 'smile', tailWidth: 9,
      at: [100, 52, 0, 1.09, 1.09], shadow: [0, 100, 0],
    }),
    sleep: pose({
      body: [[134, 104], [112, 95], [86, 95], [63, 101], [48, 116], [54, 132], [80, 137], [110, 137],
        [134, 134], [147, 120]],
      tail: [[56, 128], [42, 134], [30, 131], [25, 121], [30, 112]],
      legs: {
        fn: [[128, 126], [136, 131], [145, 132]],
        ff: [[120, 128], [128, 132], [137, 133]],
        bn: [[70, 124], [77, 130], [85, 132]],
        bf: [[62, 126], [69, 131], [77, 133]],
      },
      head: 'sleep', eyes: 'closed', mouth: 'soft', tailWidth: 9,
      at: [142, 105, 9, 1.1, 1.05], shadow: [54, 96, 0.26],
    }),
    pat: pose({
      body: [[140, 86], [119, 77], [101, 86], [86, 101], [74, 119], [79, 133], [101, 137],
        [127, 136], [144, 124], [150, 105]],
      tail: [[80, 130], [64, 129], [52, 121], [48, 109], [52, 98]],
      legs: SIT_LEGS,
      head: 'awake', eyes: 'happy', mouth: 'grin', tailWidth: 9,
      at: [136, 62, -2, 1.1, 1.07], shadow: [38, 108, 0.26],
    }),
    greet: pose({
      body: SIT_BODY, tail: SIT_TAIL,
      legs: { fn: [[128, 116], [142, 107], [156, 96]], ff: SIT_LEGS.ff, bn: SIT_LEGS.bn, bf: SIT_LEGS.bf },
      head: 'awake', eyes: 'open', mouth: 'grin', tailWidth: 9,
      at: [136, 55, -9, 1.1, 1.1], shadow: [36, 108, 0.24],
    }),
    fall: pose({
      body: [[134, 64], [112, 54], [84, 54], [60, 64], [46, 84], [56, 104], [86, 110], [114, 108],
        [134, 98], [143, 80]],
      tail: [[58, 90], [50, 74], [46, 58], [48, 42], [54, 30]],
      legs: {
        fn: [[122, 88], [146, 106], [166, 123]],
        ff: [[112, 90], [134, 109], [152, 127]],
        bn: [[68, 88], [44, 106], [24, 123]],
        bf: [[58, 90], [36, 109], [18, 127]],
      },
      head: 'awake', eyes: 'open', mouth: 'oh', tailWidth: 9,
      at: [152, 66, -7, 1.03, 1.03], shadow: [26, 96, 0.1],
    }),
    land: pose({
      body: [[140, 96], [116, 86], [86, 86], [60, 92], [42, 110], [52, 128], [84, 134], [116, 134],
        [140, 128], [150, 112]],
      tail: [[50, 122], [38, 128], [26, 130], [16, 128], [10, 124]],
      legs: {
        fn: [[126, 108], [140, 121], [154, 131]],
        ff: [[116, 110], [128, 122], [140, 132]],
        bn: [[64, 108], [52, 121], [40, 131]],
        bf: [[56, 110], [44, 122], [32, 132]],
      },
      head: 'bored', eyes: 'closed', mouth: 'flat', tailWidth: 9,
      at: [150, 106, 8, 1.1, 1.02], shadow: [60, 96, 0.36],
    }),
    angry: pose({
      body: [[136, 70], [114, 56], [86, 54], [62, 64], [47, 86], [55, 108], [86, 115], [114, 113],
        [136, 104], [145, 85]],
      tail: [[58, 96], [44, 86], [36, 72], [34, 58], [36, 46]],
      head: 'angry', eyes: 'angry', mouth: 'frown', tailWidth: 10,
      at: [152, 78, 5, 1, 1], shadow: [50, 94, 0.3], gait: true, tempo: 1.8, anger: [176, 34],
    }),
    confront: pose({
      body: [[134, 84], [114, 70], [88, 66], [64, 70], [50, 86], [56, 104], [84, 110], [112, 110],
        [132, 106], [142, 94]],
      tail: [[56, 92], [44, 82], [38, 68], [38, 54], [42, 42]],
      legs: {
        fn: [[126, 96], [130, 110], [133, 124]],
        ff: [[116, 98], [120, 112], [124, 127]],
        bn: [[68, 94], [60, 110], [64, 128]],
        bf: [[58, 95], [50, 111], [54, 129]],
      },
      head: 'angry', eyes: 'angry', mouth: 'snarl', tailWidth: 10,
      at: [150, 85, 8, 1.01, 1.01], shadow: [51, 95, 0.3], anger: [174, 42],
    }),
    bored: pose({
      body: [[136, 100], [112, 92], [84, 92], [60, 98], [46, 114], [54, 130], [82, 136], [112, 136],
        [134, 133], [146, 118]],
      tail: [[54, 128], [40, 132], [26, 133], [14, 131], [6, 127]],
      legs: {
        fn: [[128, 126], [144, 131], [158, 132]],
        ff: [[120, 128], [134, 132], [148, 133]],
        bn: [[68, 124], [76, 130], [86, 132]],
        bf: [[60, 126], [68, 131], [78, 133]],
      },
      head: 'bored', eyes: 'bored', mouth: 'flat', tailWidth: 8,
      at: [144, 98, 5, 1.07, 1.07], shadow: [52, 94, 0.26],
    }),
  };

  // The walk: each leg traces a D, a straight push along the floor then an arc through the air.
  const GAIT = {
    fn: { hip: [124, 94], reach: 9, length: 36, lift: 8, bend: 2.8, offset: 0 },
    ff: { hip: [114, 95], reach: 9, length: 36, lift: 8, bend: 2.8, offset: 0.5 },
    bn: { hip: [68, 94], reach: 10, length: 36, lift: 8, bend: -3.4, offset: 0.25 },
    bf: { hip: [58, 95], reach: 10, length: 36, lift: 8, bend: -3.4, offset: 0.75 },
  };

  function legFrame(g, phase) {
    let ph = phase - Math.floor(phase);
    if (ph >= 1) ph = 0;
    let px;
    let py;
    if (ph < STANCE) {
      const t = ph / STANCE;
      px = g.reach * (1 - 2 * t);
      py = g.length;
    } else {
      const t = (ph - STANCE) / (1 - STANCE);
      const s = t * t * (3 - 2 * t);
      px = -g.reach + 2 * g.reach * s;
      py = g.length - g.lift * Math.sin(Math.PI * t);
    }
    const straight = 1 - Math.min(1, Math.abs(px) / (g.reach || 1));
    const bend = g.bend * (0.55 + 0.75 * straight);
    const [hx, hy] = g.hip;
    return [[hx, hy], [hx + px * 0.45 + bend, hy + py * 0.5], [hx + px, hy + py]];
  }

  const walkCycle = {};
  for (const leg of Object.keys(GAIT)) {
    walkCycle[leg] = [];
    for (let i = 0; i < WALK_FRAMES; i++) {
      walkCycle[leg].push(openPath(legFrame(GAIT[leg], i / WALK_FRAMES + GAIT[leg].offset)));
    }
  }

  // Tails bend about the root, the tip most (weight w = i / (n - 1), squared).
  function bendTail(points, angleAt) {
    const n = points.length;
    const root = points[0];
    return points.map((p, i) => {
      const w = n > 1 ? i / (n - 1) : 0;
      return rotate([p], angleAt(w), root)[0];
    });
  }

  const swayTail = (points, angle) => bendTail(points, (w) => angle * w * w);

  const tailWave = (points, phase, amp, lag) =>
    bendTail(points, (w) => amp * w * w * Math.sin(2 * Math.PI * (phase - lag * w)));

  function bakeWave(points, frames, amp, lag) {
    const out = [];
    for (let i = 0; i < frames; i++) out.push(openPath(tailWave(points, i / frames, amp, lag)));
    return out;
  }

  const copy = (points) => points.map((p) => p.slice());

  function flickEars(head) {
    const out = copy(head);
    out[2][0] += 2.5;
    out[2][1] -= 3.5;
    out[0][1] += 1.2;
    return out;
  }

  function flattenEars(points, a) {
    const out = copy(points);
    out[0][1] += a;
    out[0][0] -= a / 2;
    out[2][1] += a;
    out[2][0] += a / 2;
    out[1][1] += a / 4;
    return out;
  }

  const HEART = 'M0,4.2 C-5.4,-1.2 -4.2,-7.4 0,-3.6 C4.2,-7.4 5.4,-1.2 0,4.2 Z';

  // The anger mark: three arcs of constant width, each bowed toward the middle.
  function angerArm(bearing) {
    const rad = (deg) => (deg * Math.PI) / 180;
    const cx = 13.7 * Math.cos(rad(bearing));
    const cy = -13.7 * Math.sin(rad(bearing));
    const a0 = bearing + 180 - 48;
    const a1 = bearing + 180 + 48;
    const P = (r, a) => num(cx + r * Math.cos(rad(a))) + ',' + num(cy - r * Math.sin(rad(a)));
    const large = a1 - a0 > 180 ? 1 : 0;
    return 'M' + P(10.5, a0) + 'A10.5,10.5 0 ' + large + ' 0 ' + P(10.5, a1) + 'L' + P(5.95, a1) +
      'A5.95,5.95 0 ' + large + ' 1 ' + P(5.95, a0) + 'Z';
  }

  const ANGER = [150, 270, 30].map(angerArm);

  const PAWPRINT = [
    ring(0, 4.4, 5.6, 4.3, 8),
    ring(-6.1, -4.4, 2.3, 2.6, 8),
    ring(-2.3, -7.6, 2.5, 2.9, 8),
    ring(2.3, -7.6, 2.5, 2.9, 8),
    ring(6.1, -4.4, 2.3, 2.6, 8),
  ].map(closedPath).join(' ');

  window.CatShapes = {
    buildPath, closedPath, openPath, rotate, POSES, EYES, MOUTH, GAIT, WALK_FRAMES, walkCycle,
    legFrame, swayTail, tailWave, bakeWave, flickEars, flattenEars, HEART, ANGER, PAWPRINT,
  };
})();
