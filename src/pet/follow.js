// Following the pointer: while the `follow` setting is on the page reads the pointer every
// 120 ms; while it is in use the cat watches it, walks or runs under it along the floor, and
// now and then pounces at it when it comes low over the taskbar.
import { st, el, clampX, floorY, winH, dpr } from './stage.js';
import { finite, clamp } from './util.js';
import { stale, setAloft, perched, dragging, falling } from './epoch.js';
import { powerBoost } from './power.js';
import { dustBurst } from './gravity.js';
import { invoke } from '../lib/host.js';

const FOLLOW_POLL = 120;
const FOLLOW_START = 70;
const FOLLOW_STOP = 26;
const FOLLOW_FLIP = 34;
const FOLLOW_QUIET = 6000;
const FOLLOW_NUDGE = 10;
const LOOK_X = 1.5;
const LOOK_Y = 1.8;
const LOOK_REACH = 420;
const RUN_GAP = 220;
const RUN_WALK = 140;
export const RUN_MULT = 2.5;
export const SCUFF_EVERY = 0.15;
export const SCUFF_BACK = 46;
const POUNCE_X = 170;
const POUNCE_LOW = 240;
const POUNCE_COOL = 2.2;
const POUNCE_UNITS = 104;
const EYE_AT = { x: 107, y: 52 };

const pointer = {
  timer: null,
  cur: null,
  movedAt: 0,
  scuffTurn: 0,
  // On the kit's clock; outlives each spell, so the cool-down holds across spells.
  lastPounce: -99,
};

/** One pointer read in page pixels, or null (no reply, not a pair of numbers, an error). */
export async function cursorNow() {
  let r;
  try {
    r = await invoke('cursor', {});
  } catch (_) {
    return null;
  }
  if (!Array.isArray(r) || r.length < 2 || !finite(r[0]) || !finite(r[1])) return null;
  const s = dpr();
  return { x: r[0] / s, y: r[1] / s };
}

async function readCursor() {
  const at = await cursorNow();
  if (!at) return;
  const last = pointer.cur;
  if (!last || Math.abs(at.x - last.x) + Math.abs(at.y - last.y) > FOLLOW_NUDGE) {
    pointer.movedAt = performance.now();
  }
  pointer.cur = at;
}

/** Starts or stops the pointer poll, as the `follow` setting says. */
export function watchCursor(on) {
  if (on === (pointer.timer !== null)) return;
  if (on) {
    readCursor();
    pointer.timer = setInterval(readCursor, FOLLOW_POLL);
  } else {
    clearInterval(pointer.timer);
    pointer.timer = null;
    pointer.cur = null;
    Cat.look(0, 0);
  }
}

/** True while the pointer is being used: following is on and it moved in the last 6 s. */
export function cursorIsLive() {
  return st.follow && pointer.cur !== null && performance.now() - pointer.movedAt < FOLLOW_QUIET;
}

function aimGaze() {
  const cur = pointer.cur;
  if (!cur) return;
  const ex = st.x + EYE_AT.x * st.unit;
  const ey = st.y + EYE_AT.y * st.unit;
  Cat.look(clamp((cur.x - ex) / LOOK_REACH, -1, 1) * LOOK_X * Cat.getFacing(),
    clamp((cur.y - ey) / LOOK_REACH, -1, 1) * LOOK_Y);
}

/** Two puffs and a grit fleck kicked backwards from the back paws; `dir` is the travel. */
export function runScuff(centreX, dir) {
  powerBoost(1);
  const puffs = Array.from(document.querySelectorAll('#dust .puff'));
  const grits = Array.from(document.querySelectorAll('#dust .grit'));
  if (!puffs.length) return;
  const u = st.unit;
  const ground = winH() - 15 * u;
  const half = 17 * u;
  for (let k = 0; k < 2; k++) {
    const puff = puffs[(pointer.scuffTurn * 2 + k) % puffs.length];
    gsap.killTweensOf(puff);
    gsap.set(puff, { x: centreX - half, y: ground - half, scale: 0.38, opacity: 0.82, transformOrigin: '50% 50%' });
    gsap.to(puff, {
      x: centreX - dir * (44 + 34 * k) * u - half, y: ground - (16 + 9 * k) * u - half,
      scale: 1.05 + 0.3 * k, opacity: 0, duration: 0.5 + 0.1 * k, ease: 'power2.out',
    });
  }
  if (grits.length) {
    const grit = grits[pointer.scuffTurn % grits.length];
    const g = 2.5 * u;
    gsap.killTweensOf(grit);
    gsap.set(grit, { x: centreX - g, y: ground - g, scale: 0.9, opacity: 0.85, transformOrigin: '50% 50%' });
    gsap.to(grit, { x: centreX - dir * 74 * u - g, duration: 0.44, ease: 'power2.out' });
    gsap.timeline()
      .to(grit, { y: ground - 22 * u - g, duration: 0.17, ease: 'power2.out' })
      .to(grit, { y: ground - g, duration: 0.3, ease: 'power2.in' });
    gsap.to(grit, { opacity: 0, duration: 0.14, delay: 0.28, ease: 'power2.in' });
  }
  pointer.scuffTurn += 1;
}

