// Typing along: while the `typeAlong` setting is on the page samples the desktop's input
// times every 180 ms; continuous typing with a still pointer sits the cat at a small keyboard.
import { st, $ } from './stage.js';
import { finite, pause, doorbell } from './util.js';
import { interrupt, stale, mayType } from './epoch.js';
import { powerBoost } from './power.js';
import { sessionRunning } from './placard.js';
import { idleLoop } from './idle.js';
import { invoke } from '../lib/host.js';

const TYPE_POLL = 180;
const TYPE_FRESH = 450;
const TYPE_START = 5;
const TYPE_STOP = 2400;

const desk = {
  root: $('desk'),
  near: document.querySelector('#desk .dk-paw--near'),
  far: document.querySelector('#desk .dk-paw--far'),
};
const typing = {
  timer: null,
  run: 0,
  typedAt: 0,
  loops: [],
  bell: doorbell(),
};

async function sampleInput() {
  let r;
  try {
    r = await invoke('input_state', {});
  } catch (_) {
    return;
  }
  if (!r || typeof r !== 'object' || !finite(r.idleMs) || !finite(r.mouseIdleMs)) return;
  if (r.idleMs < TYPE_FRESH && r.mouseIdleMs > TYPE_FRESH) {
    typing.run += 1;
    typing.typedAt = performance.now();
    if (typing.run === TYPE_START) typing.bell.ring();
  } else {
    typing.run = 0;
  }
}

/** Starts or stops sampling the desktop's input, as the `typeAlong` setting says. */
export function watchTyping(on) {
  if (on === (typing.timer !== null)) return;
  if (on) {
    sampleInput();
    typing.timer = setInterval(sampleInput, TYPE_POLL);
  } else {
    clearInterval(typing.timer);
    typing.timer = null;
    typing.run = 0;
  }
}

const typeIdle = () => mayType() && !sessionRunning();

function stopDeskLoops() {
  for (const t of typing.loops) t.kill();
  typing.loops = [];
  for (const paw of [desk.near, desk.far]) {
    if (!paw) continue;
    gsap.killTweensOf(paw);
    gsap.set(paw, { y: 0, rotation: 0 });
  }
  gsap.killTweensOf($('pet'), 'scaleX,scaleY,scale');
  gsap.set($('pet'), { scaleX: 1, scaleY: 1 });
}

function startTyping() {
  stopDeskLoops();
  const u = st.unit;
  if (desk.near) {
    typing.loops.push(gsap.timeline({ repeat: -1 })
      .to(desk.near, { y: -3.6 * u, duration: 0.085, ease: 'power2.out' })
      .to(desk.near, { y: 0, duration: 0.065, ease: 'power2.in' })
      .to({}, { duration: 0.11 }));
  }
  if (desk.far) {
    typing.loops.push(gsap.timeline({ repeat: -1, delay: 0.13 })
      .to(desk.far, { y: -2.5 * u, duration: 0.1, ease: 'power2.out' })
      .to(desk.far, { y: 0, duration: 0.075, ease: 'power2.in' })
      .to({}, { duration: 0.17 }));
  }
  gsap.set($('pet'), { transformOrigin: '50% 100%' });
  typing.loops.push(gsap.to($('pet'), {
    scaleY: 0.986, scaleX: 1.006, duration: 0.29, ease: 'sine.inOut', yoyo: true, repeat: -1,
  }));
}

function showDesk() {
  powerBoost(2);
  if (!desk.root) return;
  desk.root.hidden = false;
  gsap.killTweensOf(desk.root);
  gsap.fromTo(desk.root, { y: 26 * st.unit, opacity: 0 }, { y: 0, opacity: 1, duration: 0.3, ease: 'power3.out' });
}

function hideDesk(resume) {
  powerBoost(1.5);
  stopDeskLoops();
  Cat.look(0, 0);
  if (desk.root && !desk.root.hidden) {
    gsap.killTweensOf(desk.root);
    gsap.to(desk.root, {
      y: 26 * st.unit, opacity: 0, duration: 0.24, ease: 'power2.in',
      onComplete() { desk.root.hidden = true; },
    });
  }
  if (resume) idleLoop();
}

export async function typeLoop() {
  for (;;) {
    if (!st.typeAlong || typing.run < TYPE_START) {
      await typing.bell.wait();
      continue;
    }
    if (!typeIdle()) {
      await pause(TYPE_POLL);
      continue;
    }
    const mine = interrupt();
    Cat.setState('sit');
    Cat.setFacing(1);
    showDesk();
    Cat.look(0.95, 1.2);
    startTyping();
    while (!stale(mine) && performance.now() - typing.typedAt < TYPE_STOP) await pause(160);
    hideDesk(!stale(mine));
    typing.run = 0;
  }
}
