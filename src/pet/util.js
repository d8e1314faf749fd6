// Small pure helpers of the overlay: numbers from outside, text caps, timers and latches.

export const finite = (v) => typeof v === 'number' && Number.isFinite(v);
export const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
/** A uniformly random number in [a, b). */
export const rand = (a, b) => a + Math.random() * (b - a);
/** A uniformly random element of the list. */
export const pick = (list) => list[Math.floor(Math.random() * list.length) % list.length];

// Numbers from outside the page: anything missing, negative or not finite falls back.
export const positiveOr1 = (v) => (finite(v) && v > 0 ? v : 1);
export const wholeSecondsOr0 = (v) => (finite(v) && v > 0 ? Math.round(v) : 0);

const I32_MIN = -2147483648;
const I32_MAX = 2147483647;
/** A value fit for an i32 argument, or null when there is no finite number to send. */
export function toI32(v) {
  if (!finite(v)) return null;
  return clamp(Math.round(v), I32_MIN, I32_MAX);
}

/** Integer arguments for a command, or null when any of them is not a finite number. */
export function i32Args(obj) {
  const out = {};
  for (const [k, v] of Object.entries(obj)) {
    const n = toI32(v);
    if (n === null) return null;
    out[k] = n;
  }
  return out;
}

// Bubble texts are capped: the bubble is one line and the hit-box covers it.
export const BUBBLE_TEXT_MAX = 120;
export const BUBBLE_CHIP_MAX = 40;
/** The value as text, cut to `max` characters (the last one an ellipsis when cut). */
export function capText(value, max) {
  const text = value === null || value === undefined ? '' : String(value);
  const chars = Array.from(text);
  return chars.length > max ? chars.slice(0, max - 1).join('') + '\u2026' : text;
}

/** A promise that resolves after `ms` of the page's timer, whatever the epoch. */
export function pause(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/** A latch for loops that sleep until an event: a ring while nobody waits is kept. */
export function doorbell() {
  let pending = false;
  let waiter = null;
  return {
    wait() {
      if (pending) {
        pending = false;
        return Promise.resolve();
      }
      return new Promise((resolve) => { waiter = resolve; });
    },
    ring() {
      if (waiter) {
        const w = waiter;
        waiter = null;
        w();
      } else {
        pending = true;
      }
    },
  };
}
