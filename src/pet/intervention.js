// The intervention: the cat walks over to a watched window, scolds, counts down, climbs to the
// close point and strikes; a click during it snoozes the watch instead.
import { st, floorY, clampX, setXY, stopMoves, dpr } from './stage.js';
import { finite, pick, wholeSecondsOr0, pause } from './util.js';
import {
  take, release, interrupt, stale, setAloft, falling, alerting, dragging, mayStare,
} from './epoch.js';
import { wait, settle, walkTo, perchSpot, perchAt, pawBelow, glideY } from './motion.js';
import { showBubble, updateBubble, hideBubble, holdBubble } from './bubble.js';
import { applyPower, powerBoost, petHidden } from './power.js';
import { holdHitbox, hitboxHeldBy } from './hitbox.js';
import { fallToFloor, settleOnFloor } from './gravity.js';
import { hidePlacard } from './placard.js';
import { idleLoop } from './idle.js';
import { invoke, listen, log, errorText, spawn } from '../lib/host.js';

const SCOLDS = [
  'Shorts. Again.',
  "That's enough of that.",
  'Closing this one.',
  "You said you'd stop.",
  'Nope.',
];

const bust = {
  timer: null,
  end: null,
  // The newest bust that came while the user held the cat: it waits for the release.
  waiting: null,
  // The epoch of the intervention that still holds the cat's flags, bubble and hit-box, or 0
  // once something has handed them back.
  open: 0,
  // The epoch of the intervention whose act has gone out.
  struck: 0,
};

// Screen coordinates from the host: a window left of or above the primary monitor has
// negative ones, which are numbers like any other.
const coordOrNull = (v) => (finite(v) ? v : null);

function stopCountdown() {
  if (bust.timer !== null) clearInterval(bust.timer);
  bust.timer = null;
  if (bust.end) {
    const end = bust.end;
    bust.end = null;
    end(false);
  }
}

/** Counts the chip down once a second; true when it ran out, false when it was stopped. */
function countDown(seconds) {
  stopCountdown();
  let left = seconds;
  return new Promise((resolve) => {
    bust.end = resolve;
    bust.timer = setInterval(() => {
      left -= 1;
      if (left <= 0) {
        clearInterval(bust.timer);
        bust.timer = null;
        bust.end = null;
        resolve(true);
      } else {
        updateBubble(left + 's');
      }
    }, 1000);
  });
}

/**
 * What an intervention leaves when the cat is taken from it (`held`: what it held then): the
 * countdown stops, the bubble goes, a perched cat is snapped to the floor unless the user holds
 * it, and the hit-box is handed back.
 */
function leaveCat(held) {
  stopCountdown();
  bust.open = 0;
  hideBubble();
  if (held.aloft && !dragging()) {
    // Snapped, not dropped: whatever took the cat already owns it.
    stopMoves();
    setXY(clampX(st.x), floorY());
  }
  holdHitbox(false);
}

/** The way out of a stale intervention chain: a hit-box it parked since is released. */
function unwind(mine) {
  if (hitboxHeldBy(mine)) holdHitbox(false);
}

function finish(mine) {
  if (stale(mine)) {
    unwind(mine);
    return;
  }
  release(mine);
  bust.open = 0;
  hideBubble();
  Cat.setSpeed(st.baseSpeed);
  idleLoop();
}

/** The close point in page pixels; null when there is none. */
function closePointOf(cp, s) {
  if (!cp || typeof cp !== 'object') return null;
  const px = coordOrNull(cp.x);
  const py = coordOrNull(cp.y);
  return px === null || py === null ? null : { x: px / s, y: py / s };
}

/**
 * True while the intervention of `mine` still has the cat; once something newer has taken it,
 * what the intervention parked since is handed back and its chain is to stop.
 */
function still(mine) {
  if (!stale(mine)) return true;
  unwind(mine);
  return false;
}

/**
 * What the bust asks for, in page pixels: nagging or closing, the close point, the box's spot
 * up there (null when none, or beyond the cat's reach), and where the cat walks first (null
 * for nowhere).
 */
function planOf(p) {
  const s = dpr();
  const nagging = p.mode !== 'close';
  // Closing with a close point, the cat goes below it before it counts down, so that the
  // count ends where the climb starts (it would walk there anyway); one beyond its reach is
  // scolded from the overlay's edge nearest to it (the walk stops at the floor's margin), and
  // without wander only a climb walks. Otherwise the cat goes to the window; one whose place
  // the desktop does not tell (one the display server keeps to itself) is scolded from where
  // the cat stands.
  const cp = closePointOf(p.closePoint, s);
  const spot = cp ? perchSpot(cp.x, cp.y) : null;
  const centre = coordOrNull(p.windowCenterX);
  const goal = !nagging && cp ? pawBelow(cp.x) : centre === null ? null : centre / s;
  const walks = goal !== null && (st.wander || (!nagging && spot !== null));
  return { nagging, spot, goal: walks ? goal : null };
}

