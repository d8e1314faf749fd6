// The looping launch entrances, played instead of the greeting when one is asked for at start:
// "drop" (the cat emerges from below the edge, dizzy) and "catch" (it pounces on a chip).
import { st, el, clampX, floorY, winW, setXY, trackX, trackY } from './stage.js';
import { take, stale, falling, launchOver } from './epoch.js';
import { wait, glideY, settle, playBounded } from './motion.js';
import { showBubble, popBubble, hideBubble, holdBubble } from './bubble.js';
import { syncHitbox } from './hitbox.js';
import { dustBurst } from './gravity.js';
import { HOP_UNITS } from './announce.js';
import { pounce } from './follow.js';
import { spawn } from '../lib/host.js';
import { greetingName } from './greeting.js';
import { standsAway } from './view.js';

const GREET_SECONDS = 4;

// The props are drawn in the page's world, which the view shows a part of.
const stageLayer = () => document.getElementById('world') || document.body;

/**
 * One plain tween of a step: it runs to its end unless a newer behaviour takes the cat (a press
 * kills the box's tweens), and is waited for no longer than that.
 */
function tween(target, vars, mine) {
  return playBounded(gsap.to(target, vars), mine);
}

function resetPose(pose) {
  Cat.setFacing(1);
  Cat.look(0, 0);
  gsap.set(el.pet, { rotation: 0, scaleX: 1, scaleY: 1, transformOrigin: '50% 100%' });
  Cat.setState(pose, true);
}

function makeChip() {
  const chip = document.createElement('div');
  Object.assign(chip.style, {
    position: 'absolute', left: '0', top: '0', zIndex: '5', display: 'flex', alignItems: 'center',
    gap: '7px', padding: '7px 13px', borderRadius: '999px', background: '#141a22',
    border: '1px solid rgba(255, 255, 255, .14)', boxShadow: '0 8px 22px -8px rgba(0, 0, 0, .75)',
    whiteSpace: 'nowrap', pointerEvents: 'none',
  });
  const play = document.createElement('span');
  play.textContent = '\u25B6';
  Object.assign(play.style, { color: '#f2445f', fontSize: '12px' });
  const word = document.createElement('span');
  word.textContent = 'Shorts';
  Object.assign(word.style, {
    fontFamily: '"Segoe UI", system-ui, sans-serif', fontSize: '14px', fontWeight: '600', color: '#e6edf3',
  });
  chip.append(play, word);
  stageLayer().appendChild(chip);
  // It drifts in from the far edge, away from the cat: the view shows the whole page for it.
  standsAway(chip, true);
  return chip;
}

function removeChip(chip) {
  chip.remove();
  standsAway(chip, false);
}

function poofChip(chip, cx) {
  dustBurst(cx, 0.6);
  gsap.to(chip, { scale: 0, opacity: 0, duration: 0.24, ease: 'power2.in', onComplete: () => removeChip(chip) });
}

function dizzyStars(secs) {
  const u = st.unit;
  const layer = document.createElement('div');
  Object.assign(layer.style, { position: 'absolute', left: '0', top: '0', zIndex: '6', pointerEvents: 'none' });
  const cx = st.x + st.boxW / 2 + 30 * u;
  const cy = st.y + 34 * u;
  const stars = [0, 1, 2].map(() => {
    const s = document.createElement('i');
    s.textContent = '\u2605';
    Object.assign(s.style, {
      position: 'absolute', left: '0', top: '0', fontStyle: 'normal', lineHeight: '1',
      fontSize: Math.round(17 * u) + 'px', color: '#ffd76a',
      textShadow: '0 0 ' + Math.round(8 * u) + 'px rgba(255, 215, 106, 0.9)',
    });
    layer.appendChild(s);
    return s;
  });
  stageLayer().appendChild(layer);
  const orbit = { a: 0 };
  const place = () => stars.forEach((s, i) => {
    const a = orbit.a + (i * 2 * Math.PI) / 3;
    gsap.set(s, { x: cx + 34 * u * Math.cos(a) - 9 * u, y: cy + 15 * u * Math.sin(a) - 9 * u });
  });
  place();
  const spin = gsap.to(orbit, { a: 2 * Math.PI, duration: 0.9, ease: 'none', repeat: -1, onUpdate: place });
  gsap.fromTo(stars, { scale: 0, opacity: 0 }, { scale: 1, opacity: 1, duration: 0.28, ease: 'back.out(2)', stagger: 0.05 });
  return new Promise((resolve) => {
    gsap.delayedCall(secs, () => {
      gsap.to(stars, {
        scale: 0, opacity: 0, duration: 0.3, ease: 'power2.in',
        onComplete() {
          spin.kill();
          layer.remove();
          resolve();
        },
      });
    });
  });
}

async function sayHi(mine) {
  const name = await greetingName();
  if (stale(mine)) return;
  holdBubble(GREET_SECONDS);
  showBubble(name ? 'Hi ' + name : 'Hi there', '', 'hint');
  popBubble();
  // The greeting's chin lift.
  const rest = st.y;
  const chin = Math.round(4 * st.unit);
  gsap.timeline({ onUpdate: trackY })
    .to(el.pet, { y: rest - chin, duration: 0.2, ease: 'power2.out' })
    .to(el.pet, { y: rest, duration: 0.26, ease: 'power2.inOut' });
}

