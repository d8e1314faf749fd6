// The update notice: while a newer version is known the cat mentions it in its bubble for
// seven seconds, about every three minutes, whenever it is free.
import { st } from './stage.js';
import { capText, pause } from './util.js';
import { interrupt, stale, freeForNudge } from './epoch.js';
import { wait } from './motion.js';
import { showBubble, hideBubble } from './bubble.js';
import { sessionRunning } from './placard.js';
import { waitFree } from './announce.js';
import { idleLoop } from './idle.js';
import { invoke, listen } from '../lib/host.js';

const EVERY = 180;
const SAY_SECONDS = 7;
// A version is a short dotted text; anything longer is cut like any bubble text.
const VERSION_MAX = 40;

const newer = (r) => r && typeof r === 'object' && r.newer === true &&
  typeof r.version === 'string' && r.version.trim() !== '';

export async function announceUpdate() {
  let heard;
  const first = new Promise((resolve) => { heard = resolve; });
  listen('latest-version', (p) => heard(p));
  let answer = null;
  try {
    answer = await invoke('latest_version', {});
  } catch (_) {
    // The event says it when the check answers.
  }
  if (!newer(answer)) answer = await first;
  if (!newer(answer)) return;
  const version = capText(answer.version.trim(), VERSION_MAX);
  for (;;) {
    // A launch entrance is being recorded: no notice ever cuts into it.
    if (st.intro) return;
    if (await waitFree(() => freeForNudge() && !sessionRunning(), 120)) {
      const mine = interrupt();
      showBubble('v' + version + ' is out', 'update', 'hint');
      await wait(SAY_SECONDS, mine);
      if (!stale(mine)) {
        hideBubble();
        idleLoop();
      }
    }
    await pause(Math.max(30, EVERY - SAY_SECONDS) * 1000);
  }
}
