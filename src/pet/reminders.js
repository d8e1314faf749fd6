// The reminder queue: each due reminder, in order of arrival, gets a hop, its card, the cat
// waving underneath, and the wait for the click.
import { st } from './stage.js';
import { pause, doorbell } from './util.js';
import { take, stale, freeForNudge } from './epoch.js';
import {
  hideAnnounce, whenText, hop, cardTurn, bringCard, holdCard, waitFree,
} from './announce.js';
import { listen } from '../lib/host.js';

const queue = [];
const bell = doorbell();
const GAP_MS = 1200;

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
  const when = whenText(reminder.at);
  return holdCard(mine, since, {
    bring: () => bringCard(mine, since, {
      label: when ? 'Reminder \u00b7 ' + when : 'Reminder',
      head: reminder.text,
      tail: 'Click the cat to dismiss',
    }),
    putAway: hideAnnounce,
  });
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
