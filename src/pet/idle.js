// Idle life: what the cat does when no behaviour has it, and where every behaviour hands it
// back to.
import { st, el, EDGE, maxX } from './stage.js';
import { rand, pick } from './util.js';
import { interrupt, stale, mayGlance, noteOpen } from './epoch.js';
import { until, playOwned, wait, walkTo } from './motion.js';
import { powerBoost } from './power.js';
import { cursorIsLive, followSpell } from './follow.js';
import { spawn } from '../lib/host.js';
import { settleOnFloor } from './gravity.js';

const GLANCE_POSES = new Set(['sit', 'bored']);
const RESTS_SLEEPY = ['sit', 'sit', 'bored', 'sleep', 'bored'];
const RESTS_AWAKE = ['sit', 'sit', 'bored'];

/** A stroll to somewhere else on the floor, and a moment's pause there. */
async function wanderStep(mine) {
  await walkTo(rand(EDGE, maxX()), mine);
  if (stale(mine)) return;
  Cat.setState('sit');
  await wait(rand(1, 3), mine);
}

/** Like wait, but also ends early when the pointer is in use. */
function waitIdle(seconds, mine) {
  return until({ seconds, endEarly: () => stale(mine) || cursorIsLive() }).then(() => {});
}

function canGlance(pose) {
  return GLANCE_POSES.has(pose) && !cursorIsLive() && mayGlance();
}

async function glanceAway(mine) {
  const eye = { x: 0, y: 0 };
  const look = () => Cat.look(eye.x, eye.y);
  const tl = gsap.timeline();
  tl.to(eye, { x: rand(-1.3, 1.3), y: rand(-1.4, 0.5), duration: 0.28, ease: 'power2.out', onUpdate: look });
  tl.to(eye, { x: 0, y: 0, duration: 0.36, ease: 'power2.inOut', onUpdate: look }, '+=' + rand(0.9, 2.3));
  await playOwned(tl, mine, 100);
  Cat.look(0, 0);
}

async function restWithGlances(seconds, pose, mine) {
  const end = performance.now() + seconds * 1000;
  for (;;) {
    const left = (end - performance.now()) / 1000;
    if (left <= 0 || stale(mine)) return;
    await waitIdle(Math.min(left, rand(2.8, 6.5)), mine);
    if (stale(mine) || cursorIsLive() || performance.now() >= end) return;
    if (canGlance(pose)) await glanceAway(mine);
  }
}

/** The wake-up stretch with a yawn, told by the box's proportions. */
export async function wakeStretch(mine) {
  powerBoost(2);
  Cat.setState('sit');
  await wait(0.42, mine);
  if (stale(mine)) return;
  gsap.killTweensOf(el.pet, 'scaleX,scaleY,scale');
  gsap.set(el.pet, { transformOrigin: '50% 100%' });
  const tl = gsap.timeline();
  tl.to(el.pet, { scaleY: 0.94, scaleX: 1.05, duration: 0.24, ease: 'power2.out' });
  tl.to(el.pet, { scaleY: 1.11, scaleX: 0.94, duration: 0.52, ease: 'power2.inOut' });
  tl.to(el.pet, { scaleY: 1, scaleX: 1, duration: 0.66, ease: 'power2.inOut' });
  tl.call(() => { if (!stale(mine)) Cat.yawn(0.6); }, null, 0.72);
  await playOwned(tl, mine, 90);
  gsap.set(el.pet, { scaleX: 1, scaleY: 1 });
}

async function idleLoopChain() {
  st.greeted = true;
  const mine = interrupt();
  // The life everything comes back to stands on the floor line, wherever the behaviour that
  // was cut short left the cat.
  await settleOnFloor(mine);
  while (!stale(mine)) {
    if (cursorIsLive() && !noteOpen()) {
      await followSpell(mine);
      if (stale(mine)) return;
    }
    Cat.setSpeed(st.baseSpeed);
    const offDuty = st.bedtime || st.snoozing;
    const pose = pick(offDuty ? ['sleep'] : st.sleepy ? RESTS_SLEEPY : RESTS_AWAKE);
    Cat.setState(pose);
    await restWithGlances(offDuty ? rand(120, 300) : rand(7, 18), pose, mine);
    if (stale(mine)) return;
    if (pose === 'sleep') {
      // A cat never stands straight up out of a nap.
      await wakeStretch(mine);
      if (stale(mine)) return;
    }
    if (cursorIsLive() && !noteOpen()) continue;
    if (st.wander && !st.follow && !st.bedtime && !st.snoozing && !noteOpen()) {
      await wanderStep(mine);
      if (stale(mine)) return;
    }
  }
}

/** The idle life every behaviour hands the cat back to. */
export function idleLoop() {
  spawn(idleLoopChain);
}
