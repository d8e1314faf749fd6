// The focus session on the overlay: the cat holds a card with the time left over its head,
// sunk below the work-area edge, and a card says when the session is over.
//
// The native side owns the session's clock and sends "session" on every watcher tick; the
// page keeps its own copy of the deadline so that the card counts every second.
import { st, el, $, floorY, winW, clampX, stopMoves, setY, setXY } from './stage.js';
import { finite } from './util.js';
import { take, interrupt, stale, setAloft, awaitClick, stageFree, sessionIdle } from './epoch.js';
import { wait, walkTo, glideY } from './motion.js';
import { powerBoost, holdSteady } from './power.js';
import {
  hideAnnounce, cardTurn, bringCard, holdCard, waitFree,
} from './announce.js';
import { idleLoop } from './idle.js';
import { listen, spawn } from '../lib/host.js';

const SESSION_PEEK = 68;
const SESSION_DUCK = 118;
// The lean's steps: 1/16 px, and 1/50 of a degree (under 1/16 px at the card's far corner).
const SWAY_STEPS = { y: 1 / 16, rotation: 1 / 50 };

const session = {
  endsAt: 0,
  onScreen: false,
  epoch: -1,
  lastMinute: -1,
  lastSecond: -1,
  timer: null,
  held: false, // risen and held: the raise is over
  sway: null,
  blink: null,
};

const parts = {
  card: document.querySelector('#placard .pl-card'),
  min: $('placardMin'),
  colon: $('placardColon'),
  sec: $('placardSec'),
  sparks: Array.from(document.querySelectorAll('#placard .pl-spark')),
};

/** True while a focus session is running as far as the page knows. */
export const sessionRunning = () => session.endsAt !== 0;

/** True while the cat holds the placard up. */
export const placardShown = () => session.onScreen;


/** Whole seconds left, rounded up: the last second shows 0:01 for the whole of it. */
export function sessionLeft() {
  if (session.endsAt === 0) return 0;
  return Math.max(0, Math.ceil((session.endsAt - performance.now()) / 1000));
}

function pulse(targets, scale, seconds, extra = {}) {
  if (!targets || (Array.isArray(targets) && !targets.length)) return;
  // The held card is drawn at the life tier; a pulse is quick and drawn at 60.
  powerBoost(2 * seconds + 0.25);
  gsap.fromTo(targets, { scale: 1, opacity: 1 },
    { scale, duration: seconds, ease: 'power2.out', yoyo: true, repeat: 1, ...extra });
}

function stopBlink() {
  if (session.blink) session.blink.kill();
  session.blink = null;
  if (parts.colon) gsap.set(parts.colon, { opacity: 1 });
}

function paintPlacard(secs) {
  if (!parts.min) return;
  const minutes = Math.floor(secs / 60);
  parts.min.textContent = String(minutes);
  if (parts.sec) parts.sec.textContent = String(secs % 60).padStart(2, '0');
  if (secs !== session.lastSecond) {
    session.lastSecond = secs;
    if (secs > 0 && secs <= 10) {
      stopBlink();
      pulse(parts.card, 1.075, 0.11, { transformOrigin: '50% 100%' });
      pulse(parts.sparks, 1.5, 0.13, { opacity: 0.45, transformOrigin: '50% 50%' });
    }
  }
  if (minutes !== session.lastMinute) {
    if (session.lastMinute !== -1) {
      pulse(parts.card, 1.045, 0.13, { transformOrigin: '50% 100%' });
      pulse(parts.sparks, 1.3, 0.15, { opacity: 0.55, transformOrigin: '50% 50%', stagger: { each: 0.04, from: 'center' } });
    }
    session.lastMinute = minutes;
  }
}

function stopPlacardLoops() {
  holdSteady(null);
  if (session.sway) session.sway.kill();
  session.sway = null;
  if (session.blink) session.blink.kill();
  session.blink = null;
}