/**
 * The cat sets off from the floor line: one that a focus session parked below it with its
 * placard rises, and one left up high falls first (a drop under way lands by itself).
 */
async function surface(mine, dropping) {
  if (st.y > floorY() + 2) {
    hidePlacard();
    await glideY(floorY(), 0.3, 'power2.out', mine);
  } else if (st.y < floorY() - 2 && !dropping) {
    await fallToFloor(mine);
  }
  return still(mine);
}

/** The angry walk to where the scolding happens, and the cat planted there. */
async function approach(mine, plan) {
  Cat.setState('angry');
  if (plan.goal !== null) {
    await walkTo(plan.goal, mine);
    if (!still(mine)) return false;
  }
  Cat.setState('confront');
  await wait(0.22, mine);
  return still(mine);
}

/** Nag mode: the site is asked about for a moment, and the cat goes back to its life. */
async function nag(mine, p) {
  const label = p.label === null || p.label === undefined ? '' : String(p.label);
  showBubble(label + '?', 'seen', 'hint');
  await wait(2.6, mine);
  finish(mine);
}

/** The scolding and the countdown; true when it ran out with the cat still the intervention's. */
async function scold(mine, p) {
  const countdown = wholeSecondsOr0(p.countdown);
  showBubble(pick(SCOLDS), countdown + 's');
  const ranOut = await countDown(countdown);
  if (!ranOut) {
    unwind(mine);
    return false;
  }
  return still(mine);
}

/**
 * The climb to the close point: null when something newer took the cat, else whether the cat
 * stands up there. The hit-box is parked first: a live one would be dragged up the screen
 * over everything the cat passes, and during the strike it would lie over the button.
 */
async function climb(mine, spot) {
  if (!spot) return false;
  holdHitbox(true, mine);
  const climbed = await perchAt(spot, mine);
  return still(mine) ? climbed : null;
}

/**
 * The strike: `act` goes out on the paw's contact frame. Answers the outcome ({acted,
 * reason}), or null when something newer took the cat.
 */
async function strike(mine, target) {
  // The reply is caught at once, since the strike goes on for a while before anyone awaits it.
  let reply = null;
  let swipe = null;
  const sendAct = () => {
    bust.struck = mine;
    return invoke('act', { target }).then((value) => ({ value }), (error) => ({ error }));
  };
  try {
    swipe = Cat.swipe(() => {
      if (stale(mine) || reply) return;
      updateBubble('', 'done');
      reply = sendAct();
    });
  } catch (e) {
    log('swipe failed: ' + errorText(e));
  }
  // A strike that a newer behaviour kills never completes: wait for it, the epoch, or a
  // little past its own length, whichever comes first.
  await settle(swipe, mine, 1.06 / st.baseSpeed + 0.5);
  if (!still(mine)) return null;

  if (!reply) reply = sendAct();
  const settled = await settle(reply, mine, 0);
  if (!still(mine)) return null;
  const answer = settled ? settled.value : null;
  if (answer && 'error' in answer) {
    log('act failed: ' + errorText(answer.error));
  } else if (answer && answer.value && typeof answer.value === 'object') {
    return {
      acted: answer.value.acted === true,
      reason: typeof answer.value.reason === 'string' ? answer.value.reason : '',
    };
  }
  return { acted: false, reason: '' };
}

/** Down from the close point, and back inside the floor's margins; false when taken. */
async function comeDown(mine) {
  setAloft(mine, false);
  await fallToFloor(mine);
  holdHitbox(false);
  if (!still(mine)) return false;
  await wait(0.3, mine);
  if (!still(mine)) return false;
  // A close button by the screen's edge leaves the cat past the margin: it walks back.
  if (clampX(st.x) !== st.x) {
    await walkTo(st.x, mine);
    if (!still(mine)) return false;
    if (clampX(st.x) !== st.x) setXY(clampX(st.x), st.y);
  }
  return true;
}

