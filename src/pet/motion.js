// The ways a behaviour waits and moves the cat under its epoch (see epoch.js): the shared poll,
// the timed waits, the animations it owns, the walk, the climb and the glide. Each ends by its
// own time or within a poll of the epoch moving on.
import { st, el, clampX, drawnX, drawnY, trackX, trackY, pawPoint, gaitSpeed, winW, winH } from './stage.js';
import { finite, clamp } from './util.js';
import { stale, setAloft, onEpochMoved } from './epoch.js';
import { powerBoost, petHidden } from './power.js';

// Every wait's early end is looked for by one shared poll, which stops while the cat is hidden
// (nothing is drawn then, and a hidden cat should wake the page as little as possible) and looks
// at once when it shows again.
const waiters = new Set();
let poller = null;
const pollWaiters = () => { for (const check of [...waiters]) check(); };

function startPolling() {
  if (poller === null && waiters.size && !petHidden()) poller = setInterval(pollWaiters, 120);
}

export function pausePolling() {
  clearInterval(poller);
  poller = null;
}

export function resumePolling() {
  pollWaiters();
  startPolling();
}

// While the cat is hidden the poll stands still, but a wait still ends soon after the epoch
// moved on: the waits look once, right after the behaviour that took the cat has started.
onEpochMoved(() => {
  if (poller === null && waiters.size) setTimeout(pollWaiters, 0);
});

/**
 * The one way to wait here. Resolves after `seconds` of the kit's clock (never, when not
 * given), when `promise` settles ({value} or {error}), or within 120 ms of `endEarly()`
 * turning true (while the cat shows), whichever comes first; null unless the promise settled
 * first.
 */
export function until({ seconds, promise, endEarly }) {
  return new Promise((resolve) => {
    let done = false;
    let call = null;
    const check = () => { if (endEarly()) end(null); };
    const end = (r) => {
      if (done) return;
      done = true;
      waiters.delete(check);
      if (!waiters.size) pausePolling();
      if (call) call.kill();
      resolve(r);
    };
    waiters.add(check);
    startPolling();
    if (seconds !== undefined) call = gsap.delayedCall(Math.max(0, seconds), () => end(null));
    if (promise !== undefined) {
      Promise.resolve(promise).then((value) => end({ value }), (error) => end({ error }));
    }
  });
}

/** Resolves after `seconds` of the kit's clock, or within 120 ms of the epoch moving on. */
export function wait(seconds, mine) {
  return until({ seconds, endEarly: () => stale(mine) }).then(() => {});
}

/**
 * Waits for `promise`, or until the epoch moves on, or (when `limit` is given) until
 * `limit` seconds of the kit's clock have passed: {value}, {error}, or null.
 */
export function settle(promise, mine, limit) {
  return until({ seconds: limit > 0 ? limit : undefined, promise, endEarly: () => stale(mine) });
}

/**
 * Plays an animation that a behaviour owns: true when it completes, false when the epoch
 * moved on first (it is then killed at the next poll, `pollMs`).
 */
export function playOwned(anim, mine, pollMs) {
  return new Promise((resolve) => {
    let done = false;
    const poll = setInterval(() => {
      if (done || !stale(mine)) return;
      done = true;
      clearInterval(poll);
      anim.kill();
      resolve(false);
    }, pollMs);
    anim.eventCallback('onComplete', () => {
      if (done) return;
      done = true;
      clearInterval(poll);
      resolve(true);
    });
  });
}

/**
 * Plays an animation that another behaviour may kill: true when it completes; false when the
 * epoch moved on first (it is then killed) or when it has not completed half a second past its
 * own length, which only a kill from elsewhere does. Either way it never waits for ever.
 */
export function playBounded(anim, mine) {
  const done = new Promise((resolve) => anim.eventCallback('onComplete', () => resolve(true)));
  const length = anim.totalDuration() / Math.max(1e-3, Math.abs(anim.timeScale()));
  return until({ seconds: length + 0.5, promise: done, endEarly: () => stale(mine) }).then((r) => {
    if (r) return true;
    anim.kill();
    return false;
  });
}

/** Walks horizontally to clampX(targetX); resolves on arrival or when the epoch moved on. */
export async function walkTo(targetX, mine) {
  const dest = clampX(targetX);
  const distance = Math.abs(dest - st.x);
  if (!(distance >= 8)) return;
  Cat.setFacing(dest > st.x ? 1 : -1);
  const pose = Cat.getState();
  if (pose !== 'walk' && pose !== 'angry') Cat.setState('walk');
  const tween = gsap.to(el.pet, { x: dest, duration: distance / gaitSpeed(), ease: 'none', onUpdate: trackX });
  st.x = (await playOwned(tween, mine, 120)) ? dest : drawnX();
}

/**
 * Where the box goes to put the paw's strike point on page point (px, py), or null. Every edge
 * of the overlay is alike: a point just past it (a window a little off the overlay) is brought
 * to the edge; one so far out that the box would stand wholly off the overlay (a window on
 * another monitor, or mostly off the screen) is beyond the cat's reach, and no one would see
 * the climb.
 */
export function perchSpot(px, py) {
  const paw = pawPoint();
  const reachX = Math.round(px - paw.x * st.unit);
  const reachY = Math.round(py - paw.y * st.unit);
  if (!finite(reachX) || !finite(reachY)) return null;
  if (reachX < -st.boxW || reachY < -st.boxH || reachX > winW() || reachY > winH()) return null;
  return {
    x: Math.round(clamp(px, 0, winW()) - paw.x * st.unit),
    y: Math.round(clamp(py, 0, winH()) - paw.y * st.unit),
  };
}

/** The box's x that puts the paw below or beside page x `px`, before the floor's margins. */
export function pawBelow(px) {
  return px - pawPoint().x * st.unit;
}

/** Climbs to the box position `spot` (from perchSpot); false when stale. */
export async function perchAt(spot, mine) {
  const destX = spot.x;
  const destY = spot.y;
  setAloft(mine, true);
  // It faces where it walks; the strike faces right (the paw's point is the rig's unmirrored
  // one), so it turns for the leap.
  Cat.setFacing(destX < st.x ? -1 : 1);
  Cat.setState('walk');
  const tl = gsap.timeline();
  tl.to(el.pet, { x: destX, duration: Math.abs(destX - st.x) / gaitSpeed(), ease: 'none', onUpdate: trackX });
  tl.call(() => {
    if (stale(mine)) return;
    Cat.setFacing(1);
    Cat.setState('fall', true);
  });
  tl.to(el.pet, {
    y: destY,
    duration: clamp(Math.abs(destY - st.y) / (620 * st.unit), 0.3, 0.75),
    ease: 'power2.out',
    onUpdate: trackY,
  });
  tl.call(() => { if (!stale(mine)) Cat.setState('confront', true); });
  const arrived = await playOwned(tl, mine, 80);
  st.x = arrived ? destX : drawnX();
  st.y = arrived ? destY : drawnY();
  return arrived;
}

/** Tweens the box's height to destY; resolves at the end or when the epoch moved on. */
export async function glideY(destY, duration, ease, mine) {
  powerBoost(1);
  const tween = gsap.to(el.pet, { y: destY, duration, ease, onUpdate: trackY });
  st.y = (await playOwned(tween, mine, 80)) ? destY : drawnY();
}
