// The overlay's page script: where the cat is and what it does.
//
// The `Cat` controller (lib/cat.js) decides how the cat looks; these modules decide where it
// stands, which behaviour owns it (epoch.js), and talk to the native side through
// lib/host.js only (commands out, events in). This module starts it all.
import {
  st, floorY, winW, setXY, setX, dpr, mountCat, applyCatSettings, clampX, clampY, PEEK_HIDDEN,
} from './stage.js';
import { interrupt, stale, onTheFloor, perched, dragging, freeForNudge } from './epoch.js';
import { wait, pausePolling, resumePolling } from './motion.js';
import { initBubble, showBubble, hideBubble, fitBubble } from './bubble.js';
import {
  applyPower, powerBoost, stopManualTicking, forgetRate, tickerBarred, watchVisibility, FPS_LIFE,
  petHidden, setPetHidden,
} from './power.js';
import { sendHitbox, forgetHitbox, syncHitbox, syncOnFrame } from './hitbox.js';
import { initEffects } from './gravity.js';
import { sessionRunning, refitPlacard } from './placard.js';
import { watchCursor } from './follow.js';
import { watchTyping } from './typing.js';
import { idleLoop } from './idle.js';
import { greetThenIdle } from './greeting.js';
import { introLoop } from './intro.js';
import { listenSession } from './placard.js';
import { startReminders } from './reminders.js';
import { waterLoop, listenWater } from './water.js';
import { announceUpdate } from './update.js';
import { typeLoop } from './typing.js';
import { listenIntervention } from './intervention.js';
import { bedtimeLoop, listenQuietTimes } from './bedtime.js';
import { listenPointer } from './pointer.js';
import { finite } from './util.js';
import { startView, followView, viewResized } from './view.js';
import { invoke, listen, log, errorText, spawn } from '../lib/host.js';

/**
 * Puts the box back inside the work area after it changed: a free cat on the new floor line, a
 * held, falling or entering one inside the margins, the cat holding the placard at its new spot
 * (a climb aimed at a pixel is left to its behaviour; a hop lands on the floor it finds).
 */
function refit() {
  if (onTheFloor()) setXY(clampX(st.x), floorY());
  else if (dragging()) setXY(clampX(st.x), clampY(st.y));
  else if (!perched()) setX(clampX(st.x));
  refitPlacard();
}

function applyCat(cat) {
  const unit = st.unit;
  if (!applyCatSettings(cat)) return;
  if (st.unit !== unit) refitPlacard();
  watchCursor(st.follow);
  watchTyping(st.typeAlong);
  if (onTheFloor()) setXY(clampX(st.x), floorY());
}

/** A short spoken line, when the cat is free for it. */
async function sayBriefly(text, seconds, boost) {
  const mine = interrupt();
  powerBoost(boost);
  showBubble(text, '', 'hint');
  await wait(seconds, mine);
  if (stale(mine)) return;
  hideBubble();
  idleLoop();
}

function listenStage() {
  listen('config-changed', (cfg) => {
    if (cfg && typeof cfg === 'object') applyCat(cfg.cat);
  });

  listen('preview-state', (name) => {
    // It ends an intervention's hold like any other taking of the cat.
    const mine = interrupt();
    hideBubble();
    if (name === 'swipe') {
      try {
        Cat.swipe();
      } catch (e) {
        log('swipe failed: ' + errorText(e));
      }
    } else if (typeof name === 'string') {
      Cat.setState(name);
    }
    applyPower();
    return wait(6, mine).then(() => { if (!stale(mine)) idleLoop(); });
  });

  listen('pet-visible', (visible) => {
    if (visible === false) {
      setPetHidden(true);
      pausePolling();
      stopManualTicking();
      gsap.ticker.sleep();
      forgetHitbox();
      sendHitbox({ x: 0, y: 0, w: 0, h: 0 });
    } else if (visible === true) {
      setPetHidden(false);
      resumePolling();
      forgetRate();
      forgetHitbox();
      applyPower();
    }
  });

  listen('asked', (text) => {
    if (typeof text !== 'string') return undefined;
    const answer = text.trim();
    if (!answer || !freeForNudge() || sessionRunning()) return undefined;
    return sayBriefly(answer, 4, 4.5);
  });

  listen('note-saved', () => {
    if (!freeForNudge() || sessionRunning()) return undefined;
    return sayBriefly('noted', 2, 2.5);
  });
}

mountCat();
initBubble();
initEffects();
watchVisibility();
// Only a new work area moves the cat: the view takes the size of the part of the page it
// shows far more often than that, and the page's geometry does not change with it.
window.addEventListener('resize', () => {
  if (viewResized()) refit();
});

listenIntervention();
listenQuietTimes();
listenPointer();
listenStage();
listenSession();
listenWater();

spawn(bedtimeLoop);
spawn(startReminders);
spawn(waterLoop);
spawn(typeLoop);

// Parked centred and wholly below the bottom edge; the greeting climbs up from there.
setXY(Math.round((winW() - st.boxW) / 2), Math.round(floorY() + PEEK_HIDDEN * st.unit));
syncHitbox();

Cat.onState(() => applyPower());
Cat.onLife((what, seconds) => powerBoost(finite(seconds) ? seconds : 0.5, FPS_LIFE));
gsap.ticker.add((time) => {
  if (tickerBarred()) {
    // The kit wakes its own frame loop for every new tween; while the rate is low or the
    // cat is hidden, one stray frame is all it gets.
    gsap.ticker.sleep();
    if (petHidden()) return;
  }
  fitBubble();
  syncOnFrame(time);
  followView();
});
applyPower();
startView();

spawn(async () => {
  try {
    const cfg = await invoke('get_config', {});
    if (cfg && typeof cfg === 'object') applyCat(cfg.cat);
  } catch (_) {
    // The defaults stay.
  }
  let intro = '';
  try {
    const m = await invoke('promo_intro', {});
    if (typeof m === 'string') intro = m;
  } catch (_) {
    // The ordinary greeting.
  }
  // The update notice starts once the launch is under way; an entrance silences it.
  const launch = intro ? introLoop(intro) : greetThenIdle();
  spawn(announceUpdate);
  await launch;
});