async function introEmerge(mine) {
  const u = st.unit;
  const centreX = Math.round(clampX((winW() - st.boxW) / 2));
  const ground = Math.round(floorY());
  const faceY = Math.round(ground + 68 * u);
  const hiddenY = Math.round(ground + 118 * u);
  resetPose('sit');
  setXY(centreX, hiddenY);
  syncHitbox();
  await wait(0.4, mine);
  if (stale(mine)) return;
  await glideY(faceY, 0.5, 'power2.out', mine);
  if (stale(mine)) return;
  await wait(0.22, mine);
  if (stale(mine)) return;

  const eyes = { x: -0.6 };
  const swing = gsap.fromTo(eyes, { x: -0.6 }, {
    x: 0.6, duration: 0.5, ease: 'sine.inOut', yoyo: true, repeat: -1,
    onUpdate: () => Cat.look(eyes.x, 0.12),
  });
  try {
    const stars = dizzyStars(1.5);
    await playBounded(gsap.timeline()
      .to(el.pet, { rotation: -6, duration: 0.1, ease: 'power2.out' })
      .to(el.pet, { rotation: 6, duration: 0.12, ease: 'power1.inOut' })
      .to(el.pet, { rotation: -5, duration: 0.12, ease: 'power1.inOut' })
      .to(el.pet, { rotation: 5, duration: 0.12, ease: 'power1.inOut' })
      .to(el.pet, { rotation: 0, duration: 0.12, ease: 'power2.out' }), mine);
    await settle(stars, mine);
  } finally {
    swing.kill();
    Cat.look(0, 0);
  }
  if (stale(mine)) return;

  Cat.look(0, -0.5);
  const apex = ground - Math.round(HOP_UNITS * u * 0.55);
  const landed = await playBounded(gsap.timeline()
    .to(el.pet, { scaleY: 0.82, scaleX: 1.14, duration: 0.12, ease: 'power2.out' })
    .to(el.pet, { scaleY: 1.16, scaleX: 0.88, duration: 0.14, ease: 'power2.out' })
    .to(el.pet, { y: apex, duration: 0.28, ease: 'power2.out', onUpdate: trackY }, '<')
    .to(el.pet, { scaleY: 1, scaleX: 1, duration: 0.16, ease: 'sine.inOut' }, '>-0.18')
    .to(el.pet, { y: ground, duration: 0.2, ease: 'power2.in', onUpdate: trackY })
    .call(() => { if (!stale(mine)) dustBurst(st.x + st.boxW / 2, 0.55); })
    .to(el.pet, { scaleY: 0.9, scaleX: 1.08, duration: 0.07, ease: 'power2.out' })
    .to(el.pet, { scaleY: 1, scaleX: 1, duration: 0.34, ease: 'power2.out' }), mine);
  if (landed) st.y = ground;
  else trackY();
  if (stale(mine)) return;

  Cat.look(0, -1.1);
  await sayHi(mine);
  if (stale(mine)) return;
  await wait(2, mine);
  if (stale(mine)) return;
  hideBubble();
  Cat.look(0, 0);
  await wait(0.4, mine);
  if (stale(mine)) return;
  Cat.setState('sit', true);
  await glideY(hiddenY, 0.45, 'power2.in', mine);
  if (stale(mine)) return;
  await wait(0.3, mine);
}

async function introCatch(mine) {
  const u = st.unit;
  const catX = Math.round(clampX(winW() * 0.34 - st.boxW / 2));
  resetPose('sit');
  setXY(catX, floorY());
  syncHitbox();
  const chip = makeChip();
  const restX = Math.round(winW() * 0.6);
  const chipY = Math.round(floorY() + 44 * u);
  gsap.set(chip, { x: winW() + 90, y: chipY });
  try {
    await wait(0.4, mine);
    if (stale(mine)) return;
    await tween(chip, { x: restX, duration: 1.15, ease: 'power2.out' }, mine);
    if (stale(mine)) return;
    Cat.look(1.3, 0.15);
    await wait(0.5, mine);
    if (stale(mine)) return;
    await tween(el.pet, { scaleY: 0.9, scaleX: 1.08, duration: 0.16, ease: 'power2.out' }, mine);
    if (stale(mine)) return;
    const back = st.x - 10 * u;
    if (await tween(el.pet, { x: back, duration: 0.12, ease: 'sine.inOut', onUpdate: trackX }, mine)) st.x = back;
    else trackX();
    if (stale(mine)) return;
    gsap.set(el.pet, { scaleX: 1, scaleY: 1 });
    await pounce(mine, Math.round(restX - 78 * u));
    if (stale(mine)) return;
    let swipe = null;
    try {
      swipe = Cat.swipe(() => poofChip(chip, restX));
    } catch (_) {
      poofChip(chip, restX);
    }
    // A swat that a newer pose kills never completes: bounded by its own length.
    if (swipe && typeof swipe.then === 'function') await settle(swipe, mine, 1.06 / st.baseSpeed + 0.5);
    else await wait(0.6, mine);
    if (stale(mine)) return;
    Cat.setState('greet', true);
    Cat.look(0, -0.4);
    await wait(1.7, mine);
    if (stale(mine)) return;
    Cat.setState('sit', true);
    Cat.look(0, 0);
    removeChip(chip);
    await wait(0.4, mine);
  } finally {
    removeChip(chip);
  }
}

async function introChain(mode) {
  for (;;) {
    const mine = take('entrance', launchOver);
    if (mode === 'drop') await introEmerge(mine);
    else await introCatch(mine);
    if (stale(mine)) {
      // Cut short mid-step (a shake, a squash): upright for whatever took it, unless a fall
      // already dresses the cat its own way.
      if (!falling()) gsap.set(el.pet, { rotation: 0, scaleX: 1, scaleY: 1 });
      return;
    }
  }
}

/** Plays the entrance `mode` over and over until the user's hand cuts it short. */
export function introLoop(mode) {
  st.intro = mode;
  spawn(introChain, mode);
}
