// Shared pieces of the overlay's page tests: opening the page with a greeted cat, reading
// where the cat is, and a recorder of what the page showed and when.

import { rejects } from './harness.mjs';

export const VIEW = { width: 1280, height: 720 };

export const TARGET = {
  hwnd: 4242, pid: 77, proc: 'chrome', title: 'Watch <b>now</b>', url: 'https://shorts.example/w',
};

/** A "bust" payload; close mode, countdown 3, no window centre, no close point. */
export function bust(over = {}) {
  return {
    label: 'shorts.example', target: TARGET, mode: 'close', countdown: 3,
    windowCenterX: null, closePoint: null, ...over,
  };
}

/** Seconds the launch greeting takes before the idle life starts, with a margin. */
export const GREETED_MS = 7500;

/**
 * Opens the overlay with a stand-in host and runs the clock past the greeting.
 * `cat` is merged into the configuration's cat settings (wander off unless given).
 */
export async function openPet(pages, t, { cat = {}, answers = {}, greet = true, ...opts } = {}) {
  const p = await pages.open(t, '/pet.html', {
    viewport: VIEW,
    ...opts,
    answers: {
      get_config: { cat: { scale: 1, speed: 1, wander: false, ...cat } },
      promo_intro: '',
      greeting_name: 'Ada',
      act: { acted: true, reason: 'closed' },
      snooze: 15,
      // The program's own answer; only the Linux host draws a part of the page (stage-view).
      set_view: rejects('Command set_view not found', 'not_found'),
      ...answers,
    },
  });
  if (greet) await p.run(GREETED_MS);
  return p;
}

/** Where the cat is drawn and what it shows. */
export function snap(p) {
  return p.eval(() => {
    const pet = document.getElementById('pet');
    const bubble = document.getElementById('bubble');
    const count = document.getElementById('bubbleCount');
    return {
      x: gsap.getProperty(pet, 'x'),
      y: gsap.getProperty(pet, 'y'),
      rotation: gsap.getProperty(pet, 'rotation'),
      scaleY: gsap.getProperty(pet, 'scaleY'),
      pose: Cat.getState(),
      facing: Cat.getFacing(),
      bubble: bubble.hidden ? null : {
        text: document.getElementById('bubbleText').textContent,
        count: count.hidden ? null : count.textContent,
        kind: bubble.className,
        width: bubble.getBoundingClientRect().width,
      },
      floorY: innerHeight - 137 * Number(getComputedStyle(document.documentElement).getPropertyValue('--u')),
    };
  });
}

/** A click on the cat where it stands, held `hold` ms of the fake clock between press and release. */
export async function clickCat(p, hold = 0) {
  const s = await snap(p);
  await p.emit('hit-down', { x: s.x + 100, y: s.y + 80 });
  if (hold) await p.run(hold);
  await p.emit('hit-up', { x: s.x + 100, y: s.y + 80 });
}

/**
 * Starts recording, in the page: every chip text, every bubble text, every pose change and
 * every strike, each with its page time (ms), and the cat's height every 20 ms.
 */
export function record(p) {
  return p.eval(() => {
    const rec = { chips: [], texts: [], poses: [], swipes: [], heights: [] };
    window.__rec = rec;
    const count = document.getElementById('bubbleCount');
    const text = document.getElementById('bubbleText');
    new MutationObserver(() => rec.chips.push([performance.now(), count.textContent]))
      .observe(count, { childList: true, characterData: true, subtree: true });
    new MutationObserver(() => rec.texts.push([performance.now(), text.textContent]))
      .observe(text, { childList: true, characterData: true, subtree: true });
    const setState = Cat.setState;
    Cat.setState = (name, now) => {
      rec.poses.push([performance.now(), name]);
      return setState(name, now);
    };
    const swipe = Cat.swipe;
    Cat.swipe = (cb) => {
      rec.swipes.push(performance.now());
      return swipe(cb);
    };
    const pet = document.getElementById('pet');
    setInterval(() => rec.heights.push([performance.now(), gsap.getProperty(pet, 'y')]), 20);
  });
}

export function recorded(p) {
  return p.eval(() => window.__rec);
}

/** The kit's frames painted over the next `ms` of the clock. */
export async function framesOver(p, ms) {
  const f0 = await p.eval(() => gsap.ticker.frame);
  await p.run(ms);
  return (await p.eval(() => gsap.ticker.frame)) - f0;
}

/** Every argument of the integer commands the page sent is a whole number. */
export function allIntegerArgs(calls) {
  return calls
    .filter((c) => c.name === 'set_hitbox' || c.name === 'open_note')
    .every((c) => Object.values(c.args).every((v) => Number.isInteger(v)));
}
