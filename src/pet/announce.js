// The announcement card and what the deliveries that use it share: the card itself, the hop,
// the reminder's time text, the one-card-at-a-time turn, the held card and the wait for the
// click.
import { st, el, $, floorY, trackY, drawnY, setY, winW } from './stage.js';
import { capText, pause, BUBBLE_TEXT_MAX } from './util.js';
import { stale, setAloft, awaitClick, clickAwaited, holdTurn } from './epoch.js';
import { playOwned, walkTo } from './motion.js';
import { powerBoost } from './power.js';
import { dustBurst } from './gravity.js';
import { idleLoop } from './idle.js';

/** The longest wait for a click on a held card or glass. */
export const ACK_WAIT_SECONDS = 300;
export const HOP_UNITS = 85;

const card = {
  root: $('announce'),
  scrim: $('announceScrim'),
  label: $('announceLabel'),
  head: $('announceHead'),
  rule: document.querySelector('#announce .an-rule'),
  sub: $('announceSub'),
  accent: $('announceAccent'),
  tail: $('announceTail'),
  arrival: null,
};

// Texts from outside (a reminder's own words) are capped as the bubble's are.
const text = (v) => capText(typeof v === 'string' ? v : '', BUBBLE_TEXT_MAX);

/**
 * Puts the card up with the texts of `opts` ({label, head, accent, tail}, each optional).
 * Resolves when it has arrived, at once without the card, or when `cut()` turns true during
 * the arrival (the card is then taken down at once). A delivery passes the user's hand as its
 * cut: a card already counted as delivered is not taken down by a newer behaviour.
 */
function showAnnounce(opts, cut) {
  powerBoost(2);
  const c = card;
  if (!c.root) return Promise.resolve();
  if (c.label) c.label.textContent = text(opts.label);
  if (c.head) c.head.textContent = text(opts.head);
  if (c.accent) c.accent.textContent = text(opts.accent);
  if (c.tail) c.tail.textContent = text(opts.tail);
  if (c.sub) c.sub.hidden = !opts.accent && !opts.tail;
  gsap.killTweensOf([c.root, c.scrim]);
  c.root.hidden = false;
  if (c.scrim) {
    c.scrim.hidden = false;
    gsap.fromTo(c.scrim, { opacity: 0 }, { opacity: 1, duration: 0.8, ease: 'power2.out' });
  }
  gsap.set(c.root, { xPercent: -50, yPercent: -50, rotation: -1.3 });
  const parts = [c.label, c.head, c.rule, c.sub].filter(Boolean);
  const tl = gsap.timeline();
  tl.fromTo(c.root, { opacity: 0, scale: 0.988, y: 18, rotation: -2.6 },
    { opacity: 1, scale: 1, y: 0, rotation: -1.3, duration: 0.62, ease: 'power3.out' }, 0);
  tl.fromTo(parts, { opacity: 0, y: 9 },
    { opacity: 1, y: 0, duration: 0.5, ease: 'power2.out', stagger: 0.055 }, 0.12);
  if (c.rule) tl.fromTo(c.rule, { scaleX: 0 }, { scaleX: 1, duration: 0.66, ease: 'power2.inOut' }, 0.24);
  c.arrival = tl;
  return new Promise((resolve) => {
    let done = false;
    // An arrival that something else kills never completes: it counts as arrived a little
    // past its own length.
    const bound = gsap.delayedCall(tl.totalDuration() + 0.5, () => {
      if (done) return;
      done = true;
      clearInterval(poll);
      resolve();
    });
    const poll = setInterval(() => {
      if (done || !cut()) return;
      done = true;
      bound.kill();
      clearInterval(poll);
      tl.kill();
      c.root.hidden = true;
      if (c.scrim) {
        gsap.killTweensOf(c.scrim);
        gsap.set(c.scrim, { opacity: 0 });
        c.scrim.hidden = true;
      }
      resolve();
    }, 80);
    tl.eventCallback('onComplete', () => {
      if (done) return;
      done = true;
      bound.kill();
      clearInterval(poll);
      resolve();
    });
  });
}

/** Takes the card and its scrim away. */
export function hideAnnounce() {
  powerBoost(1.5);
  const c = card;
  if (!c.root || c.root.hidden) return;
  if (c.arrival) c.arrival.kill();
  gsap.killTweensOf([c.root, c.scrim]);
  gsap.to(c.root, {
    opacity: 0, y: -12, scale: 0.995, duration: 0.42, ease: 'power2.in',
    onComplete() { c.root.hidden = true; },
  });
  if (c.scrim && !c.scrim.hidden) {
    gsap.to(c.scrim, {
      opacity: 0, duration: 0.5, ease: 'power2.in',
      onComplete() { c.scrim.hidden = true; },
    });
  }
}

/**
 * The time text of a reminder's "YYYY-MM-DDTHH:MM" (local wall-clock time) in the user's
 * locale: the time alone today, else the time and the date; empty when unreadable.
 */
export function whenText(at, now = new Date()) {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$/.exec(typeof at === 'string' ? at.trim() : '');
  if (!m) return '';
  const [y, mo, d, h, mi] = m.slice(1).map(Number);
  const when = new Date(y, mo - 1, d, h, mi);
  if (Number.isNaN(when.getTime()) || when.getMonth() !== mo - 1 || when.getDate() !== d ||
      when.getHours() !== h || when.getMinutes() !== mi) {
    return '';
  }
  const time = when.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' });
  const today = when.getFullYear() === now.getFullYear() && when.getMonth() === now.getMonth() &&
    when.getDate() === now.getDate();
  if (today) return time;
  return time + ', ' + when.toLocaleDateString(undefined, { weekday: 'short', day: 'numeric', month: 'short' });
}

