// The user's quiet times: a snooze (the cat dozes off duty) and bedtime (a goodnight, then
// sleep until it is over).
import { st } from './stage.js';
import { finite, pick, pause, doorbell } from './util.js';
import {
  interrupt, stale, freeForNudge, alerting, dragging, entering, falling,
} from './epoch.js';
import { wait } from './motion.js';
import { showBubble, hideBubble, holdBubble } from './bubble.js';
import { powerBoost, petHidden } from './power.js';
import { sessionRunning } from './placard.js';
import { idleLoop, wakeStretch } from './idle.js';
import { listen } from '../lib/host.js';
import { greetingName } from './greeting.js';
import { glassOut } from './water.js';

const GOODNIGHTS_NAMED = [
  "It's late, {name}. Sleep?",
  'Screens off, {name}.',
  "Bed, {name}. I'm going.",
];
const GOODNIGHTS = [
  "It's late. Sleep?",
  'Screens off.',
  'The tabs will keep till morning.',
];
// The name the host falls back to when it knows none: no name at all for a goodnight.
const NO_NAME = 'there';

const bedtimeBell = doorbell();

/** Sits and yawns; false once a newer behaviour has taken the cat. */
async function sitAndYawn(mine) {
  powerBoost(3);
  Cat.setState('sit');
  await wait(0.5, mine);
  if (stale(mine)) return false;
  Cat.yawn(0.7);
  await wait(0.9, mine);
  return !stale(mine);
}

async function dozeOff(mine, minutes) {
  if (!(await sitAndYawn(mine))) return;
  holdBubble(3.5);
  showBubble('Off duty for ' + minutes + ' min.', 'snoozed', 'hint');
  await wait(3.5, mine);
  if (stale(mine)) return;
  hideBubble();
  Cat.setState('sleep');
  await wait(1, mine);
}

async function sayGoodnight(mine) {
  if (!(await sitAndYawn(mine))) return;
  let name = await greetingName();
  if (stale(mine)) return;
  if (name === NO_NAME) name = '';
  const text = name ? pick(GOODNIGHTS_NAMED).split('{name}').join(name) : pick(GOODNIGHTS);
  holdBubble(6);
  showBubble(text, '', 'hint');
  await wait(6, mine);
  if (stale(mine)) return;
  hideBubble();
  Cat.setState('sleep');
  await wait(1, mine);
}

/** Says goodnight once each time bedtime begins, as soon as the cat is free for it. */
export async function bedtimeLoop() {
  for (;;) {
    while (!st.bedtimeDue) await bedtimeBell.wait();
    // Bedtime takes the cat from a glass of water, which then goes; a card keeps its click.
    const glassOnly = () => st.greeted && glassOut() && !entering() && !alerting() && !dragging() &&
      !falling();
    const free = () => (freeForNudge() || glassOnly()) && !sessionRunning();
    for (let i = 0; i < 600 && !free(); i++) await pause(500);
    st.bedtimeDue = false;
    if (!free() || !st.bedtime) continue;
    const mine = interrupt();
    await sayGoodnight(mine);
    if (!stale(mine)) idleLoop();
  }
}

export function listenQuietTimes() {
  listen('snoozed', (p) => {
    st.snoozing = true;
    const m = p && typeof p === 'object' && finite(p.minutes) ? p.minutes : 0;
    const minutes = Math.max(1, Math.round(m));
    if (st.quietSnooze || petHidden() || dragging() || !st.greeted) return;
    // Taking the cat calls a running intervention off.
    const mine = interrupt();
    return dozeOff(mine, minutes).then(() => { if (!stale(mine)) idleLoop(); });
  });

  listen('snooze-over', async () => {
    if (!st.snoozing) return;
    st.snoozing = false;
    if (!st.greeted || alerting() || dragging() || petHidden()) return;
    const mine = interrupt();
    if (Cat.getState() === 'sleep') await wakeStretch(mine);
    if (stale(mine)) return;
    holdBubble(2.5);
    showBubble('Back on patrol.', '', 'hint');
    await wait(2.5, mine);
    if (stale(mine)) return;
    hideBubble();
    idleLoop();
  });

  listen('bedtime', async (p) => {
    const on = !!p;
    if (on === st.bedtime) return;
    st.bedtime = on;
    if (on) {
      st.bedtimeDue = true;
      bedtimeBell.ring();
      return;
    }
    if (st.greeted && Cat.getState() === 'sleep' && !alerting() && !dragging()) {
      const mine = interrupt();
      await wakeStretch(mine);
      if (!stale(mine)) idleLoop();
    }
  });
}
