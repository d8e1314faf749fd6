// The part of the page the overlay draws. A transparent view the size of the screen costs a
// renderer without a GPU most of a core, though a resting cat changes a few thousand pixels:
// where the host allows it ("set_view"), its view is only as large as the part of the page that
// can show something now, around the cat (with room for the bubble and the props while they may
// show), or the whole
// work area while something stands away from the cat (the announcement card and its scrim).
// The page keeps its work-area coordinates: #world is moved by the part's origin, and the
// part's tag is painted into the view's top-left pixel so that the host places each frame by
// the part it was drawn for.
import { st, $, area, drawnX, drawnY } from './stage.js';
import { needsRoom as catMayMove } from './epoch.js';
import { invoke, log, errorText, errorCode, Failure } from '../lib/host.js';
// Made by the build from the host's own limit.
import { TAG_LIMIT } from '../lib/view-tag.js';

// Room the cat may move before the part follows it, in page pixels.
const SLACK = 16;
// More room on each side while the cat walks. A part that moves is painted whole (the page
// moves under it), where one that stays has only the cat's own rectangle painted: with 16 px
// a walking cat's part would move every few frames, and those frames would be most of its cost.
const STRIDE = 200;
// A part stays wide this long after the cat last moved sideways.
const WIDE_HOLD_MS = 1500;

const view = {
  on: true,
  tag: 0,
  part: null,  // the part shown: { tag, x, y, w, h }
  asked: null, // the part asked for and not yet shown
  next: false, // another change was wanted meanwhile
  stale: false, // the page's work area is not the window's: nothing is asked until a resize
  world: null,
  marker: null,
  far: [],
  props: [],
  effects: [],
  roomyUntil: 0,
  wideUntil: 0,
  lastX: null, // where the cat was drawn when the part was last worked out
};

/** The origin of the part shown: page coordinates = view coordinates + this. */
export function viewOrigin() {
  return view.part ? { x: view.part.x, y: view.part.y } : { x: 0, y: 0 };
}

function wholeArea() {
  return { x: 0, y: 0, w: area.w, h: area.h };
}

// Whether something the page shows stands away from the cat.
function farShown() {
  return view.far.some((e) => e && !e.hidden);
}

// How far beyond its box the cat can draw. Roomy: the bubble (whose width is in pixels, not
// units) and the placard above, the desk and the glass beside, the dust and the streaks of a
// fall. Snug, while none of these shows: the rig's own overhang and its shadow.
const ROOMY = { upPx: 90, up: 130, down: 50, side: 70, sidePx: 460 };
const SNUG = { upPx: 0, up: 40, down: 30, side: 40, sidePx: 0 };
// A part stays roomy this long after the last thing that needed the room.
const ROOMY_HOLD_MS = 1500;

function needsRoom() {
  if (catMayMove()) return true;
  if (view.props.some((e) => e && !e.hidden)) return true;
  return view.effects.some((e) => e && gsap.isTweening(e));
}

function reach() {
  const now = performance.now();
  if (needsRoom()) view.roomyUntil = now + ROOMY_HOLD_MS;
  const m = now < view.roomyUntil ? ROOMY : SNUG;
  const u = st.unit;
  return {
    side: Math.max((m.sidePx - st.boxW) / 2, m.side * u),
    up: m.upPx + m.up * u,
    down: m.down * u,
  };
}

function wantedPart() {
  if (farShown()) return wholeArea();
  const m = reach();
  const x0 = drawnX(), y0 = drawnY();
  // What the part must hold: the cat's reach, as far as it lies on the work area (the part is
  // kept on it, so a reach past its edge would never be held and the part would move with
  // every step).
  const r = {
    left: Math.max(0, x0 - m.side), top: Math.max(0, y0 - m.up),
    right: Math.min(area.w, x0 + st.boxW + m.side), bottom: Math.min(area.h, y0 + st.boxH + m.down),
  };
  // From the sizes alone, so that rounding never changes the size as the cat moves.
  const narrow = Math.ceil(st.boxW + 2 * m.side) + 2 * SLACK;
  const h = Math.ceil(st.boxH + m.up + m.down) + 2 * SLACK;
  const cur = view.asked || view.part;
  const now = performance.now();
  // The cat walked out of a part of its own size at the side: it walks, and its part widens
  // until it has stood still for a while.
  const ownSize = cur && cur.h === h && (cur.w === narrow || cur.w === narrow + 2 * STRIDE);
  if (ownSize && (r.left < cur.x || r.right > cur.x + cur.w)) {
    view.wideUntil = now + WIDE_HOLD_MS;
  } else if (now < view.wideUntil && view.lastX !== null && x0 !== view.lastX) {
    view.wideUntil = now + WIDE_HOLD_MS;
  }
  view.lastX = x0;
  const w = narrow + (now < view.wideUntil ? 2 * STRIDE : 0);
  if (w >= area.w || h >= area.h) return wholeArea();
  // The part in force still holds the cat: it stays.
  if (cur && cur.w === w && cur.h === h && r.left >= cur.x && r.top >= cur.y &&
      r.right <= cur.x + cur.w && r.bottom <= cur.y + cur.h) {
    return cur;
  }
  const cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const x = Math.min(area.w - w, Math.max(0, Math.round(cx - w / 2)));
  const y = Math.min(area.h - h, Math.max(0, Math.round(cy - h / 2)));
  return { x, y, w, h };
}

