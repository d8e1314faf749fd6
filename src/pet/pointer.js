// The pointer on the cat: a press takes the cat from whatever has it, a drag carries it, a
// release drops it, pats it or snoozes an intervention; a double click opens the note.
import { st, clampX, clampY, setXY, stopMoves, dpr } from './stage.js';
import { finite, i32Args } from './util.js';
import {
  take, release, interrupt, stale, dragging, alerting, clickAwaited, awaitClick, noteOpened,
} from './epoch.js';
import { wait } from './motion.js';
import { applyPower } from './power.js';
import { hideBubble } from './bubble.js';
import { fallToFloor, settleOnFloor } from './gravity.js';
import { sessionRunning, placardShown, patPlacard } from './placard.js';
import { idleLoop } from './idle.js';
import { cancelToSnooze } from './intervention.js';
import { invoke, listen, log } from '../lib/host.js';

const drag = {
  // Between a press and its release, whether or not the press still owns the cat.
  down: false,
  mine: 0,
  moved: 0,
  // The press came while a card or the glass waited for its click.
  ack: false,
  dx: 0,
  dy: 0,
  duringAlert: false,
};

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
    st.touches += 1;
    drag.ack = clickAwaited();
    drag.duringAlert = alerting();
    drag.down = true;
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
    const s = dpr();
    setXY(clampX(at.x / s - drag.dx), clampY(at.y / s - drag.dy));
  });

  listen('hit-up', () => {
    if (!drag.down) return;
    drag.down = false;
    const held = dragging();
    release(drag.mine);
    applyPower();
    if (!held) {
      // Something took the cat from the hand: only an intervention that did is answered, by
      // the snooze.
      return alerting() ? cancelToSnooze() : undefined;
    }
    if (drag.moved >= 3) return dropCat();
    // The click acknowledges a held card or glass first; during an intervention it snoozes
    // the watch as well.
    const acked = drag.ack || clickAwaited();
    drag.ack = false;
    awaitClick(false);
    if (drag.duringAlert) return cancelToSnooze();
    // The card goes, and the cat, which the press took from whatever it did, goes back to
    // its idle life.
    if (acked) return backToLife();
    if (sessionRunning() && placardShown()) {
      patPlacard();
      return undefined;
    }
    return patCat();
  });

  listen('hit-dbl', () => {
    noteOpened(true);
    const s = dpr();
    const args = i32Args({ x: (st.x + st.boxW / 2) * s, y: (st.y + 15 * st.unit) * s });
    if (args) invoke('open_note', args).catch(() => {});
  });

  listen('note-closed', () => {
    noteOpened(false);
  });
}
