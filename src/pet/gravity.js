// Gravity and its effects: the fall, the landing's squash, the speed lines, the ground
// shadow and the dust.
import { st, el, floorY, winH, drawnY, setY } from './stage.js';
import { clamp } from './util.js';
import { stale, setFalling, heightHeld } from './epoch.js';
import { glideY } from './motion.js';
import { powerBoost } from './power.js';

const GRAVITY_PX_S2 = 4200;
const REAL_DROP_PX = 90;
const SHADOW_W = 150;
const SHADOW_H = 38;
const STREAK_LANE = [0.24, 0.34, 0.46, 0.58, 0.70, 0.79];
const STREAK_LEN = [0.85, 0.55, 1.15, 0.7, 1.0, 0.6];
const DUST_SIZE = 34;
const DUST_PUFF = [
  { from: -46, x: -108, y: -2, s: 2.0 },
  { from: -20, x: -62, y: -14, s: 1.6 },
  { from: 22, x: 64, y: -14, s: 1.65 },
  { from: 48, x: 112, y: -2, s: 2.05 },
];
const DUST_GRIT = [
  { from: -40, x: -126, up: 16, s: 0.55 },
  { from: -24, x: -82, up: 26, s: 0.8 },
  { from: -12, x: -44, up: 32, s: 0.45 },
  { from: 14, x: 50, up: 30, s: 0.65 },
  { from: 26, x: 90, up: 24, s: 0.85 },
  { from: 42, x: 132, up: 15, s: 0.5 },
];

const fx = {
  streakEls: [],
  puffEls: [],
  gritEls: [],
  streakTweens: [],
  // Every fall takes its own number: only the newest fall may touch the shared flag and the
  // effects, so an old fall unwinding cannot end a newer one.
  fallSerial: 0,
};

export function initEffects() {
  fx.streakEls = Array.from(el.streaks.querySelectorAll('i'));
  fx.puffEls = Array.from(document.querySelectorAll('#dust .puff'));
  fx.gritEls = Array.from(document.querySelectorAll('#dust .grit'));
}

function liftRigShadow(on) {
  if (el.rigShadow) el.rigShadow.classList.toggle('is-lifted', on);
}

function shadowTo(centreX, progress) {
  const p = progress * progress;
  gsap.set(el.groundShadow, {
    x: Math.round(centreX - (SHADOW_W * st.unit) / 2),
    y: Math.round(winH() - (SHADOW_H * st.unit) / 2 - 5 * st.unit),
    scale: 0.34 + 0.66 * p,
    opacity: 0.25 + 0.75 * p,
    transformOrigin: '50% 50%',
  });
}

function shadowOff(duration) {
  // Only the fade is replaced: a landing's splay keeps running while the shadow fades.
  gsap.killTweensOf(el.groundShadow, 'opacity');
  gsap.to(el.groundShadow, { opacity: 0, duration: duration === undefined ? 0.3 : duration, ease: 'power2.out' });
}

function killStreakLines() {
  for (const t of fx.streakTweens) t.kill();
  fx.streakTweens = [];
}

function streaksOff(duration) {
  gsap.killTweensOf(el.streaks);
  if (duration === 0) {
    killStreakLines();
    gsap.set(el.streaks, { opacity: 0 });
    return;
  }
  gsap.to(el.streaks, {
    opacity: 0,
    duration: duration === undefined ? 0.09 : duration,
    ease: 'power2.out',
    onComplete: killStreakLines,
  });
}

function streaksOn() {
  streaksOff(0);
  fx.streakEls.forEach((line, i) => {
    gsap.set(line, { x: STREAK_LANE[i] * st.boxW, scaleY: STREAK_LEN[i], transformOrigin: '50% 50%' });
    fx.streakTweens.push(gsap.fromTo(line, { y: 0.72 * st.boxH },
      { y: -0.08 * st.boxH, duration: 0.2 + 0.015 * i, delay: 0.03 * i, ease: 'none', repeat: -1 }));
  });
}

function streaksTrack(catX, catY, level) {
  gsap.set(el.streaks, { x: catX, y: catY, opacity: clamp(level, 0, 0.7) });
}

/** Dust thrown up from the floor at `centreX`; `strength` 0.35 to 1. */
export function dustBurst(centreX, strength) {
  powerBoost(1);
  const u = st.unit;
  const k = clamp(strength, 0.35, 1);
  const groundY = winH() - 6 * u;
  const half = (DUST_SIZE / 2) * u;
  fx.puffEls.forEach((puff, i) => {
    const v = DUST_PUFF[i];
    if (!v) return;
    gsap.killTweensOf(puff);
    gsap.set(puff, {
      x: centreX + v.from * u * k - half, y: groundY - half,
      scale: 0.32, opacity: 0.9 * k, transformOrigin: '50% 50%',
    });
    gsap.to(puff, {
      x: centreX + v.x * u * k - half, y: groundY + v.y * u - half,
      scale: 0.5 + v.s * k, opacity: 0, duration: 0.44 + 0.05 * i, ease: 'expo.out',
    });
  });
  fx.gritEls.forEach((grit, i) => {
    const v = DUST_GRIT[i];
    if (!v) return;
    const rise = v.up * u * k;
    const dur = 0.2 + 0.02 * i;
    gsap.killTweensOf(grit);
    gsap.set(grit, {
      x: centreX + v.from * u * k - 2.5 * u, y: groundY - 2.5 * u,
      scale: v.s + 0.4 * k, opacity: 0.9 * k, transformOrigin: '50% 50%',
    });
    gsap.to(grit, { x: centreX + v.x * u * k - 2.5 * u, duration: 2 * dur, ease: 'power2.out' });
    gsap.timeline()
      .to(grit, { y: groundY - rise, duration: 0.45 * dur, ease: 'power2.out' })
      .to(grit, { y: groundY - 2 * u, duration: 1.15 * dur, ease: 'power2.in' });
    gsap.to(grit, { opacity: 0, duration: 1.6 * dur, ease: 'power2.in' });
  });
}