const same = (a, b) => a && b && a.x === b.x && a.y === b.y && a.w === b.w && a.h === b.h;
const fitsView = (p) => window.innerWidth === p.w && window.innerHeight === p.h;

function show(part) {
  view.part = part;
  view.asked = null;
  view.world.style.transform = part.x || part.y ? `translate(${-part.x}px, ${-part.y}px)` : '';
  const t = part.tag;
  view.marker.style.backgroundColor = `rgb(${(t >> 16) & 255}, ${(t >> 8) & 255}, ${t & 255})`;
  view.marker.hidden = false;
  if (view.next) {
    view.next = false;
    followView();
  }
}

// The host cannot place parts (it has no "set_view", or refuses what the page asks): the view
// stays the whole page, as it started.
function giveUp(e) {
  view.on = false;
  forgetPart();
  if (e) log('the overlay draws the whole page: ' + errorText(e));
}

function ask(part) {
  view.tag = view.tag >= TAG_LIMIT ? 1 : view.tag + 1;
  const asked = { ...part, tag: view.tag };
  view.asked = asked;
  // A part of the same size is shown at once: the host knows its tag before the frame drawn
  // for it arrives (or leaves that frame out). A new size waits for the view to take it.
  const now = view.part && view.part.w === asked.w && view.part.h === asked.h;
  if (now) show(asked);
  invoke('set_view', { tag: asked.tag, x: asked.x, y: asked.y, width: asked.w, height: asked.h })
    .then(() => {
      if (view.asked === asked && fitsView(asked)) show(asked);
    })
    .catch((e) => {
      if (view.asked !== asked && view.part !== asked) return;
      // The window is not (yet) the work area the page knows: its next size says what it is.
      if (errorCode(e) === Failure.DoesNotFit) {
        forgetPart();
        view.stale = true;
      } else {
        giveUp(e);
      }
    });
}

// #world is the work area's size, so that what is placed by percentages stands where it would
// on the whole page.
function sizeWorld() {
  view.world.style.width = `${area.w}px`;
  view.world.style.height = `${area.h}px`;
}

const whole = (p) => p && p.x === 0 && p.y === 0 && p.w === area.w && p.h === area.h;

/** Each frame: the part follows what the page can show. */
export function followView() {
  if (!view.on || !view.world || view.stale) return;
  // A card away from the cat is not shown cut by a small part: without a tag the host keeps
  // what the window shows until the whole page is drawn.
  if (farShown() && !whole(view.part)) view.marker.hidden = true;
  if (view.asked) {
    view.next = true;
    return;
  }
  const want = wantedPart();
  if (same(want, view.part)) return;
  ask(want);
}

/** The view changed size: the part asked for is shown, or the host has given the view back. */
/**
 * The view changed size: answers whether the work area did (a view that took the size of a
 * part it asked for leaves the work area as it was).
 */
export function viewResized() {
  const before = { w: area.w, h: area.h };
  const changed = () => area.w !== before.w || area.h !== before.h;
  if (!view.on) {
    area.w = window.innerWidth;
    area.h = window.innerHeight;
    sizeWorld();
    return changed();
  }
  if (view.asked && fitsView(view.asked)) {
    show(view.asked);
    return false;
  }
  if (view.part && fitsView(view.part)) return false;
  // Neither part's size: the window itself changed (a new work area), and the host forgot the
  // parts and made the view the whole window again, which is the work area now.
  area.w = window.innerWidth;
  area.h = window.innerHeight;
  sizeWorld();
  forgetPart();
  view.stale = false;
  followView();
  return changed();
}

function forgetPart() {
  view.part = view.asked = null;
  view.next = false;
  view.world.style.transform = '';
  view.marker.hidden = true;
}

export function startView() {
  view.world = $('world');
  view.marker = $('viewTag');
  view.far = [$('announce'), $('announceScrim')];
  view.props = [$('bubble'), $('placard'), $('desk'), $('glass')];
  view.effects = [$('streaks'), $('groundShadow'), ...($('dust') ? $('dust').children : [])];
  if (!view.world || !view.marker) {
    view.on = false;
    return;
  }
  sizeWorld();
  try {
    followView();
  } catch (e) {
    giveUp(e);
  }
}


/**
 * Marks a prop that stands away from the cat (`on`) or takes the mark off: while one shows,
 * the view is the whole work area.
 */
export function standsAway(prop, on) {
  const i = view.far.indexOf(prop);
  if (on && i < 0) view.far.push(prop);
  else if (!on && i >= 0) view.far.splice(i, 1);
}
