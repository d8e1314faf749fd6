// The hit-box: the input window over the cat, kept in step with where the cat is drawn.
import { st, el, dpr, winW } from './stage.js';
import { i32Args } from './util.js';
import { invoke } from '../lib/host.js';
import { viewOrigin } from './view.js';
import { petHidden } from './power.js';

const HITBOX_STEP = 3;
const sync = {
  last: null,
  lastAt: 0,
  // The hit-box is parked and not re-synced.
  held: false,
  // The epoch of the intervention that parked the hit-box, or 0.
  owner: 0,
};

/** The part of the box that the cat covers in every pose, widened to the bubble. */
function hitRect() {
  const u = st.unit;
  let left = st.x + 30 * u;
  let top = st.y + 15 * u;
  let right = st.x + 185 * u;
  let bottom = st.y + 140 * u;
  if (!el.bubble.hidden) {
    // Measured in the view: the page's coordinates are the view's plus its origin.
    const b = el.bubble.getBoundingClientRect();
    const o = viewOrigin();
    left = Math.min(left, b.left + o.x);
    top = Math.min(top, b.top + o.y);
    right = Math.max(right, b.right + o.x);
    bottom = Math.max(bottom, b.bottom + o.y);
  }
  // Kept to the work area's width and below its top: a cat up by a close button at the
  // screen's edge reaches past it. (Its foot, a few units below the floor line, is left as it is.)
  left = Math.max(0, left);
  top = Math.max(0, top);
  return { left, top, right: Math.max(left, Math.min(winW(), right)), bottom };
}

export function sendHitbox(rect) {
  invoke('set_hitbox', rect).catch(() => {});
}

/** Forgets the last rectangle sent, so the next sync sends one whatever it is. */
export function forgetHitbox() {
  sync.last = null;
}

export function syncHitbox() {
  // A hidden cat has no hit-box at all: hiding sent the empty one.
  if (sync.held || petHidden()) return;
  const r = hitRect();
  const s = dpr();
  const rect = i32Args({
    x: r.left * s,
    y: r.top * s,
    w: (r.right - r.left) * s,
    h: (r.bottom - r.top) * s,
  });
  if (!rect) return;
  const last = sync.last;
  if (last && Math.abs(rect.x - last.x) < HITBOX_STEP && Math.abs(rect.y - last.y) < HITBOX_STEP &&
      Math.abs(rect.w - last.w) < HITBOX_STEP && Math.abs(rect.h - last.h) < HITBOX_STEP) {
    return;
  }
  sync.last = rect;
  sendHitbox(rect);
}

/** The kit's frame callback: a sync at most every 80 ms of its clock. */
export function syncOnFrame(time) {
  if (time - sync.lastAt < 0.08) return;
  sync.lastAt = time;
  syncHitbox();
}

/**
 * Parks the hit-box out of reach (held) or resumes syncing at once (released). `owner`, the
 * epoch of the behaviour that parks it, lets that behaviour's way out release it.
 */
export function holdHitbox(held, owner = 0) {
  sync.held = held;
  sync.last = null;
  if (held) {
    sync.owner = owner;
    if (!petHidden()) sendHitbox({ x: -10000, y: -10000, w: 0, h: 0 });
  } else {
    syncHitbox();
  }
}

/** True while the hit-box is parked by the behaviour of epoch `mine`. */
export const hitboxHeldBy = (mine) => sync.held && sync.owner === mine;