/** The sway and the blink; the sway begins after `delay` s, once the card's rise is over. */
function startPlacardLife(delay = 0) {
  stopPlacardLoops();
  session.held = true;
  const u = st.unit;
  // The lean moves the card by a fraction of a pixel a second: in steps too small to see, it
  // changes a frame about ten times a second instead of at every one. With the blink it is
  // drawn at the life tier; the quick hoist back asks for 60.
  session.sway = gsap.timeline({ repeat: -1, delay })
    .to(el.placard, { y: 5.5 * u, rotation: 1.4, duration: 13, ease: 'sine.in', snap: SWAY_STEPS })
    .call(() => powerBoost(0.5))
    .to(el.placard, { y: 0, rotation: 0, duration: 0.46, ease: 'back.out(1.4)' })
    .to({}, { duration: 1.4 });
  // In the last ten seconds the colon stays solid.
  if (parts.colon && !(session.lastSecond > 0 && session.lastSecond <= 10)) {
    session.blink = gsap.fromTo(parts.colon, { opacity: 1 },
      { opacity: 0.22, duration: 0.5, ease: 'none', yoyo: true, repeat: -1 });
  }
  holdSteady(session.epoch);
}

function showPlacardNow(dur) {
  powerBoost(1.5);
  el.placard.hidden = false;
  gsap.killTweensOf(el.placard);
  gsap.set(el.placard, { rotation: 0, scale: 1 });
  gsap.fromTo(el.placard, { y: 150 * st.unit, opacity: 0 }, { y: 0, opacity: 1, duration: dur, ease: 'power3.out' });
  if (parts.sparks.length) {
    gsap.fromTo(parts.sparks, { scale: 0, opacity: 0 },
      { scale: 1, opacity: 1, duration: 0.3, ease: 'back.out(2.2)', stagger: 0.06, delay: 0.8 * dur });
  }
}

/** Where the cat stands while it holds the card: the middle, sunk to its face. */
function holdingSpot() {
  return {
    x: clampX(Math.round((winW() - st.boxW) / 2)),
    y: floorY() + SESSION_PEEK * st.unit,
  };
}

async function raisePlacard(mine) {
  powerBoost(2);
  session.held = false;
  if (!el.placard) return;
  const { x: centreX, y: peekY } = holdingSpot();
  if (Math.abs(st.y - peekY) < 8 * st.unit && Math.abs(st.x - centreX) < 14 * st.unit) {
    // Whatever had the cat a moment ago may still be moving it: it holds the card from the spot.
    stopMoves();
    setY(peekY);
    setAloft(mine, true);
    Cat.setState('peek', true);
    showPlacardNow(0.34);
    startPlacardLife(0.34);
    return;
  }
  Cat.setSpeed(st.baseSpeed * 2.2);
  await walkTo(centreX, mine);
  Cat.setSpeed(st.baseSpeed);
  if (stale(mine)) return;
  // Below the floor line from here: nothing may snap it back. Whatever takes the cat ends that.
  setAloft(mine, true);
  Cat.setState('peek', true);
  await glideY(floorY() + SESSION_DUCK * st.unit, 0.34, 'power2.in', mine);
  if (stale(mine)) return;
  await wait(0.16, mine);
  if (stale(mine)) return;
  showPlacardNow(0.62);
  await glideY(peekY, 0.56, 'power3.out', mine);
  if (stale(mine)) return;
  startPlacardLife(0.06);
}

/** A click on the cat while it holds the placard: the card and sparks pulse. */
export function patPlacard() {
  powerBoost(1);
  if (!el.placard || el.placard.hidden) return;
  pulse(parts.card, 1.055, 0.17, { transformOrigin: '50% 100%' });
  pulse(parts.sparks, 1.5, 0.19, { opacity: 0.5, transformOrigin: '50% 50%', stagger: 0.05 });
}

/**
 * A click on the cat that holds the placard took the cat (`mine`) for the pat: the placard
 * keeps it when it was held up at its spot, so that the session's end or stop still brings it
 * down. False when the cat was not holding it up (still rising, or lifted by the press): the
 * caller puts it back on the floor, and the session raises the card again.
 */
export function keepPlacard(mine) {
  if (!session.onScreen || !session.held || stale(mine)) return false;
  const spot = holdingSpot();
  if (Math.abs(st.x - spot.x) > 2 || Math.abs(st.y - spot.y) > 2) return false;
  setXY(spot.x, spot.y);
  session.epoch = mine;
  setAloft(mine, true);
  Cat.setState('peek', true);
  holdSteady(mine);
  return true;
}

