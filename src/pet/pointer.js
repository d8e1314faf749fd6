// The pointer on the cat: a press takes the cat from whatever has it, a drag carries it, a
// release drops it, pats it or snoozes an intervention; a double click opens the note.
import { st, clampX, clampY, floorY, setXY, stopMoves, dpr } from './stage.js';
import { finite, i32Args } from './util.js';
import {
  take, release, interrupt, stale, dragging, alerting, falling, heightHeld, clickAwaited,
  awaitClick, awaitedCard, noteOpened,
} from './epoch.js';
import { wait } from './motion.js';
import { applyPower } from './power.js';
import { hideBubble } from './bubble.js';
import { fallToFloor, settleOnFloor } from './gravity.js';
import { sessionRunning, placardShown, patPlacard, keepPlacard } from './placard.js';
import { idleLoop } from './idle.js';
import { cancelToSnooze, bustAfterRelease } from './intervention.js';
import { invoke, listen, log, spawn } from '../lib/host.js';

// A click that acknowledges a card waits this long for a second press: the clicks of a double
// click (which opens the note popup) do not take away a card the user has not read. The
// host's double-click time runs from press to press, so the pause from the first release to
// the second press is shorter still.
export const ACK_GRACE_MS = 350;

const drag = {
  // Between a press and its release, whether or not the press still owns the cat.
  down: false,
  mine: 0,
  moved: 0,
  // The press came while a card or the glass waited for its click.
  ack: false,
  // The press is the second of a double click.
  double: false,
  dx: 0,
  dy: 0,
  duringAlert: false,
};
// The acknowledgement of the last click, until the grace for a double click has passed.
let ackLater = null;

function cancelAck() {
  clearTimeout(ackLater);
  ackLater = null;
}

function ackSoon() {
  cancelAck();
  const card = awaitedCard();
  ackLater = setTimeout(() => {
    ackLater = null;
    // Only the card that was up at the click: one put up since waits for a click of its own.
    if (awaitedCard() === card) awaitClick(false);
  }, ACK_GRACE_MS);
}

function pointOf(p) {
  const px = p && typeof p === 'object' ? p.x : undefined;
  const py = p && typeof p === 'object' ? p.y : undefined;
  return finite(px) && finite(py) ? { x: px, y: py } : null;
}

async function patCat() {
  const mine = interrupt();
  // A press can catch the cat off the floor line (rising into view, mid-hop): the pat is given
  // standing on it.
  await settleOnFloor(mine);
  if (stale(mine)) return;
  Cat.setState('pat');
  await wait(3, mine);
  if (!stale(mine)) idleLoop();
}

/** Back to the idle life, standing on the floor line (a click may have lifted it a little). */
async function backToLife() {
  const mine = interrupt();
  await settleOnFloor(mine);
  if (!stale(mine)) idleLoop();
}

async function dropCat() {
  const mine = take('fall');
  await fallToFloor(mine);
  if (stale(mine)) return;
  await wait(0.34, mine);
  if (stale(mine)) return;
  Cat.setState('sit');
  await wait(0.6, mine);
  if (!stale(mine)) idleLoop();
}

/** The release: a drop, a click (an acknowledgement, a snooze, a pat), or nothing. */
function letGo() {
  const held = dragging();
  release(drag.mine);
  applyPower();
  if (!held) {
    // Something took the cat from the hand. Let go up high, it falls first, unless the new
    // owner holds its height; only a click on a cat that an intervention has taken since is
    // answered, by the snooze: after a carry the user was dropping it.
    if (!heightHeld() && !falling() && st.y < floorY() - 2) spawn(fallToFloor, st.epoch);
    return drag.moved < 3 && alerting() ? cancelToSnooze() : undefined;
  }
  if (drag.moved >= 3) return dropCat();
  // The click acknowledges a held card or glass first (once no second press follows it);
  // during an intervention it snoozes the watch as well.
  const acked = drag.ack || clickAwaited();
  drag.ack = false;
  if (acked && !drag.double) ackSoon();
  if (drag.duringAlert) return cancelToSnooze();
  // The card goes, and the cat, which the press took from whatever it did, goes back to
  // its idle life.
  if (acked) return backToLife();
  if (sessionRunning() && placardShown()) {
    patPlacard();
    return keepPlacard(drag.mine) ? undefined : backToLife();
  }
  return patCat();
}

export function listenPointer() {
  listen('hit-down', (p) => {
    const at = pointOf(p);
    if (!at) return;
    const s = dpr();
    const cx = at.x / s;
    const cy = at.y / s;
    log('hit-down phys=' + at.x + ',' + at.y + ' logical=' + Math.round(cx) + ',' + Math.round(cy) +
      ' cat=' + Math.round(st.x) + ',' + Math.round(st.y));
    // The user owns the position from here: whatever was moving the box lets go now.
    stopMoves();
    // A second press within the grace: the click before it has not acknowledged anything yet,
    // and this one decides (the second press of a double click acknowledges nothing).
    cancelAck();
    drag.ack = clickAwaited();
    drag.double = false;
    drag.duringAlert = alerting();
    drag.down = true;
    st.handDown = true;
    drag.moved = 0;
    drag.dx = cx - st.x;
    drag.dy = cy - st.y;
    // Picking the cat up ends whatever held it (an intervention in flight hands back its
    // hit-box) and whatever it said; a held cat is never snapped to the floor.
    drag.mine = take('drag');
    hideBubble();
    Cat.setState('bored');
    applyPower();
  });

  listen('hit-move', (p) => {
    if (!dragging()) return;
    const at = pointOf(p);
    if (!at) return;
    drag.moved += 1;
    // The press has become a carry: a card held for its click goes with the cat.
    if (drag.moved === 3) st.touches += 1;
    const s = dpr();
    setXY(clampX(at.x / s - drag.dx), clampY(at.y / s - drag.dy));
  });

  listen('hit-up', () => {
    if (!drag.down) return undefined;
    drag.down = false;
    st.handDown = false;
    const r = letGo();
    // A bust that came while the cat was held goes ahead now, from where it was let go.
    bustAfterRelease();
    return r;
  });

  // The cat keeps still under the popup from the double click on: the host tells whether the
  // popup showed ("note-open") or not ("note-closed"), as it tells when it closes.
  listen('hit-dbl', () => {
    if (drag.down) drag.double = true;
    noteOpened(true);
    const s = dpr();
    const args = i32Args({ x: (st.x + st.boxW / 2) * s, y: (st.y + 15 * st.unit) * s });
    if (!args) noteOpened(false);
    else invoke('open_note', args).catch(() => noteOpened(false));
  });

  listen('note-open', () => {
    noteOpened(true);
  });
  listen('note-closed', () => {
    noteOpened(false);
  });
}
