// Who has the cat and the behaviour epoch; the ways to wait on it and to move the cat under it
// are in motion.js.
//
// Behaviours are asynchronous chains that own the cat by the epoch: each starts by taking the
// cat (`take`, or `interrupt` for the idle life and the short behaviours), tests `stale(mine)`
// after every step that takes time, and unwinds without touching the cat once a newer
// behaviour has taken it. Every waiting primitive therefore ends either by its own time or
// within a poll of the epoch moving on.
//
// The owner is one value, written here only: what kind of behaviour holds the cat and what it
// holds of it. Taking the cat ends the previous owner's hold at once, with its clean-up; the
// questions the other modules ask of it (may a nudge start, does the floor hold the cat) are
// answered here and nowhere else.
import { st } from './stage.js';
import { bubbleHeld, bubbleSaidBy, hideBubble } from './bubble.js';

/**
 * The owner. `kind`: 'entrance' (the launch greeting or an entrance, until it hands the
 * position back), 'drag' (the user's hand), 'fall' (a drop after a drag), 'intervention',
 * 'delivery' (a reminder, the session's end, the glass), or '' (the idle life and the short
 * behaviours: free). `aloft`: the owner has put the cat off the floor line on purpose (a climb,
 * a hop, a pounce, the placard) and nothing may snap it back. `falling`: a drop to the floor
 * is under way. `cleanUp`: what the owner leaves behind when the cat is taken from it.
 */
const owner = { kind: 'entrance', mine: 0, aloft: false, falling: false, cleanUp: null };

// What waits on the user beside the owner, since it outlives a change of owner: a card or the
// glass up for its click, a delivery holding the one-card turn, the note popup open.
// `held` counts the cards (and glasses) put up for a click, so that a click answers only the
// one that was up when it came.
const waits = { click: false, held: 0, turn: false, note: false };

export const stale = (mine) => st.epoch !== mine;

/**
 * Takes the cat for a behaviour of `kind`: every older chain is stale from here, and the
 * previous owner's `cleanUp` runs once, with what that owner held ({kind, aloft}), and the
 * bubble goes when it shows that owner's words.
 */
export function take(kind = '', cleanUp = null) {
  const before = { kind: owner.kind, aloft: owner.aloft };
  const leave = owner.cleanUp;
  // What the previous owner was saying goes with it: nobody else would take it down.
  const said = bubbleSaidBy(owner.mine);
  st.epoch += 1;
  Object.assign(owner, { kind, mine: st.epoch, aloft: false, falling: false, cleanUp });
  if (said) hideBubble();
  if (leave) leave(before);
  if (epochMoved) epochMoved();
  return st.epoch;
}

// Told whenever the epoch moves on (the waits, whose own poll stops while the cat is hidden).
let epochMoved = null;
export const onEpochMoved = (fn) => { epochMoved = fn; };

/** Takes the cat for the idle life or a short behaviour. */
export const interrupt = () => take('');

/**
 * The behaviour of `mine` keeps the cat but holds nothing special of it any more; `cleanUp` is
 * what it still leaves when the cat is taken from it.
 */
export function release(mine, cleanUp = null) {
  if (stale(mine)) return;
  Object.assign(owner, { kind: '', aloft: false, falling: false, cleanUp });
}

/**
 * The clean-up of the launch greeting and the entrances: however the launch ends, the cat has
 * been greeted, so that the nudges find it free (a session's placard, say, may take the cat
 * before the idle life ever had it).
 */
export const launchOver = () => { st.greeted = true; };

/** Puts the owner's cat off the floor line on purpose (`on`) or back; a stale call is ignored. */
export function setAloft(mine, on) {
  if (!stale(mine)) owner.aloft = on;
}

export function setFalling(mine, on) {
  if (!stale(mine)) owner.falling = on;
}

export const awaitClick = (on) => {
  if (on && !waits.click) waits.held += 1;
  waits.click = on;
};
export const holdTurn = (on) => { waits.turn = on; };
export const noteOpened = (on) => { waits.note = on; };

// The readers.
export const owned = (kind) => owner.kind === kind;
export const entering = () => owner.kind === 'entrance';
export const dragging = () => owner.kind === 'drag';
export const alerting = () => owner.kind === 'intervention';
export const perched = () => owner.aloft;
export const falling = () => owner.falling;
/** A card or the glass is up and waits for a click on the cat. */
export const clickAwaited = () => waits.click;
/** Which card (or glass) put up for a click is the newest. */
export const awaitedCard = () => waits.held;
/** A delivery holds the one-card turn. */
export const cardBusy = () => waits.turn;
export const noteOpen = () => waits.note;

/** Nothing holds the box's height but the floor. */
export const onTheFloor = () => !dragging() && !falling() && !entering() && !perched();

/** Free for a nudge: greeted, and nothing owns the cat or waits for a click. */
export const freeForNudge = () => st.greeted && !entering() && !alerting() && !dragging() &&
  !falling() && !owned('delivery') && !clickAwaited();

/** Nothing else has the cat or the bubble: the session ticker may take it for the placard. */
export const stageFree = () => !entering() && !alerting() && !dragging() && !falling() && !bubbleHeld();

/** The session ticker may hold the placard: the stage is free and no delivery holds the turn. */
export const sessionIdle = () => stageFree() && !cardBusy();

/** The warning stare may sit the cat: it waits for a fall, the greeting and a held card. */
export const mayStare = () => !alerting() && !dragging() && !falling() && !entering() && !clickAwaited();

/** Typing along may take the cat (the caller adds that no session runs). */
export const mayType = () => freeForNudge() && !perched();

/** The idle life may glance about. */
export const mayGlance = () => !clickAwaited() && !dragging() && !falling() && !perched() && !alerting();

/** A grab, a climb or an entrance holds the cat's height: a fall cut short leaves it be. */
export const heightHeld = () => dragging() || perched() || entering();

/** The cat moves or may move away from its spot: the view keeps room around it. */
export const needsRoom = () => falling() || dragging() || alerting() || entering();
