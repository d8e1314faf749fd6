// The reminder queue: each due reminder, in order of arrival, gets a hop, its card, the cat
// waving underneath, and the wait for the click.
import { st, winW } from './stage.js';
import { pause, doorbell } from './util.js';
import { take, stale, walkTo, freeForNudge, awaitClick } from './epoch.js';
import {
  showAnnounce, hideAnnounce, whenText, hop, cardTurn, awaitAck, waitFree,
} from './announce.js';
import { idleLoop } from './idle.js';
import { listen } from '../lib/host.js';

const queue = [];
const bell = doorbell();
const GAP_MS = 1200;

/** Walks under the card at the middle of the overlay and waves; false when cut short. */
export async function walkUnderCard(mine) {
  Cat.setSpeed(st.baseSpeed * 2.5);
  await walkTo((winW() - st.boxW) / 2, mine);
  Cat.setSpeed(st.baseSpeed);
  if (stale(mine)) return false;
  Cat.setState('greet');
  return true;
}

/** One delivery; true when the cat is handed back to its idle life. */
async function deliver(reminder) {
  const since = st.touches;
  const mine = take('delivery');
  await hop(mine);
  if (stale(mine)) {
    // Taken by something other than the user before the card showed: it comes back first.
    if (st.touches === since) queue.unshift(reminder);
    return false;
  }
  awaitClick(true);
  const when = whenText(reminder.at);
  await showAnnounce({
    label: when ? 'Reminder \u00b7 ' + when : 'Reminder',
    head: reminder.text,
    tail: 'Click the cat to dismiss',
  }, () => st.touches !== since);
  if (!stale(mine)) await walkUnderCard(mine);
  // From here the card is held: only its click, its time limit or the user's hand ends it.
  if (st.touches === since) await awaitAck(since);
  awaitClick(false);
  hideAnnounce();
  if (stale(mine)) return false;
  idleLoop();
  return true;
}

async function reminderLoop() {
  for (;;) {
    while (queue.length === 0) await bell.wait();
    const handedBack = await cardTurn(async () => {
      // The wait for a free cat starts once no other card holds it.
      if (!(await waitFree(freeForNudge))) {
        queue.shift();
        return false;
      }
      return deliver(queue.shift());
    });
    if (handedBack) await pause(GAP_MS);
  }
}

export function startReminders() {
  listen('reminder', (p) => {
    if (!p || typeof p !== 'object' || typeof p.text !== 'string') return;
    const text = p.text.trim();
    if (!text) return;
    queue.push({ text, at: typeof p.at === 'string' ? p.at : '' });
    bell.ring();
  });
  return reminderLoop();
}
