// The glass of water: when the drink-water interval has elapsed the cat runs to where the
// pointer is, sets a glass down beside it, noses it towards the user and waits for a click.
import { st, el, $, clampX, winW } from './stage.js';
import { doorbell } from './util.js';
import { take, interrupt, stale, freeForNudge } from './epoch.js';
import { wait, walkTo, playOwned } from './motion.js';
import { powerBoost } from './power.js';
import { sessionRunning } from './placard.js';
import { cardTurn, holdCard, waitFree } from './announce.js';
import { cursorNow, runScuff, RUN_MULT, SCUFF_EVERY, SCUFF_BACK } from './follow.js';
import { listen } from '../lib/host.js';

const GLASS_AT = 167;
const GLASS_AT_L = 33;

const glass = {
  root: $('glass'),
  cup: document.querySelector('#glass .gl-cup'),
  note: document.querySelector('#glass .gl-note'),
  bubbles: Array.from(document.querySelectorAll('#glass .gl-bub')),
  loops: [],
  due: false,
  // A glass is on its way or up: a "water" meanwhile is that glass, not the next one.
  out: false,
  // A glass waits for a free cat or for its turn behind a card: a "water" meanwhile is that
  // glass too.
  waiting: false,
  // Times water was switched off: a glass still waiting for a free cat is not brought then.
  offs: 0,
  // While a glass holds the turn: hands the cat over to an urgent card.
  yieldTurn: null,
  bell: doorbell(),
};

function stopGlassLoops() {
  for (const t of glass.loops) t.kill();
  glass.loops = [];
  if (glass.bubbles.length) gsap.set(glass.bubbles, { opacity: 0 });
}

function setGlassDown(dir) {
  if (!glass.cup) return;
  const u = st.unit;
  glass.root.hidden = false;
  glass.root.classList.toggle('gl-left', dir === -1);
  // The last glass's fade may still be running: it must not hide this one when it ends.
  gsap.killTweensOf(glass.root);
  gsap.killTweensOf(glass.cup);
  gsap.set(glass.root, { opacity: 1 });
  const cupMid = st.x + (dir === -1 ? GLASS_AT_L : GLASS_AT) * u;
  gsap.timeline()
    .fromTo(glass.cup, { y: -16 * u, opacity: 0, scaleY: 1.1, scaleX: 0.92 },
      { y: 0, opacity: 1, duration: 0.22, ease: 'power2.in' })
    .to(glass.cup, { scaleY: 0.88, scaleX: 1.1, duration: 0.08, ease: 'power2.out' })
    .to(glass.cup, { scaleY: 1, scaleX: 1, duration: 0.3, ease: 'elastic.out(1, .45)' })
    .call(() => runScuff(cupMid, -dir), null, 0.22);
  if (glass.note) {
    gsap.killTweensOf(glass.note);
    gsap.fromTo(glass.note, { opacity: 0, y: 9 * u, scale: 0.9 },
      { opacity: 1, y: 0, scale: 1, duration: 0.34, delay: 0.55, ease: 'back.out(2)', transformOrigin: '50% 100%' });
  }
}

function nudgeGlass(dir, mine) {
  powerBoost(1.5);
  if (!glass.cup) return Promise.resolve();
  const u = st.unit;
  gsap.set(el.pet, { transformOrigin: '50% 100%' });
  const tl = gsap.timeline();
  tl.to(el.pet, { scaleY: 0.95, scaleX: 1.04, duration: 0.13, ease: 'power2.out' }, 0);
  tl.to(el.pet, { scaleY: 1, scaleX: 1, duration: 0.3, ease: 'power2.out' }, 0.17);
  tl.to(glass.cup, { x: dir * 9 * u, rotation: dir * 5, duration: 0.16, ease: 'power2.out' }, 0.08);
  tl.to(glass.cup, { rotation: 0, duration: 0.5, ease: 'elastic.out(1, .4)' }, 0.24);
  return playOwned(tl, mine, 80);
}

function startGlassLife() {
  stopGlassLoops();
  if (!glass.cup) return;
  const u = st.unit;
  glass.bubbles.forEach((b, i) => {
    const tl = gsap.timeline({ repeat: -1, repeatDelay: 0.7, delay: i * 0.55 });
    tl.fromTo(b, { y: 0, opacity: 0 }, { opacity: 0.85, duration: 0.24, ease: 'none' }, 0);
    tl.to(b, { y: -22 * u, duration: 1.5, ease: 'none' }, 0);
    tl.to(b, { opacity: 0, duration: 0.34, ease: 'none' }, 1.16);
    glass.loops.push(tl);
  });
}

