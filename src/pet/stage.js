// The stage: the page's elements, the shared state of the cat, and where the box stands.
//
// Every module reads and writes the one state object `st`; who has the cat is not here but in
// epoch.js, which alone sets it.
import { finite, positiveOr1 } from './util.js';

export const $ = (id) => document.getElementById(id);
const root = document.documentElement;

export const el = {
  pet: $('pet'),
  bubble: $('bubble'),
  bubbleText: $('bubbleText'),
  bubbleCount: $('bubbleCount'),
  groundShadow: $('groundShadow'),
  streaks: $('streaks'),
  placard: $('placard'),
  rigShadow: null,
};

/** The shared state of the overlay. */
export const st = {
  // Geometry: the design unit (the cat's scale), the box's size and its position.
  unit: 1,
  boxW: 200,
  boxH: 150,
  x: 0,
  y: 0,

  // The user's cat settings.
  baseSpeed: 1,
  wander: true,
  sleepy: true,
  follow: false,
  typeAlong: false,

  // The launch sequence is over: the idle life has had the cat once. Who has the cat now is
  // the owner's (epoch.js).
  greeted: false,
  // Presses on the cat that became a carry: a held card tells the user's hand from a newer
  // behaviour by it.
  touches: 0,
  // The user's button is down on the cat, from the press to its release, whoever has the cat.
  handDown: false,

  // The launch entrance asked for at start ('' for the ordinary greeting).
  intro: '',

  // The user's quiet times.
  snoozing: false,
  quietSnooze: false,
  bedtime: false,
  bedtimeDue: false,

  // The behaviour epoch (see epoch.js).
  epoch: 0,
};

export const EDGE = 24;
export const TOP_MARGIN = 16;
export const PEEK_HIDDEN = 118;
export const PEEK_EYES = 68;

// The work area the page stands for, in page pixels: the view is only ever a part of it (see
// view.js), so the view's own size is not the page's.
export const area = { w: window.innerWidth, h: window.innerHeight };
export const winW = () => area.w;
export const winH = () => area.h;
export const maxX = () => Math.max(EDGE, winW() - st.boxW - EDGE);
export const floorY = () => winH() - 137 * st.unit;
export const minY = () => TOP_MARGIN;
export const clampX = (v) => Math.min(maxX(), Math.max(EDGE, v));
export const clampY = (v) => Math.min(floorY(), Math.max(minY(), v));

export function setXY(nx, ny) {
  st.x = nx;
  st.y = ny;
  gsap.set(el.pet, { x: nx, y: ny });
}
export const setX = (nx) => setXY(nx, st.y);
export const setY = (ny) => setXY(st.x, ny);
export const drawnX = () => Number(gsap.getProperty(el.pet, 'x')) || 0;
export const drawnY = () => Number(gsap.getProperty(el.pet, 'y')) || 0;
export const trackX = () => { st.x = drawnX(); };
export const trackY = () => { st.y = drawnY(); };

/** Kills the box's position tweens; their owners read the position back at their poll. */
export function stopMoves() {
  gsap.killTweensOf(el.pet, 'x,y');
  st.x = drawnX();
  st.y = drawnY();
}

/** Device pixels per page pixel: the host speaks device pixels. */
export function dpr() {
  const r = window.devicePixelRatio;
  return finite(r) && r > 0 ? r : 1;
}

/** Mounts the rig into the page and starts the look controller. */
export function mountCat() {
  if (window.MorphSVGPlugin) gsap.registerPlugin(window.MorphSVGPlugin);
  CatRig.mount($('petScene'));
  Cat.init({ state: 'sit', roam: false });
  el.rigShadow = $('shadow');
  const announcePaw = document.querySelector('#announce .an-paw path');
  if (announcePaw && window.CatShapes && typeof CatShapes.PAWPRINT === 'string') {
    announcePaw.setAttribute('d', CatShapes.PAWPRINT);
  }
}

/** The design point that the strike's paw lands on. */
export function pawPoint() {
  const pc = typeof Cat.pawContact === 'function' ? Cat.pawContact() : Cat.pawContact;
  if (pc && finite(pc.x) && finite(pc.y)) return { x: pc.x, y: pc.y };
  return { x: 182, y: 126 };
}

/** Page pixels per second of the current gait, so the paws do not skate. */
export function gaitSpeed() {
  const g = Number(Cat.groundSpeed());
  return Math.max(12, finite(g) ? g * st.unit : 0);
}


/** Takes in the cat settings of a configuration; answers whether there were any. */
export function applyCatSettings(cat) {
  if (!cat || typeof cat !== 'object') return false;
  st.unit = positiveOr1(cat.scale);
  st.boxW = 200 * st.unit;
  st.boxH = 150 * st.unit;
  st.baseSpeed = positiveOr1(cat.speed);
  st.wander = cat.wander !== false;
  st.sleepy = cat.sleepy !== false;
  st.follow = cat.follow === true;
  st.typeAlong = cat.typeAlong === true;
  root.style.setProperty('--u', String(st.unit));
  root.setAttribute('data-coat', typeof cat.coat === 'string' && cat.coat ? cat.coat : 'cream');
  Cat.setSpeed(st.baseSpeed);
  return true;
}