/** The reminder's jump on the spot; resolves when it has landed or was cut short. */
export function hop(mine) {
  powerBoost(1.5);
  const peak = floorY() - HOP_UNITS * st.unit;
  Cat.setState('sit');
  setAloft(mine, true);
  gsap.killTweensOf(el.pet, 'scaleX,scaleY,scale');
  gsap.set(el.pet, { transformOrigin: '50% 100%' });
  const tl = gsap.timeline();
  tl.to(el.pet, { scaleY: 0.84, scaleX: 1.13, duration: 0.11, ease: 'power2.out' });
  tl.to(el.pet, { scaleY: 1.15, scaleX: 0.89, duration: 0.13, ease: 'power2.out' }, 0.11);
  tl.to(el.pet, { y: peak, duration: 0.27, ease: 'power2.out', onUpdate: trackY }, 0.11);
  tl.to(el.pet, { scaleY: 1, scaleX: 1, duration: 0.17, ease: 'sine.inOut' }, 0.21);
  // The floor is read as the cat comes down: the work area may have changed since it rose.
  tl.to(el.pet, { y: () => floorY(), duration: 0.23, ease: 'power2.in', onUpdate: trackY }, 0.38);
  tl.call(() => { if (!stale(mine)) dustBurst(st.x + st.boxW / 2, 0.75); }, null, 0.61);
  tl.to(el.pet, { scaleY: 0.87, scaleX: 1.11, duration: 0.07, ease: 'power2.out' }, 0.61);
  tl.to(el.pet, { scaleY: 1, scaleX: 1, duration: 0.36, ease: 'power2.out' }, 0.68);
  return playOwned(tl, mine, 80).then((landed) => {
    if (!landed) gsap.set(el.pet, { scaleX: 1, scaleY: 1 });
    setAloft(mine, false);
    if (landed) setY(floorY());
    else st.y = drawnY();
  });
}

// One card owns the cat at a time: a delivery (a reminder, the session's end, the glass)
// takes its turn here and the next waits, without counting the wait against its own patience.
const turns = { tail: Promise.resolve(), yields: null };

/**
 * Runs `fn` when no other delivery holds the cat; resolves with its result. A turn taken with
 * `yields` (a function) can be asked to hand over: an urgent turn calls it on its way in.
 */
export function cardTurn(fn, { yields = null, urgent = false } = {}) {
  if (urgent && turns.yields) turns.yields();
  const run = turns.tail.then(async () => {
    holdTurn(true);
    turns.yields = yields;
    try {
      return await fn();
    } finally {
      holdTurn(false);
      turns.yields = null;
    }
  });
  turns.tail = run.catch(() => {});
  return run;
}

/**
 * Waits for the click on a held card: resolves when the click is no longer awaited (it came),
 * when the user has pressed on the cat since `touches` (a drag or a pat), or after
 * `ACK_WAIT_SECONDS`; with `mine`, also once the epoch has moved on.
 * A card passes no epoch: newer behaviours do not end it, it was already counted as delivered.
 */
async function awaitAck(touches, mine) {
  const end = performance.now() + ACK_WAIT_SECONDS * 1000;
  const taken = () => mine !== undefined && stale(mine);
  while (clickAwaited() && st.touches === touches && performance.now() < end && !taken()) await pause(200);
}

/** Walks under the card at the middle of the overlay and waves; false when cut short. */
async function walkUnderCard(mine) {
  Cat.setSpeed(st.baseSpeed * 2.5);
  await walkTo((winW() - st.boxW) / 2, mine);
  Cat.setSpeed(st.baseSpeed);
  if (stale(mine)) return false;
  Cat.setState('greet');
  return true;
}

/**
 * Puts the card up with `texts` (as showAnnounce takes them) for the delivery `mine`, cut short
 * by the user's hand since `touches`, and walks the cat under it; answers true: the card counts
 * as delivered.
 */
export async function bringCard(mine, touches, texts) {
  await showAnnounce(texts, () => st.touches !== touches);
  if (!stale(mine)) await walkUnderCard(mine);
  return true;
}

/**
 * Holds a delivery up for its click. `mine` took the cat when the user's presses stood at
 * `touches`. From here the click is awaited; `bring()` puts the card (or the glass) up and
 * answers whether it is up. Once up, only its click, its time limit or the user's hand ends
 * it, and with `givesWay` also a newer behaviour taking the cat. Then `putAway()` takes it down
 * and the idle life takes the cat back unless something newer has it; answers whether it did.
 */
export async function holdCard(mine, touches, { bring, putAway, givesWay = false }) {
  awaitClick(true);
  const up = await bring();
  if (up && st.touches === touches) await awaitAck(touches, givesWay ? mine : undefined);
  awaitClick(false);
  putAway();
  if (stale(mine)) return false;
  idleLoop();
  return true;
}

/** Polls every 500 ms, at most `polls` times, until `free()`; answers whether it is. */
export async function waitFree(free, polls = 240) {
  for (let i = 0; i < polls && !free(); i++) await pause(500);
  return free();
}
