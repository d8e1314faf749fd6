// Frame-rate tiers: a resting cat draws few frames, a moving one many, a hidden one none.
import { alerting, dragging, stale } from './epoch.js';

export const FPS_ACTIVE = 60;
const FPS_REST = 12;
const FPS_SLEEP = 8;
export const FPS_LIFE = 24;
const RESTING = new Set(['sit', 'bored']);

const rate = {
  now: 0,
  boostUntil: 0,
  boostFps: 0,
  manualTimer: null,
  manualTick: false,
  // The user has hidden the cat.
  hidden: false,
  // The epoch of a behaviour that holds a pose still (the session's placard held up), or null.
  steady: null,
};

export const petHidden = () => rate.hidden;
export const setPetHidden = (on) => { rate.hidden = on; };

/** True while the kit's own frame loop must not run: the cat is hidden or ticked by hand. */
export const tickerBarred = () => rate.hidden || (rate.manualTimer !== null && !rate.manualTick);

export function stopManualTicking() {
  if (rate.manualTimer !== null) clearInterval(rate.manualTimer);
  rate.manualTimer = null;
}

/** Forgets the rate in force, so the next `applyPower` sets it again. */
export function forgetRate() {
  rate.now = 0;
}

function setRate(fps) {
  if (fps === rate.now) return;
  rate.now = fps;
  gsap.ticker.fps(fps);
  stopManualTicking();
  if (fps >= FPS_LIFE) {
    gsap.ticker.wake();
    return;
  }
  // Below 24 fps even a capped frame loop would request every display frame, which alone
  // keeps the renderer busy: sleep the ticker and tick it by hand.
  gsap.ticker.sleep();
  rate.manualTimer = setInterval(() => {
    if (rate.hidden) return;
    rate.manualTick = true;
    try {
      gsap.ticker.tick();
    } finally {
      rate.manualTick = false;
    }
  }, Math.round(1000 / fps));
}

export function applyPower() {
  if (rate.hidden) {
    stopManualTicking();
    gsap.ticker.sleep();
    return;
  }
  const pose = Cat.getState();
  let tier = pose === 'sleep' ? FPS_SLEEP : RESTING.has(pose) ? FPS_REST : FPS_ACTIVE;
  if (tier === FPS_ACTIVE && rate.steady !== null && !stale(rate.steady)) tier = FPS_LIFE;
  const boosted = performance.now() < rate.boostUntil ? rate.boostFps : 0;
  setRate(alerting() || dragging() ? FPS_ACTIVE : Math.max(tier, boosted));
}

/**
 * While the behaviour `mine` holds the cat (null: none), its pose is held still and drawn at
 * the life tier, not at 60: what still moves is slow or small (a blink, a lean in steps too
 * small to see), and its quick moves ask for a boost of their own. The cat taken by anything
 * else is at its pose's own tier again.
 */
export function holdSteady(mine) {
  if (rate.steady === mine) return;
  rate.steady = mine;
  applyPower();
}

/** Raises the frame rate to at least `fps` for `seconds`; overlapping boosts combine. */
export function powerBoost(seconds, fps = FPS_ACTIVE) {
  const now = performance.now();
  const end = now + seconds * 1000;
  if (end >= rate.boostUntil || fps >= rate.boostFps) {
    rate.boostFps = Math.max(fps, now < rate.boostUntil ? rate.boostFps : 0);
  }
  rate.boostUntil = Math.max(rate.boostUntil, end);
  applyPower();
  setTimeout(applyPower, seconds * 1000 + 50);
}

export function watchVisibility() {
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible' && !rate.hidden) gsap.ticker.wake();
    applyPower();
  });
}
