// The cat's animation controller. Three layers kept apart:
//   pose  one morph per part on a state change (the only place shapes change wholesale);
//   loop  the idle motion of the current pose, repeating until the pose changes;
//   life  blinks, ear twitches and the props (sleep letters, hearts, anger mark).
// It never moves the cat across the screen and never talks to native code. Every deferred step
// carries the generation it was made under and does nothing once a newer pose or strike owns
// the rig.
(function () {
  'use strict';

  const gsap = window.gsap;
  const S = window.CatShapes;
  const MORPH = window.MorphSVGPlugin;
  if (gsap && MORPH) gsap.registerPlugin(MORPH);

  const CYCLE_STEP = 0.085;
  const STRIDE = 2 * S.GAIT.fn.reach;
  const UNITS_PER_SEC = STRIDE / (S.WALK_FRAMES * CYCLE_STEP);
  const POSE_TIME = 0.62;
  const POSE_EASE = 'power3.inOut';
  const PAW_CONTACT = Object.freeze({ x: 182, y: 126 });
  const LEGS = ['fn', 'ff', 'bn', 'bf'];
  const LEG_IDS = { fn: 'legFN', ff: 'legFF', bn: 'legBN', bf: 'legBF' };

  const P = S.POSES;
  const WAVES = {
    walk: S.bakeWave(P.walk.tail, 16, 10, 0.3),
    angry: S.bakeWave(P.angry.tail, 16, 6, 0.34),
    pat: S.bakeWave(P.pat.tail, 8, 15, 0.22),
  };

  const GLINTS = { open: 1, happy: 0, bored: 0, closed: 0, angry: 0 };
  const BLUSH = { open: 1, happy: 1, bored: 0.8, closed: 1, angry: 0 };
  const BLINKS = new Set(['open', 'bored']);
  const TWITCHES = new Set(['walk', 'sit', 'bored', 'greet', 'peek']);

  const IDS = ['cat', 'shadow', 'bodyGroup', 'body', 'tail', 'headBob', 'headGroup', 'head', 'earL',
    'earR', 'eyeL', 'eyeR', 'glints', 'blush', 'mouth', 'zzz', 'anger', 'pawprint', 'hearts',
    'legFN', 'legFF', 'legBN', 'legBF'];

  const closed = S.closedPath;
  const open = S.openPath;

  // Controller state.
  let el = null;
  let parts = [];
  let current = null;
  let stateListener = null;
  let lifeListener = null;
  let loop = null;
  let props = null;
  let poseTl = null;
  let actionTl = null;
  // Short timelines of their own (blinks, twitches, yawns): stopped with everything else.
  const loose = new Set();
  let generation = 0;
  let blinkTimer = null;
  let twitchTimer = null;
  let speed = 1;
  let tempo = 1;
  let facing = 1;
  let facingTween = null;
  let heartTurn = 0;
  let setLookX = null;
  let setLookY = null;
  let gaze = [0, 0];
  let setBobY = null;
  let setBobTurn = null;

  const rand = (lo, hi) => lo + Math.random() * (hi - lo);

  function track(tl) {
    loose.add(tl);
    tl.eventCallback('onComplete', () => loose.delete(tl));
    return tl;
  }

  function tell(listener, a, b) {
    if (typeof listener !== 'function') return;
    try {
      listener(a, b);
    } catch (e) {
      // A listener's failure is its own; the rig carries on.
    }
  }

  // Every shape change goes through here.
  function morph(node, d, duration, ease, at, tl) {
    if (!duration) {
      node.setAttribute('d', d);
      return;
    }
    const vars = MORPH
      ? { morphSVG: { shape: d, shapeIndex: 0 }, duration, ease: ease || 'power2.inOut' }
      : { duration, onComplete: () => node.setAttribute('d', d) };
    const target = MORPH ? node : {};
    if (tl) tl.to(target, vars, at || 0);
    else gsap.to(target, vars);
  }

  function legStroke(pose, leg) {
    return pose.legs ? open(pose.legs[leg]) : S.walkCycle[leg][0];
  }

  // Puts every part into the pose: over `duration` into a new timeline, or at once.
  function applyPose(name, duration, into, at) {
    const pose = P[name];
    const tl = duration ? gsap.timeline({ defaults: { duration, ease: POSE_EASE } }) : null;
    morph(el.body, closed(pose.body), duration, POSE_EASE, 0, tl);
    morph(el.head, closed(pose.head), duration, POSE_EASE, 0, tl);
    morph(el.earL, closed(pose.ears.left), duration, POSE_EASE, 0, tl);
    morph(el.earR, closed(pose.ears.right), duration, POSE_EASE, 0, tl);
    morph(el.mouth, open(pose.mouth), duration, POSE_EASE, 0, tl);
    morph(el.tail, open(pose.tail), duration, 'power2.inOut', 0, tl);
    morph(el.eyeL, closed(S.EYES.left[pose.eyes]), duration * 0.6, 'power2.out', 0, tl);
    morph(el.eyeR, closed(S.EYES.right[pose.eyes]), duration * 0.6, 'power2.out', 0, tl);
    for (const leg of LEGS) morph(el.legs[leg], legStroke(pose, leg), duration, POSE_EASE, 0, tl);

    const head = Object.assign({ transformOrigin: '50% 80%' }, pose.headAt);
    const shadow = { attr: { rx: pose.shadow.rx, cx: pose.shadow.cx }, opacity: pose.shadow.opacity };
    const tail = { strokeWidth: pose.tailWidth };
    const glints = { opacity: GLINTS[pose.eyes] };
    const blush = { opacity: BLUSH[pose.eyes] };
    if (!tl) {
      gsap.set(el.headGroup, head);
      gsap.set(el.shadow, shadow);
      gsap.set(el.tail, tail);
      gsap.set(el.glints, glints);
      gsap.set(el.blush, blush);
      return null;
    }
    tl.to(el.headGroup, head, 0)
      .to(el.shadow, shadow, 0)
      .to(el.tail, tail, 0)
      .to(el.glints, glints, 0)
      .to(el.blush, blush, 0)
      .to(el.headBob, { x: 0, y: 0, rotation: 0, scale: 1 }, 0)
      .to(el.bodyGroup, { x: 0, y: 0, rotation: 0, scale: 1 }, 0);
    if (into) into.add(tl, at || 0);
    return tl;
  }

  function hideProps(keepAnger) {
    gsap.set(el.zzz, { opacity: 0 });
    gsap.set(el.letters, { opacity: 0 });
    gsap.set(el.heartPaths, { opacity: 0 });
    gsap.set(el.pawprint, { opacity: 0 });
    if (!keepAnger) gsap.set(el.anger, { opacity: 0 });
  }

  function stopLife() {
    if (blinkTimer) blinkTimer.kill();
    if (twitchTimer) twitchTimer.kill();
    blinkTimer = null;
    twitchTimer = null;
  }

  // Stops every loop, prop, morph and strike; killed timelines would still fire their
  // completion, so they go too.
  function stopAll(keepAnger) {
    for (const tl of [loop, props, poseTl, actionTl, ...loose]) if (tl) tl.kill();
    loop = props = poseTl = actionTl = null;
    loose.clear();
    gsap.killTweensOf(keepAnger ? parts.filter((p) => p !== el.anger) : parts);
    // A glance cut short (the peek's) would leave the eyes off where the page last aimed them.
    setLookX(gaze[0]);
    setLookY(gaze[1]);
  }

  // ---- loops -------------------------------------------------------------------------------

  const bent = (tail, deg) => open(S.swayTail(tail, deg));

  function steps(tl, node, frames, count, step) {
    for (let i = 1; i <= count; i++) morph(node, frames[i % frames.length], step, 'none', (i - 1) * step, tl);
  }

  function walkLoop(tl, name) {
    const cycle = 2 * S.WALK_FRAMES * CYCLE_STEP;
    for (const leg of LEGS) steps(tl, el.legs[leg], S.walkCycle[leg], 16, CYCLE_STEP);
    tl.to(el.bodyGroup, { y: -2.1, duration: 0.17, ease: 'sine.inOut', yoyo: true, repeat: 7 }, 0);
    // The head bobs a beat behind the body. A yoyo of sine.inOut is one cosine wave, so the
    // lag wraps round the end of the cycle instead of stretching it.
    gsap.set(el.headBob, { transformOrigin: '50% 100%' });
    const bob = { t: 0 };
    const lag = 0.0408;
    tl.to(bob, {
      t: cycle, duration: cycle, ease: 'none',
      onUpdate() {
        const k = (1 - Math.cos((Math.PI * (bob.t - lag)) / 0.17)) / 2;
        setBobY(-2.6 * k);
        setBobTurn(-1.5 * k);
      },
    }, 0);
    steps(tl, el.tail, WAVES[name], 16, CYCLE_STEP);
  }

  function sitLoop(tl) {
    const tail = P.sit.tail;
    tl.to(el.bodyGroup, { scaleY: 1.022, scaleX: 0.994, y: -0.8, svgOrigin: '108 137', duration: 1.5,
      ease: 'sine.inOut', yoyo: true, repeat: 1 }, 0);
    tl.to(el.headBob, { y: -1.6, duration: 1.5, ease: 'sine.inOut', yoyo: true, repeat: 1 }, 0);
    morph(el.tail, bent(tail, -13), 0.42, 'power2.out', 1.1, tl);
    morph(el.tail, bent(tail, 6), 0.5, 'power1.inOut', 1.55, tl);
    morph(el.tail, bent(tail, -9), 0.45, 'power2.out', 2.1, tl);
    morph(el.tail, open(tail), 0.6, 'power2.inOut', 2.6, tl);
  }

  function sleepLoop(tl) {
    const tail = P.sleep.tail;
    tl.to(el.bodyGroup, { scaleY: 1.045, scaleX: 1.008, y: -1.4, svgOrigin: '96 136', duration: 1.9,
      ease: 'sine.inOut', yoyo: true, repeat: 1 }, 0);
    tl.to(el.headBob, { y: -1.2, rotation: 0.8, transformOrigin: '50% 100%', duration: 1.9,
      ease: 'sine.inOut', yoyo: true, repeat: 1 }, 0.15);
    morph(el.tail, bent(tail, -5), 1.9, 'sine.inOut', 0, tl);
    morph(el.tail, open(tail), 1.9, 'sine.inOut', 1.9, tl);
  }

  function popHeart(drift) {
    const heart = el.heartPaths[heartTurn++ % el.heartPaths.length];
    const right = drift > 0;
    gsap.killTweensOf(heart);
    gsap.fromTo(heart,
      { x: 158, y: 30, scale: 0.3, rotation: right ? -14 : 14, transformOrigin: '50% 50%' },
      { x: 158 + drift, y: -6, scale: 1.1, rotation: right ? 16 : -16, duration: 1.25, ease: 'sine.out' });
    gsap.to(heart, { keyframes: { opacity: [0, 1, 1, 0] }, duration: 1.25, ease: 'none' });
  }

  function patLoop(tl) {
    const pose = P.pat;
    const pats = [[0.35, -18], [1.3, 20]];
    for (const [t, drift] of pats) {
      tl.to(el.headBob, { y: 3.4, scaleY: 0.93, scaleX: 1.04, transformOrigin: '50% 100%', duration: 0.14,
        ease: 'power2.out' }, t);
      tl.to(el.headBob, { y: 0, scaleY: 1, scaleX: 1, duration: 0.62, ease: 'elastic.out(1, 0.45)' }, t + 0.16);
      tl.to(el.bodyGroup, { scaleY: 0.968, scaleX: 1.02, svgOrigin: '108 137', duration: 0.14,
        ease: 'power2.out' }, t);
      tl.to(el.bodyGroup, { scaleY: 1, scaleX: 1, duration: 0.6, ease: 'elastic.out(1, 0.5)' }, t + 0.16);
      morph(el.head, closed(S.flattenEars(pose.head, 6)), 0.14, 'power2.out', t, tl);
      morph(el.earL, closed(S.flattenEars(pose.ears.left, 4)), 0.14, 'power2.out', t, tl);
      morph(el.earR, closed(S.flattenEars(pose.ears.right, 4)), 0.14, 'power2.out', t, tl);
      morph(el.head, closed(pose.head), 0.55, 'elastic.out(1, 0.5)', t + 0.16, tl);
      morph(el.earL, closed(pose.ears.left), 0.55, 'elastic.out(1, 0.5)', t + 0.16, tl);
      morph(el.earR, closed(pose.ears.right), 0.55, 'elastic.out(1, 0.5)', t + 0.16, tl);
      tl.call(popHeart, [drift], t + 0.08);
    }
    steps(tl, el.tail, WAVES.pat, 16, 2.5 / 16);
  }

  function peekLoop(tl) {
    const ease = 'sine.inOut';
    // The peeking head's bob is slow (about a unit a second): in steps of a sixteenth of a
    // unit it changes some frames a second, not every one, while the cat holds the placard for
    // a whole focus session.
    const snap = { y: 1 / 16 };
    tl.to(el.headBob, { y: -1.1, duration: 1.7, ease, snap }, 0)
      .to(el.headBob, { y: 0, duration: 1.9, ease, snap }, 1.7)
      .to(el.headBob, { y: -1.6, duration: 2.1, ease, snap }, 4.1)
      .to(el.headBob, { y: 0, duration: 2.3, ease, snap }, 6.2)
      .to({}, { duration: 0.9 }, 8.5);
    const eyes = [el.eyeL, el.eyeR, el.glints];
    tl.to(eyes, { y: -1.5, duration: 0.7, ease: 'power2.out' }, 5.0)
      .to(eyes, { y: 0, duration: 0.9, ease: 'power2.inOut' }, 6.6);
    morph(el.mouth, open(S.MOUTH.grin), 0.42, 'power2.out', 6.9, tl);
    morph(el.mouth, open(P.peek.mouth), 0.6, 'power2.inOut', 8.6, tl);
  }

  function boredLoop(tl) {
    const tail = P.bored.tail;
    tl.to(el.bodyGroup, { scaleY: 1.03, scaleX: 1.004, y: -1, svgOrigin: '94 136', duration: 2.6,
      ease: 'sine.inOut', yoyo: true, repeat: 1 }, 0);
    gsap.set(el.headBob, { transformOrigin: '50% 100%' });
    tl.to(el.headBob, { y: 3.4, rotation: 3, duration: 2, ease: 'sine.inOut' }, 0.4)
      .to(el.headBob, { y: 0, rotation: 0, duration: 0.32, ease: 'back.out(2.6)' }, 2.5)
      .to(el.headBob, { y: 2.4, rotation: 2, duration: 1.4, ease: 'sine.inOut' }, 3.2)
      .to(el.headBob, { y: 0, rotation: 0, duration: 0.34, ease: 'back.out(2)' }, 4.7);
    morph(el.tail, bent(tail, 13), 0.34, 'power2.out', 1.0, tl);
    morph(el.tail, open(tail), 0.18, 'power2.in', 1.36, tl);
    morph(el.tail, bent(tail, 10), 0.3, 'power2.out', 3.6, tl);
    morph(el.tail, open(tail), 0.16, 'power2.in', 3.92, tl);
  }

  function confrontLoop(tl) {
    const tail = P.confront.tail;
    const shake = 2.6 / 36;
    tl.to([el.bodyGroup, el.headBob], { x: 0.7, duration: shake, ease: 'none', yoyo: true, repeat: 35 }, 0);
    tl.to(el.bodyGroup, { scaleY: 1.012, svgOrigin: '96 132', duration: 1.3, ease: 'sine.inOut',
      yoyo: true, repeat: 1 }, 0);
    morph(el.tail, bent(tail, 16), 0.22, 'power2.out', 0.3, tl);
    morph(el.tail, bent(tail, -14), 0.26, 'power1.inOut', 0.56, tl);
    morph(el.tail, open(tail), 0.3, 'power2.out', 0.9, tl);
    morph(el.tail, bent(tail, 10), 0.2, 'power2.out', 1.9, tl);
    morph(el.tail, open(tail), 0.3, 'power2.inOut', 2.15, tl);
  }

  function greetLoop(tl) {
    const beat = 0.26;
    const up = open([[128, 116], [143, 105], [159, 93]]);
    const down = open([[128, 116], [137, 113], [146, 107]]);
    for (let i = 0; i < 3; i++) {
      morph(el.legs.fn, up, beat, i === 0 ? 'power2.out' : 'power2.inOut', 2 * i * beat, tl);
      morph(el.legs.fn, down, beat, 'power2.inOut', (2 * i + 1) * beat, tl);
    }
    morph(el.legs.fn, open(P.greet.legs.fn), 0.3, 'power2.inOut', 1.56, tl);
    tl.to(el.bodyGroup, { scaleY: 1.022, scaleX: 0.994, y: -1.2, svgOrigin: '108 137', duration: beat,
      ease: 'sine.inOut', yoyo: true, repeat: 5 }, 0);
    tl.to(el.headBob, { y: -1.4, rotation: 2, transformOrigin: '50% 100%', duration: beat,
      ease: 'sine.inOut', yoyo: true, repeat: 5 }, 0);
    const tail = P.greet.tail;
    [11, -6, 11, -6].forEach((deg, i) => morph(el.tail, bent(tail, deg), beat, 'power1.inOut', i * beat, tl));
    morph(el.tail, open(tail), 0.32, 'power2.inOut', 1.04, tl);
    tl.to({}, { duration: 0.85 }, 1.86);
  }

  const FALL_REACH = {
    fn: [[122, 88], [150, 102], [172, 116]], ff: [[112, 90], [138, 105], [158, 120]],
    bn: [[68, 88], [40, 102], [18, 116]], bf: [[58, 90], [32, 105], [12, 120]],
  };
  const FALL_TUCK = {
    fn: [[122, 88], [142, 110], [158, 130]], ff: [[112, 90], [130, 113], [146, 133]],
    bn: [[68, 88], [48, 110], [32, 130]], bf: [[58, 90], [40, 113], [24, 133]],
  };

  function fallLoop(tl) {
    for (const leg of LEGS) {
      morph(el.legs[leg], open(FALL_REACH[leg]), 0.42, 'sine.inOut', 0, tl);
      morph(el.legs[leg], open(FALL_TUCK[leg]), 0.42, 'sine.inOut', 0.42, tl);
    }
    const tail = P.fall.tail;
    [14, -6, 14].forEach((deg, i) => morph(el.tail, bent(tail, deg), 0.21, 'sine.inOut', i * 0.21, tl));
    morph(el.tail, open(tail), 0.21, 'sine.inOut', 0.63, tl);
    tl.to(el.headBob, { y: -1.2, rotation: -3, transformOrigin: '50% 100%', duration: 0.42,
      ease: 'sine.inOut', yoyo: true, repeat: 1 }, 0);
  }

  function landLoop(tl) {
    tl.to({}, { duration: 0.5 });
  }

  const LOOPS = {
    walk: (tl) => walkLoop(tl, 'walk'),
    angry: (tl) => walkLoop(tl, 'angry'),
    sit: sitLoop,
    sleep: sleepLoop,
    pat: patLoop,
    peek: peekLoop,
    bored: boredLoop,
    confront: confrontLoop,
    greet: greetLoop,
    fall: fallLoop,
    land: landLoop,
  };

  // ---- props ---------------------------------------------------------------------------------

  function angerProps(at) {
    gsap.set(el.anger, { x: at.x, y: at.y, transformOrigin: '50% 50%' });
    const tl = gsap.timeline({ repeat: -1 });
    tl.fromTo(el.anger, { scale: 0.3, rotation: -25, opacity: 0 },
      { scale: 1.12, rotation: 6, opacity: 1, duration: 0.22, ease: 'back.out(3)' }, 0)
      .to(el.anger, { scale: 1, rotation: 0, duration: 0.18, ease: 'power2.out' }, 0.22)
      .to(el.anger, { scale: 1.14, duration: 0.19, ease: 'sine.inOut', yoyo: true, repeat: 5 }, 0.42)
      .to(el.anger, { opacity: 0, scale: 0.85, duration: 0.14, ease: 'power2.in' }, 1.7)
      .to({}, { duration: 0.12 }, 1.84);
    return tl;
  }

  // Each letter carries the facing sign in its own horizontal scale, so inside the mirrored
  // cat it still reads the right way round and drifts away from the head.
  function letterProps(f) {
    const tl = gsap.timeline({ repeat: -1 });
    gsap.set(el.letters, { attr: { x: 172, y: 84 }, x: 0, y: 0, scale: 1, rotation: 0 });
    gsap.set(el.letters, { transformOrigin: '50% 50%' });
    el.letters.forEach((z, i) => {
      const t = i * 0.85;
      tl.fromTo(z, { x: 0, y: 0, scaleX: 0.55 * f, scaleY: 0.55, rotation: -8 },
        { x: 16, y: -30, scaleX: 1.25 * f, scaleY: 1.25, rotation: 10, duration: 2.6, ease: 'sine.out',
          immediateRender: false }, t);
      tl.to(z, { keyframes: { opacity: [0, 0.85, 0.85, 0] }, duration: 2.6, ease: 'none' }, t);
    });
    tl.to({}, { duration: 0.6 }, 1.7 + 2.6);
    return tl;
  }

  function startLetters() {
    if (props) props.kill();
    gsap.killTweensOf(el.letters);
    gsap.set(el.letters, { opacity: 0 });
    props = letterProps(facing < 0 ? -1 : 1).timeScale(speed);
  }

  // ---- life ----------------------------------------------------------------------------------

  function blink() {
    blinkTimer = null;
    const pose = current && P[current];
    if (!pose || !BLINKS.has(pose.eyes)) {
      blinkTimer = gsap.delayedCall(rand(2.4, 6.5), blink);
      return;
    }
    const state = pose.eyes;
    const slow = state === 'bored';
    const down = slow ? 0.16 : 0.07;
    const up = slow ? 0.3 : 0.11;
    const reopen = down + (slow ? 0.14 : 0.06);
    tell(lifeListener, 'blink', 0.8);
    const shut = [closed(S.EYES.left.closed), closed(S.EYES.right.closed)];
    const back = [closed(S.EYES.left[state]), closed(S.EYES.right[state])];
    const eyes = [el.eyeL, el.eyeR];
    const glow = GLINTS[state];
    const tl = gsap.timeline();
    eyes.forEach((eye, i) => {
      morph(eye, shut[i], down, 'power2.in', 0, tl);
      morph(eye, back[i], up, 'power2.out', reopen, tl);
    });
    tl.to(el.glints, { opacity: 0, duration: 0.6 * down, ease: 'power2.in' }, 0)
      .to(el.glints, { opacity: glow, duration: up, ease: 'power2.out' }, reopen);
    if (!slow && Math.random() < 0.25) {
      eyes.forEach((eye, i) => {
        morph(eye, shut[i], 0.07, 'power2.in', 0.32, tl);
        morph(eye, back[i], 0.11, 'power2.out', 0.44, tl);
      });
      tl.to(el.glints, { opacity: 0, duration: 0.05, ease: 'power2.in' }, 0.32)
        .to(el.glints, { opacity: glow, duration: 0.11, ease: 'power2.out' }, 0.44);
    }
    track(tl);
    blinkTimer = gsap.delayedCall(slow ? rand(3.5, 8) : rand(2.4, 6.5), blink);
  }

  function twitch() {
    twitchTimer = null;
    if (current && TWITCHES.has(current)) {
      tell(lifeListener, 'twitch', 0.5);
      const head = P[current].head;
      const tl = track(gsap.timeline());
      morph(el.head, closed(S.flickEars(head)), 0.09, 'power2.out', 0, tl);
      morph(el.head, closed(head), 0.22, 'elastic.out(1, 0.55)', 0.11, tl);
    }
    twitchTimer = gsap.delayedCall(rand(4, 11), twitch);
  }

  function restartLife() {
    stopLife();
    blinkTimer = gsap.delayedCall(rand(1.2, 3), blink);
    twitchTimer = gsap.delayedCall(rand(3, 7), twitch);
  }

  // ---- the public controller -----------------------------------------------------------------

  function startLoop(name, mine) {
    if (generation !== mine) return;
    const tl = gsap.timeline({ repeat: -1 });
    LOOPS[name](tl);
    loop = tl.timeScale(speed * tempo);
    const pose = P[name];
    if (pose.anger) props = angerProps(pose.anger).timeScale(speed);
    if (name === 'sleep') {
      startLetters();
      gsap.to(el.zzz, { opacity: 1, duration: 0.5 });
    }
  }

  function setState(name, immediate) {
    if (!el || !Object.prototype.hasOwnProperty.call(P, name) || name === current) return;
    const previous = current;
    current = name;
    tempo = P[name].tempo || 1;
    tell(stateListener, name, previous);
    stopAll(false);
    hideProps(false);
    const mine = ++generation;
    if (immediate) {
      applyPose(name, 0);
      startLoop(name, mine);
    } else {
      poseTl = applyPose(name, POSE_TIME);
      poseTl.eventCallback('onComplete', () => {
        if (generation !== mine) return;
        poseTl = null;
        startLoop(name, mine);
      });
    }
    restartLife();
  }

  function init(options) {
    const opts = options || {};
    const missing = IDS.filter((id) => !document.getElementById(id));
    if (missing.length) throw new Error('cat: rig not mounted, missing #' + missing.join(', #'));
    if (el) {
      stopAll(false);
      stopLife();
    }
    const byId = (id) => document.getElementById(id);
    el = {};
    for (const id of IDS) el[id] = byId(id);
    el.legs = {};
    for (const leg of LEGS) el.legs[leg] = el[LEG_IDS[leg]];
    el.heartPaths = Array.from(el.cat.querySelectorAll('.heart'));
    el.angerPaths = Array.from(el.cat.querySelectorAll('.anger-mark'));
    el.letters = Array.from(el.cat.querySelectorAll('.z'));
    parts = IDS.filter((id) => id !== 'cat').map((id) => el[id])
      .concat(el.heartPaths, el.angerPaths, el.letters);

    gsap.set(el.cat, { svgOrigin: '100 104' });
    facing = gsap.getProperty(el.cat, 'scaleX') < 0 ? -1 : 1;
    el.angerPaths.forEach((p, i) => p.setAttribute('d', S.ANGER[i % S.ANGER.length]));
    el.pawprint.setAttribute('d', S.PAWPRINT);
    el.heartPaths.forEach((p) => p.setAttribute('d', S.HEART));
    hideProps(false);
    setLookX = gsap.quickSetter([el.eyeL, el.eyeR, el.glints], 'x');
    setLookY = gsap.quickSetter([el.eyeL, el.eyeR, el.glints], 'y');
    setBobY = gsap.quickSetter(el.headBob, 'y');
    setBobTurn = gsap.quickSetter(el.headBob, 'rotation');
    current = null;
    // Roaming of its own is never asked for: the pages place the cat themselves.
    const start = Object.prototype.hasOwnProperty.call(P, opts.state) ? opts.state : 'sit';
    setState(start, true);
  }

  function setSpeed(factor) {
    const f = Number(factor);
    speed = Number.isFinite(f) && f > 0 ? f : 1;
    if (loop) loop.timeScale(speed * tempo);
    if (props) props.timeScale(speed);
  }

  function setFacing(direction, duration) {
    if (!el) return;
    facing = direction < 0 ? -1 : 1;
    const d = typeof duration === 'number' && Number.isFinite(duration) && duration >= 0 ? duration : 0.42;
    if (facingTween) facingTween.kill();
    facingTween = gsap.to(el.cat, { scaleX: facing, duration: d, ease: 'power2.inOut' });
    if (current === 'sleep' && props) startLetters();
  }

  function getFacing() {
    if (!el) return 1;
    return gsap.getProperty(el.cat, 'scaleX') < 0 ? -1 : 1;
  }

  const clampLook = (v) => {
    const n = Number(v);
    return Number.isFinite(n) ? Math.max(-2, Math.min(2, n)) : 0;
  };

  // Called every frame by the overlay, which smooths its own aim: set, never tweened.
  function look(dx, dy) {
    if (!el) return;
    gaze = [clampLook(dx), clampLook(dy)];
    setLookX(gaze[0]);
    setLookY(gaze[1]);
  }

  function yawn(hold) {
    const tl = gsap.timeline();
    if (!el) return tl;
    track(tl);
    const h = typeof hold === 'number' && Number.isFinite(hold) ? Math.max(0, hold) : 0.5;
    const pose = P[current];
    const rest = pose ? pose.mouth : S.MOUTH.soft;
    morph(el.mouth, open(S.MOUTH.yawn), 0.3, 'power2.out', 0, tl);
    morph(el.mouth, open(rest), 0.46, 'power2.inOut', 0.3 + h, tl);
    return tl;
  }

  const SWIPE_WIND = open([[126, 90], [112, 82], [100, 72]]);
  const SWIPE_STRIKE = open([[128, 98], [155, 108], [182, 126]]);
  const SWIPE_RAKE = open([[132, 108], [140, 118], [148, 127]]);

  // The paw strike: the cat stays on all fours and only the near foreleg moves.
  function swipe(onImpact) {
    if (!el) return gsap.timeline();
    stopAll(true);
    stopLife();
    gsap.set(el.zzz, { opacity: 0 });
    gsap.set(el.letters, { opacity: 0 });
    gsap.set(el.heartPaths, { opacity: 0 });
    current = 'swiping';
    tempo = 1;
    const mine = ++generation;
    const stance = P.confront;
    const tl = gsap.timeline({
      onComplete() {
        if (generation !== mine) return;
        actionTl = null;
        gsap.set(el.pawprint, { opacity: 0 });
        current = null;
        setState('confront', true);
      },
    });
    actionTl = tl;
    // Always blend, even when already there: a pose change in flight may not have arrived.
    applyPose('confront', 0.1, tl, 0);

    const fn = el.legs.fn;
    const wind = () => ({ duration: 0.16, ease: 'power2.out' });
    morph(fn, SWIPE_WIND, 0.16, 'power2.out', 0.1, tl);
    tl.to(el.bodyGroup, Object.assign({ y: -1.4, rotation: -2.5, svgOrigin: '100 132' }, wind()), 0.1)
      .to(el.headBob, Object.assign({ y: -1.8, rotation: -3, transformOrigin: '50% 100%' }, wind()), 0.1);
    morph(el.tail, bent(stance.tail, -22), 0.16, 'power2.out', 0.1, tl);

    const strike = () => ({ duration: 0.1, ease: 'power3.in' });
    morph(fn, SWIPE_STRIKE, 0.1, 'power3.in', 0.35, tl);
    tl.to(el.bodyGroup, Object.assign({ y: 0.6, rotation: 3 }, strike()), 0.35)
      .to(el.headBob, Object.assign({ y: 2.6, rotation: 5 }, strike()), 0.35);
    morph(el.tail, bent(stance.tail, 26), 0.1, 'power3.in', 0.35, tl);

    tl.call(() => {
      if (generation !== mine || typeof onImpact !== 'function') return;
      try {
        onImpact();
      } catch (e) {
        // Reported to the page, without breaking the animation kit's frame.
        setTimeout(() => { throw e; }, 0);
      }
    }, null, 0.45);
    tl.fromTo(el.pawprint,
      { x: 184, y: 122, opacity: 0, scale: 0.4, rotation: 18, transformOrigin: '50% 50%' },
      { opacity: 0.85, scale: 1.15, rotation: 6, duration: 0.09, ease: 'back.out(3)', immediateRender: false },
      0.45)
      .to(el.pawprint, { opacity: 0, scale: 1.4, duration: 0.26, ease: 'power2.in' }, 0.56)
      .to(el.bodyGroup, { scaleY: 0.94, scaleX: 1.04, svgOrigin: '100 132', duration: 0.06,
        ease: 'power2.out' }, 0.45)
      .to(el.shadow, { attr: { rx: 55 }, opacity: 0.35, duration: 0.06 }, 0.45);

    morph(fn, SWIPE_RAKE, 0.13, 'power1.in', 0.51, tl);
    morph(fn, open(stance.legs.fn), 0.42, 'back.out(1.6)', 0.64, tl);
    const rest = () => ({ x: 0, y: 0, rotation: 0, scaleX: 1, scaleY: 1, duration: 0.42, ease: 'back.out(1.6)' });
    tl.to(el.bodyGroup, rest(), 0.55)
      .to(el.headBob, rest(), 0.55)
      .to(el.shadow, { attr: { rx: 51 }, opacity: 0.3, duration: 0.3 }, 0.55);
    morph(el.tail, open(stance.tail), 0.4, 'power2.inOut', 0.57, tl);
    return tl.timeScale(speed);
  }

  window.Cat = {
    init,
    setState,
    setSpeed,
    setFacing,
    getFacing,
    look,
    yawn,
    swipe,
    groundSpeed: () => UNITS_PER_SEC * speed * tempo,
    pawContact: PAW_CONTACT,
    getState: () => current,
    onState(fn) { stateListener = typeof fn === 'function' ? fn : null; },
    onLife(fn) { lifeListener = typeof fn === 'function' ? fn : null; },
  };
})();
