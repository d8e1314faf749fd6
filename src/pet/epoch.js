// Who has the cat, the behaviour epoch, and the ways to wait on it.
//
// Behaviours are asynchronous chains that own the cat by the epoch: each starts by taking the
// cat (`take`, or `interrupt` for the idle life and the short behaviours), tests `stale(mine)`
// after every step that takes time, and unwinds without touching the cat once a newer
// behaviour has taken it. Every waiting primitive therefore ends either by its own time or
// within a poll of the epoch moving on.
//
// The owner is one value, written here only: what kind of behaviour holds the cat and what it
// holds of it. Taking the cat ends the previous owner's hold at once, with its clean-up; the
// questions the other modules ask of it (may a nudge start, does the floor hold the cat) are
// answered here and nowhere else.
import { st, el, clampX, drawnX, drawnY, trackX, trackY, pawPoint, gaitSpeed, winW, winH } from './stage.js';
import { finite, clamp } from './util.js';
import { powerBoost, petHidden } from './power.js';
import { bubbleHeld, bubbleSaidBy, hideBubble } from './bubble.js';

/**
 * The owner. `kind`: 'entrance' (the launch greeting or an entrance, until it hands the
 * position back), 'drag' (the user's hand), 'fall' (a drop after a drag), 'intervention',
 * 'delivery' (a reminder, the session's end, the glass), or '' (the idle life and the short
 * behaviours: free). `aloft`: the owner has put the cat off the floor line on purpose (a climb,
 * a hop, a pounce, the placard) and nothing may snap it back. `falling`: a drop to the floor
 * is under way. `cleanUp`: what the owner leaves behind when the cat is taken from it.
 */
const owner = { kind: 'entrance', mine: 0, aloft: false, falling: false, cleanUp: null };

// What waits on the user beside the owner, since it outlives a change of owner: a card or the
// glass up for its click, a delivery holding the one-card turn, the note popup open.
const waits = { click: false, turn: false, note: false };

export const stale = (mine) => st.epoch !== mine;

/**
 * Takes the cat for a behaviour of `kind`: every older chain is stale from here, and the
 * previous owner's `cleanUp` runs once, with what that owner held ({kind, aloft}), and the
 * bubble goes when it shows that owner's words.
 */
export function take(kind = '', cleanUp = null) {
  const before = { kind: owner.kind, aloft: owner.aloft };
  const leave = owner.cleanUp;
  // What the previous owner was saying goes with it: nobody else would take it down.
  const said = bubbleSaidBy(owner.mine);
  st.epoch += 1;
  Object.assign(owner, { kind, mine: st.epoch, aloft: false, falling: false, cleanUp });
  if (said) hideBubble();
  if (leave) leave(before);
  return st.epoch;
}

/** Takes the cat for the idle life or a short behaviour. */
export const interrupt = () => take('');

/**
 * The behaviour of `mine` keeps the cat but holds nothing special of it any more; `cleanUp` is
 * what it still leaves when the cat is taken from it.
 */
export function release(mine, cleanUp = null) {
  if (stale(mine)) return;
  Object.assign(owner, { kind: '', aloft: false, falling: false, cleanUp });
}

/**
 * The clean-up of the launch greeting and the entrances: however the launch ends, the cat has
 * been greeted, so that the nudges find it free (a session's placard, say, may take the cat
 * before the idle life ever had it).
 */
export const launchOver = () => { st.greeted = true; };

/** Puts the owner's cat off the floor line on purpose (`on`) or back; a stale call is ignored. */
export function setAloft(mine, on) {
  if (!stale(mine)) owner.aloft = on;
}

export function setFalling(mine, on) {
  if (!stale(mine)) owner.falling = on;
}

export const awaitClick = (on) => { waits.click = on; };
export const holdTurn = (on) => { waits.turn = on; };
export const noteOpened = (on) => { waits.note = on; };

// The readers.
export const owned = (kind) => owner.kind === kind;
export const entering = () => owner.kind === 'entrance';
export const dragging = () => owner.kind === 'drag';
export const alerting = () => owner.kind === 'intervention';
export const perched = () => owner.aloft;
export const falling = () => owner.falling;
/** A card or the glass is up and waits for a click on the cat. */
export const clickAwaited = () => waits.click;
/** A delivery holds the one-card turn. */
export const cardBusy = () => waits.turn;
export const noteOpen = () => waits.note;

/** Nothing holds the box's height but the floor. */
export const onTheFloor = () => !dragging() && !falling() && !entering() && !perched();

/** Free for a nudge: greeted, and nothing owns the cat or waits for a click. */
export const freeForNudge = () => st.greeted && !entering() && !alerting() && !dragging() &&
  !falling() && !owned('delivery') && !clickAwaited();

/** Nothing else has the cat or the bubble: the session ticker may take it for the placard. */
export const stageFree = () => !entering() && !alerting() && !dragging() && !falling() && !bubbleHeld();

/** The session ticker may hold the placard: the stage is free and no delivery holds the turn. */
export const sessionIdle = () => stageFree() && !cardBusy();

/** The warning stare may sit the cat: it waits for a fall, the greeting and a held card. */
export const mayStare = () => !alerting() && !dragging() && !falling() && !entering() && !clickAwaited();

/** Typing along may take the cat (the caller adds that no session runs). */
export const mayType = () => freeForNudge() && !perched();

/** The idle life may glance about. */
export const mayGlance = () => !clickAwaited() && !dragging() && !falling() && !perched() && !alerting();

/** A grab, a climb or an entrance holds the cat's height: a fall cut short leaves it be. */
export const heightHeld = () => dragging() || perched() || entering();

/** The cat moves or may move away from its spot: the view keeps room around it. */
export const needsRoom = () => falling() || dragging() || alerting() || entering();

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
 * Where the box goes to put the paw's strike point on page point (px, py), or null. A point
 * beyond the cat's reach off the overlay is unusable; one just past its edge (a window a
 * little above or left of it) is brought to the edge.
 */
export function perchSpot(px, py) {
  const paw = pawPoint();
  const reachX = Math.round(px - paw.x * st.unit);
  const reachY = Math.round(py - paw.y * st.unit);
  if (!finite(reachX) || !finite(reachY) || reachY < -st.boxH || reachX < -st.boxW) return null;
  return {
    x: Math.round(clamp(px, 0, winW()) - paw.x * st.unit),
    y: Math.round(clamp(py, 0, winH()) - paw.y * st.unit),
  };
}

/** Climbs to the box position `spot` (from perchSpot); false when stale. */
export async function perchAt(spot, mine) {
  const destX = spot.x;
  const destY = spot.y;
  setAloft(mine, true);
  Cat.setFacing(1);
  Cat.setState('walk');
  const tl = gsap.timeline();
  tl.to(el.pet, { x: destX, duration: Math.abs(destX - st.x) / gaitSpeed(), ease: 'none', onUpdate: trackX });
  tl.call(() => { if (!stale(mine)) Cat.setState('fall', true); });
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
