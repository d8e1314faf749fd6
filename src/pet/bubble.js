// The speech bubble: one line of text and a chip, both put in as plain text and capped.
import { el, st } from './stage.js';
import { capText, BUBBLE_TEXT_MAX, BUBBLE_CHIP_MAX } from './util.js';

let bubbleTween = null;
// Until when (performance.now() ms) the bubble is spoken for; read by the chat's answers.
let heldUntil = 0;
// The epoch of the behaviour whose words the bubble shows, or -1 once it is taken down.
let saidBy = -1;

export function initBubble() {
  gsap.set(el.bubble, { xPercent: -50, x: 0, y: 0 });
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
