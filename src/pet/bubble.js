// The speech bubble: one line of text and a chip, both put in as plain text and capped.
import { el, st, winW } from './stage.js';
import { capText, BUBBLE_TEXT_MAX, BUBBLE_CHIP_MAX } from './util.js';

let bubbleTween = null;
// Until when (performance.now() ms) the bubble is spoken for; read by the chat's answers.
let heldUntil = 0;
// The epoch of the behaviour whose words the bubble shows, or -1 once it is taken down.
let saidBy = -1;

// Room kept between a bubble pushed in from a screen edge and that edge.
const BUBBLE_MARGIN = 4;
// Design units from the box's bottom to the bubble's, as the style sheet places it.
const BUBBLE_OVER = 140;
// Design units a fall's stretch lifts the bubble by.
const STRETCH_ROOM = 20;
// The sideways shift in force, page pixels.
let shift = 0;

export function initBubble() {
  gsap.set(el.bubble, { xPercent: -50, x: 0, y: 0 });
}

/**
 * Keeps the bubble on the work area: centred over the cat where there is room, pushed in from
 * an edge where there is not, its tail still pointing at the cat. Cheap enough for every frame
 * (one layout read, and a write only when the shift changes).
 */
export function fitBubble() {
  if (el.bubble.hidden) return;
  // Up by the top of the screen (a climb to a close button there) the bubble is shown under
  // the cat: above it, it would be drawn off the work area, the more so while a fall
  // stretches the cat.
  const over = st.y + st.boxH - BUBBLE_OVER * st.unit - el.bubble.offsetHeight;
  const under = over < BUBBLE_MARGIN + STRETCH_ROOM * st.unit;
  if (under !== el.bubble.hasAttribute('data-under')) el.bubble.toggleAttribute('data-under', under);
  const w = el.bubble.offsetWidth;
  const centre = st.x + st.boxW / 2;
  const lo = BUBBLE_MARGIN - (centre - w / 2);
  const hi = winW() - BUBBLE_MARGIN - (centre + w / 2);
  // A bubble wider than the work area keeps its left edge on it.
  let next = 0;
  if (lo > 0) next = lo;
  else if (hi < 0) next = Math.max(hi, lo);
  next = Math.round(next);
  if (next === shift) return;
  shift = next;
  gsap.set(el.bubble, { x: shift });
  const tail = Math.max(-(w / 2 - 16), Math.min(w / 2 - 16, -shift));
  el.bubble.style.setProperty('--tail-shift', `${Math.round(tail)}px`);
}

function setKind(kind) {
  el.bubble.className = kind ? 'bubble is-' + kind : 'bubble';
}

/** Shows the bubble with `text` and the chip `count`; both go in as plain text. */
export function showBubble(text, count, kind) {
  el.bubbleText.textContent = capText(text, BUBBLE_TEXT_MAX);
  const chip = capText(count, BUBBLE_CHIP_MAX);
  el.bubbleCount.textContent = chip;
  el.bubbleCount.hidden = chip === '';
  setKind(kind);
  el.bubble.hidden = false;
  fitBubble();
  saidBy = st.epoch;
  if (bubbleTween) bubbleTween.kill();
  bubbleTween = gsap.fromTo(el.bubble,
    { opacity: 0, y: 8, scale: 0.94 },
    { opacity: 1, y: 0, scale: 1, duration: 0.26, ease: 'back.out(1.1)', transformOrigin: '50% 100%' });
}

/** Replaces the bubble's entrance by a livelier one (the greeting's). */
export function popBubble() {
  if (bubbleTween) bubbleTween.kill();
  bubbleTween = gsap.fromTo(el.bubble,
    { opacity: 0, y: 8, scale: 0.88 },
    { opacity: 1, y: 0, scale: 1, duration: 0.46, ease: 'back.out(1.9)', transformOrigin: '50% 110%' });
}

/** Changes only the chip's text, and the kind when one is given. */
export function updateBubble(count, kind) {
  el.bubbleCount.textContent = capText(count, BUBBLE_CHIP_MAX);
  if (kind) setKind(kind);
  fitBubble();
}

export function hideBubble() {
  saidBy = -1;
  if (bubbleTween) bubbleTween.kill();
  bubbleTween = gsap.to(el.bubble, {
    opacity: 0,
    y: 6,
    duration: 0.22,
    ease: 'power2.in',
    onComplete() { el.bubble.hidden = true; },
  });
}

/** True while the bubble shows what the behaviour of epoch `mine` said. */
export const bubbleSaidBy = (mine) => saidBy === mine && !el.bubble.hidden;

export function holdBubble(seconds) {
  heldUntil = performance.now() + seconds * 1000;
}

/** True while a behaviour has said how long its bubble stays. */
export const bubbleHeld = () => performance.now() < heldUntil;