/**
 * The impact: the `land` pose (unless `withPose` is false) and a squash about the paws;
 * harder landings squash more.
 */
export function land(strength, withPose = true) {
  powerBoost(1);
  const k = clamp(strength, 0.18, 1);
  if (withPose) Cat.setState('land', true);
  liftRigShadow(false);
  gsap.killTweensOf(el.pet, 'scaleX,scaleY,scale,rotation');
  gsap.set(el.pet, { transformOrigin: '50% 100%' });
  gsap.timeline()
    .to(el.pet, { rotation: 0, scaleY: 1 - 0.12 * k, scaleX: 1 + 0.09 * k, duration: 0.09, ease: 'power2.out' })
    .to(el.pet, { scaleX: 1, scaleY: 1, duration: 0.42, ease: 'power2.out' });
}

/** Gravity for the box: resolves on landing, or where it is when the epoch moved on. */
export function fallToFloor(mine) {
  powerBoost(1.5);
  const dest = floorY();
  const startY = st.y;
  const drop = dest - startY;
  if (!(drop > 2)) {
    land(0.4);
    return Promise.resolve();
  }
  const token = ++fx.fallSerial;
  const newest = () => token === fx.fallSerial;
  setFalling(mine, true);
  const duration = clamp(Math.sqrt((2 * drop) / GRAVITY_PX_S2), 0.14, 1.1);
  const real = drop > REAL_DROP_PX;
  const dress = [];
  if (real) {
    Cat.setState('fall', true);
    liftRigShadow(true);
    gsap.set(el.pet, { transformOrigin: '50% 55%' });
    dress.push(gsap.fromTo(el.pet, { rotation: -6 }, { rotation: 1, duration, ease: 'power1.inOut' }));
    dress.push(gsap.fromTo(el.pet, { scaleX: 1, scaleY: 1 },
      { scaleX: 0.945, scaleY: 1.11, duration: 0.82 * duration, ease: 'power2.in' }));
    streaksOn();
    shadowTo(st.x + st.boxW / 2, 0);
  }
  return new Promise((resolve) => {
    let over = false;
    let poll = null;
    const cutShort = () => {
      over = true;
      clearInterval(poll);
      tween.kill();
      if (!newest()) {
        // A newer fall owns the flag, the effects and the cat's lean.
        for (const t of dress) t.kill();
        resolve();
        return;
      }
      setFalling(mine, false);
      streaksOff(0.09);
      shadowOff(0.2);
      liftRigShadow(false);
      st.y = drawnY();
      // The lean and stretch belong to the fall: a cat caught by the hand or a climb stands
      // straight again.
      for (const t of dress) t.kill();
      if (dress.length) gsap.set(el.pet, { rotation: 0, scaleX: 1, scaleY: 1 });
      // Nothing else owns the cat's height: it settles on the floor instead of hanging in
      // mid-air.
      if (!heightHeld()) setY(floorY());
      resolve();
    };
    const tween = gsap.to(el.pet, {
      y: dest,
      duration,
      ease: 'power2.in',
      onUpdate() {
        st.y = drawnY();
        if (!real || !newest()) return;
        const p = clamp((st.y - startY) / drop, 0, 1);
        shadowTo(st.x + st.boxW / 2, p);
        streaksTrack(st.x, st.y, (p - 0.18) / 0.34);
      },
      onComplete() {
        if (over) return;
        // A fall that reached the floor lands, even when a newer behaviour took the cat in
        // the last poll interval: only a newer fall or something holding the cat's height
        // (a grab, a climb, an entrance) cuts it short. The newer behaviour keeps its pose.
        const taken = stale(mine);
        if (!newest() || (taken && heightHeld())) {
          cutShort();
          return;
        }
        over = true;
        clearInterval(poll);
        setFalling(mine, false);
        // It lands on the floor the work area has now.
        if (floorY() === dest) st.y = dest;
        else setY(floorY());
        const strength = Math.min(1, drop / 240);
        if (real) {
          streaksOff(0.09);
          gsap.killTweensOf(el.groundShadow);
          gsap.to(el.groundShadow, { scale: 1.12, duration: 0.08, ease: 'power2.out' });
          shadowOff(0.42);
          dustBurst(st.x + st.boxW / 2, strength);
        }
        land(strength, !taken || Cat.getState() === 'fall');
        resolve();
      },
    });
    poll = setInterval(() => {
      if (!over && (stale(mine) || !newest())) cutShort();
    }, 80);
  });
}

/**
 * Brings a cat that stands off the floor line back onto it: a fall from above, a climb from
 * below (where the greeting and the entrances keep it out of sight).
 */
export async function settleOnFloor(mine) {
  const floor = floorY();
  if (st.y < floor - 2) {
    await fallToFloor(mine);
  } else if (st.y > floor + 2) {
    await glideY(floor, 0.3, 'power2.out', mine);
  } else if (st.y !== floor) {
    setY(floor);
  }
}