function hideGlass() {
  powerBoost(1.5);
  stopGlassLoops();
  if (glass.note) gsap.killTweensOf(glass.note);
  Cat.look(0, 0);
  if (glass.root && !glass.root.hidden) {
    gsap.to(glass.root, {
      opacity: 0, duration: 0.3, ease: 'power2.in',
      onComplete() {
        glass.root.hidden = true;
        if (glass.cup) gsap.set(glass.cup, { x: 0, y: 0, rotation: 0, scale: 1 });
      },
    });
  }
}

/** The walk, the glass and the look; true when the glass is up and offered. */
async function bringWater(mine) {
  powerBoost(3);
  const at = await cursorNow();
  if (stale(mine)) return false;
  const aim = at ? at.x : winW() / 2;
  const dir = aim >= st.x + st.boxW / 2 ? 1 : -1;
  const u = st.unit;
  const dest = Math.round(clampX(aim - (dir === 1 ? GLASS_AT : GLASS_AT_L) * u));
  Cat.setSpeed(st.baseSpeed * RUN_MULT);
  const scuffs = setInterval(() => {
    if (!stale(mine) && Cat.getState() === 'walk') {
      runScuff(st.x + st.boxW / 2 - Cat.getFacing() * SCUFF_BACK * u, Cat.getFacing());
    }
  }, SCUFF_EVERY * 1000);
  await walkTo(dest, mine);
  clearInterval(scuffs);
  Cat.setSpeed(st.baseSpeed);
  if (stale(mine)) return false;
  Cat.setFacing(dir);
  Cat.setState('sit');
  await wait(0.22, mine);
  if (stale(mine)) return false;
  setGlassDown(dir);
  await wait(0.62, mine);
  if (stale(mine)) return false;
  await nudgeGlass(dir, mine);
  if (stale(mine)) return false;
  Cat.look(dir * 0.7, -1.5);
  startGlassLife();
  return true;
}

const freeForWater = () => freeForNudge() && !sessionRunning();

/** The glass, once the cat is free and no card holds it. */
async function offerWater() {
  const since = st.touches;
  const mine = take('delivery');
  // The session's end card takes the cat from a glass at once: the glass goes.
  glass.yieldTurn = () => { if (!stale(mine)) interrupt(); };
  glass.out = true;
  try {
    // Unlike a card, the glass is not held against a newer behaviour: it goes with the cat.
    await holdCard(mine, since, { bring: () => bringWater(mine), putAway: hideGlass, givesWay: true });
  } finally {
    glass.yieldTurn = null;
    glass.out = false;
  }
}

/** A glass is on its way or waits for its click (and gives way to anything newer). */
export const glassOut = () => glass.out;

/**
 * Waits for a free cat, at most 120 s in all, without holding the one-card turn meanwhile: a
 * focus session holds the glass back, but not the reminders or the session's end card.
 */
async function deliverWater() {
  let polls = 240;
  const offs = glass.offs;
  const wanted = () => glass.offs === offs;
  for (;;) {
    const start = performance.now();
    const ok = await waitFree(() => freeForWater() || !wanted(), polls);
    // A "water" meanwhile is this glass.
    glass.due = false;
    polls -= Math.round((performance.now() - start) / 500);
    if (!ok || !wanted()) return;
    const ran = await cardTurn(async () => {
      if (!freeForWater() || !wanted()) return false;
      await offerWater();
      return true;
    }, { yields: () => glass.yieldTurn && glass.yieldTurn() });
    if (ran || polls <= 0) return;
  }
}

export async function waterLoop() {
  for (;;) {
    while (!glass.due) await glass.bell.wait();
    glass.waiting = true;
    try {
      await deliverWater();
    } finally {
      glass.waiting = false;
    }
  }
}

export function listenWater() {
  // One glass at a time: the host's next interval while a glass is out is that glass.
  listen('water', () => {
    if (glass.out || glass.waiting) return;
    glass.due = true;
    glass.bell.ring();
  });
  // Water switched off: a glass that waits for a free cat is not brought any more.
  listen('config-changed', (cfg) => {
    const water = cfg && typeof cfg === 'object' ? cfg.water : null;
    if (water && typeof water === 'object' && water.enabled === false) {
      glass.due = false;
      glass.offs += 1;
    }
  });
}