/**
 * Puts the placard away. With `resume` the cat also comes back up to the floor and to its
 * idle life; without, it is left to whatever took it.
 */
export function hidePlacard(resume = false) {
  powerBoost(1.5);
  stopPlacardLoops();
  session.held = false;
  if (el.placard && !el.placard.hidden) {
    gsap.killTweensOf(el.placard);
    gsap.to(el.placard, {
      y: 150 * st.unit, opacity: 0, rotation: 0, duration: 0.3, ease: 'power2.in',
      onComplete() { el.placard.hidden = true; },
    });
  }
  if (parts.colon) gsap.set(parts.colon, { opacity: 1 });
  session.lastMinute = -1;
  session.lastSecond = -1;
  if (!resume) return;
  const mine = interrupt();
  spawn(async () => {
    await glideY(floorY(), 0.5, 'power2.out', mine);
    if (stale(mine)) return;
    Cat.setState('sit');
    idleLoop();
  });
}

function sessionTick() {
  if (session.endsAt === 0) {
    if (session.onScreen) {
      session.onScreen = false;
      // Only the placard's own hold brings the cat down: whatever has taken it since (the
      // user's hand, say) keeps it.
      hidePlacard(!stale(session.epoch));
    }
    clearInterval(session.timer);
    session.timer = null;
    return;
  }
  if (!sessionIdle() || (session.onScreen && stale(session.epoch))) {
    if (session.onScreen) {
      session.onScreen = false;
      hidePlacard(false);
    }
    return;
  }
  paintPlacard(sessionLeft());
  if (!session.onScreen) {
    session.onScreen = true;
    session.epoch = interrupt();
    spawn(raisePlacard, session.epoch);
  }
}

/**
 * The cat's size or the work area changed: the spot where it holds the card moved with it. A cat holding the
 * card is put there at once and keeps holding it (its lean follows the new size); one still on
 * its way up is raised again from the new spot by the next tick.
 */
export function refitPlacard() {
  if (!session.onScreen || stale(session.epoch)) return;
  if (!session.held) {
    session.onScreen = false;
    return;
  }
  const spot = holdingSpot();
  stopMoves();
  setXY(spot.x, spot.y);
  startPlacardLife(0);
}

function ensureSessionTicker() {
  if (session.timer === null) session.timer = setInterval(sessionTick, 500);
}

async function sessionDone(minutes) {
  // The card takes the cat only once nothing else has it: a long drag or intervention is not
  // cut short by it.
  await waitFree(stageFree, Infinity);
  const since = st.touches;
  const mine = take('delivery');
  const unit = minutes === 1 ? ' minute' : ' minutes';
  // Without the card element the cat waits for the click all the same.
  await holdCard(mine, since, {
    bring: async () => {
      if (st.y > floorY() + 2) {
        Cat.setState('sit', true);
        await glideY(floorY(), 0.46, 'power2.out', mine);
      }
      if (stale(mine)) return false;
      return bringCard(mine, since, {
        label: minutes > 0 ? 'Session complete \u00b7 ' + minutes + unit : 'Session complete',
        head: 'Take a break bro',
        tail: 'Click the cat to dismiss',
      });
    },
    putAway: hideAnnounce,
  });
}

export function listenSession() {
  listen('session', (p) => {
    if (!p || typeof p !== 'object' || p.running !== true) {
      session.endsAt = 0;
      return;
    }
    const known = session.endsAt !== 0;
    const remaining = finite(p.remaining) && p.remaining > 0 ? p.remaining : 0;
    session.endsAt = Math.max(1, performance.now() + remaining * 1000);
    ensureSessionTicker();
    // A session the page did not know counts as acknowledging a held card; the same session
    // ticking on does not.
    if (!known) awaitClick(false);
  });

  listen('session-done', (p) => {
    session.endsAt = 0;
    session.onScreen = false;
    hidePlacard(false);
    const m = p && typeof p === 'object' && finite(p.minutes) && p.minutes > 0 ? Math.round(p.minutes) : 0;
    // It takes the cat from a glass at once; a reminder's card keeps its own click.
    return cardTurn(() => sessionDone(m), { urgent: true });
  });
}