async function onBust(payload) {
  // A bust during an intervention is dropped while that one may still strike. Once its act has
  // gone out, the host has ended that intervention whatever it answers, and a new bust means
  // the page was met again: it takes the cat from the way down.
  const struck = bust.open !== 0 && bust.struck === bust.open;
  if (alerting() && !struck) return;
  const p = payload && typeof payload === 'object' ? payload : {};
  // The user's hand wins: the cat is not taken from it, and the bust goes ahead once the
  // cat is let go (unless an intervention has started by then).
  if (st.handDown && !petHidden()) {
    bust.waiting = p;
    return;
  }
  if (petHidden()) {
    await bustHeadless(p);
    return;
  }
  await intervene(p);
}

/** The intervention on a cat the user sees, phase by phase. */
async function intervene(p) {
  const dropping = falling();
  const mine = take('intervention', leaveCat);
  bust.open = mine;
  Cat.setSpeed(st.baseSpeed);
  applyPower();
  const plan = planOf(p);

  if (!(await surface(mine, dropping))) return;
  if (!(await approach(mine, plan))) return;
  if (plan.nagging) {
    await nag(mine, p);
    return;
  }
  if (!(await scold(mine, p))) return;
  const climbed = await climb(mine, plan.spot);
  if (climbed === null) return;
  const result = await strike(mine, p.target);
  if (!result) return;

  if (result.acted) updateBubble('closed', 'done');
  else updateBubble(result.reason || 'let it go', 'hint');
  if (climbed) {
    if (!(await comeDown(mine))) return;
  } else if (plan.spot) {
    holdHitbox(false);
  }

  Cat.setState(result.acted ? 'pat' : 'sit');
  await wait(2.4, mine);
  finish(mine);
}

/** The intervention without the show, for a cat the user has hidden. */
async function bustHeadless(p) {
  const mine = take('intervention', leaveCat);
  bust.open = mine;
  if (p.mode === 'close') {
    await pause(wholeSecondsOr0(p.countdown) * 1000);
    if (!stale(mine)) {
      bust.struck = mine;
      try {
        const r = await invoke('act', { target: p.target });
        log('hidden close: ' + (r && typeof r.reason === 'string' ? r.reason : ''));
      } catch (e) {
        log('hidden act failed: ' + errorText(e));
      }
    }
  }
  if (stale(mine)) return unwind(mine);
  release(mine);
  bust.open = 0;
  idleLoop();
}

/** The cat has been let go: a bust that came while it was held goes ahead now. */
export function bustAfterRelease() {
  const p = bust.waiting;
  bust.waiting = null;
  if (p) spawn(bustAfterDrop, p);
}

// A drop lands before the cat sets off; a fall takes a little over a second at most.
async function bustAfterDrop(p) {
  for (let i = 0; i < 20 && falling(); i++) await pause(80);
  await onBust(p);
}

/** The snooze path of a click on a cat that was carrying out an intervention. */
export async function cancelToSnooze() {
  powerBoost(2);
  stopCountdown();
  bust.open = 0;
  // The click has chosen the snooze: a bust that came while the button was down is answered
  // by it, not scolded once more after "snoozed".
  bust.waiting = null;
  const mine = interrupt();
  let minutes = 5;
  st.quietSnooze = true;
  try {
    const r = await invoke('snooze', {});
    if (finite(r) && r >= 0) minutes = Math.round(r);
  } catch (_) {
    // The confirmation then says 5 minutes.
  }
  // The host's "snoozed" can arrive after the reply; the cat already speaks for itself.
  setTimeout(() => { st.quietSnooze = false; }, 1500);
  if (stale(mine)) return;
  // A click can come while the cat is up at the close point, or lift it a little: it answers
  // standing on the floor line.
  await settleOnFloor(mine);
  if (stale(mine)) return;
  Cat.setSpeed(st.baseSpeed);
  Cat.setState('pat');
  holdBubble(2.2);
  showBubble('Fine. ' + minutes + ' minutes.', 'snoozed', 'hint');
  setTimeout(() => {
    if (stale(mine)) return;
    hideBubble();
    idleLoop();
  }, 2000);
}

export function listenIntervention() {
  listen('status', (p) => {
    // The warning stare: the cat stops what it does. It waits for a fall or the greeting.
    // Nor does it take the cat from under a card that waits for its click.
    if (!mayStare()) return;
    if (!p || typeof p !== 'object' || p.watching !== true) return;
    if (!finite(p.remaining) || p.remaining > 5) return;
    if (Cat.getState() === 'sit') return;
    const mine = interrupt();
    Cat.setState('sit');
    return wait(6, mine).then(() => { if (!stale(mine)) idleLoop(); });
  });

  listen('bust', onBust);
}