/** The leap along the floor towards destX; resolves when landed or cut short. */
export function pounce(mine, destX) {
  powerBoost(2);
  const u = st.unit;
  const floor = floorY();
  const peak = floor - POUNCE_UNITS * u;
  const from = st.x;
  const to = clampX(destX);
  const dir = to >= from ? 1 : -1;
  Cat.setState('sit');
  Cat.setFacing(dir);
  setAloft(mine, true);
  gsap.killTweensOf(el.pet, 'scaleX,scaleY,scale');
  gsap.set(el.pet, { transformOrigin: '50% 100%' });
  const keep = () => {
    st.x = Number(gsap.getProperty(el.pet, 'x')) || 0;
    st.y = Number(gsap.getProperty(el.pet, 'y')) || 0;
  };
  const tl = gsap.timeline({ onUpdate: keep });
  tl.to(el.pet, { scaleY: 0.9, scaleX: 1.08, duration: 0.1, ease: 'power2.out' }, 0);
  tl.to(el.pet, { x: from - dir * 5 * u, duration: 0.09, ease: 'sine.inOut' }, 0.1);
  tl.to(el.pet, { x: from + dir * 3 * u, duration: 0.08, ease: 'sine.inOut' }, 0.19);
  tl.to(el.pet, { scaleY: 0.82, scaleX: 1.14, duration: 0.07, ease: 'power2.in' }, 0.27);
  tl.to(el.pet, { scaleY: 1.18, scaleX: 0.87, duration: 0.12, ease: 'power2.out' }, 0.34);
  tl.call(() => { if (!stale(mine)) Cat.setState('greet', true); }, null, 0.34);
  tl.to(el.pet, { x: to, duration: 0.52, ease: 'none' }, 0.34);
  tl.to(el.pet, { y: peak, duration: 0.26, ease: 'power2.out' }, 0.34);
  tl.to(el.pet, { scaleY: 1, scaleX: 1, duration: 0.16, ease: 'sine.inOut' }, 0.54);
  tl.to(el.pet, { y: floor, duration: 0.26, ease: 'power2.in' }, 0.6);
  tl.call(() => {
    if (stale(mine)) return;
    dustBurst(st.x + st.boxW / 2, 0.8);
    Cat.setState('sit');
  }, null, 0.86);
  tl.to(el.pet, { scaleY: 0.86, scaleX: 1.12, duration: 0.08, ease: 'power2.out' }, 0.86);
  tl.to(el.pet, { scaleY: 1, scaleX: 1, duration: 0.34, ease: 'power2.out' }, 0.94);
  return new Promise((resolve) => {
    let done = false;
    const finish = () => {
      done = true;
      clearInterval(poll);
      setAloft(mine, false);
      keep();
      resolve();
    };
    const poll = setInterval(() => {
      if (done || !stale(mine)) return;
      tl.kill();
      gsap.set(el.pet, { scaleX: 1, scaleY: 1 });
      finish();
    }, 80);
    tl.eventCallback('onComplete', () => {
      if (done) return;
      gsap.set(el.pet, { x: to, y: floor });
      finish();
    });
  });
}

/** A spell of following the pointer, for as long as it stays in use. */
export function followSpell(mine) {
  Cat.setSpeed(st.baseSpeed);
  return new Promise((resolve) => {
    let facing = Cat.getFacing();
    let walking = false;
    let running = false;
    let busy = false;
    let gait = st.baseSpeed;
    let lastScuff = 0;
    let ended = false;
    const setGait = (g) => {
      if (g === gait) return;
      gait = g;
      Cat.setSpeed(g);
    };
    const end = () => {
      if (ended) return;
      ended = true;
      gsap.ticker.remove(step);
      setGait(st.baseSpeed);
      Cat.look(0, 0);
      if (walking) Cat.setState('sit');
      resolve();
    };
    const step = (time, deltaMs) => {
      if (ended) return;
      if (stale(mine) || !st.follow) return end();
      const cur = pointer.cur;
      if (!cur) return undefined;
      aimGaze();
      if (busy) return undefined;
      if (st.wander && !perched() && !dragging() && !falling()) {
        const mid = st.x + st.boxW / 2;
        const want = clampX(cur.x - st.boxW / 2);
        const gap = want - st.x;
        const far = Math.abs(gap);
        if (time - pointer.lastPounce > POUNCE_COOL && Math.abs(cur.x - mid) < POUNCE_X &&
            cur.y > winH() - POUNCE_LOW) {
          pointer.lastPounce = time;
          busy = true;
          walking = false;
          running = false;
          setGait(st.baseSpeed);
          pounce(mine, cur.x - st.boxW / 2).then(() => {
            busy = false;
            facing = Cat.getFacing();
          });
          return undefined;
        }
        if (far > (walking ? FOLLOW_STOP : FOLLOW_START)) {
          if (far > FOLLOW_FLIP && Math.sign(gap) !== facing) {
            facing = Math.sign(gap);
            Cat.setFacing(facing);
          }
          running = running ? far > RUN_WALK : far > RUN_GAP;
          setGait(st.baseSpeed * (running ? RUN_MULT : 1));
          if (!walking) {
            walking = true;
            Cat.setState('walk');
          }
          const stepPx = Math.max(12, Cat.groundSpeed() * st.unit) * deltaMs / 1000;
          const nx = gap > 0 ? Math.min(want, st.x + stepPx) : Math.max(want, st.x - stepPx);
          st.x = nx;
          gsap.set(el.pet, { x: nx });
          if (running && time - lastScuff > SCUFF_EVERY) {
            lastScuff = time;
            runScuff(mid - facing * SCUFF_BACK * st.unit, facing);
          }
        } else if (walking) {
          walking = false;
          running = false;
          setGait(st.baseSpeed);
          Cat.setState('sit');
        }
      }
      if (!cursorIsLive()) end();
      return undefined;
    };
    gsap.ticker.add(step);
  });
}
