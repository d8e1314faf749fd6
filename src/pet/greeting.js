// The launch greeting: the cat peeks over the bottom edge, says hello and climbs onto the floor.
import { st, el, clampX, floorY, winW, setXY, trackY, PEEK_HIDDEN, PEEK_EYES } from './stage.js';
import { take, release, stale, launchOver } from './epoch.js';
import { wait, glideY } from './motion.js';
import { showBubble, popBubble, hideBubble, holdBubble } from './bubble.js';
import { syncHitbox } from './hitbox.js';
import { dustBurst } from './gravity.js';
import { idleLoop } from './idle.js';
import { invoke } from '../lib/host.js';

const GREET_SECONDS = 4;

/** The name to greet with, trimmed; '' when the host gives none or fails. */
export function greetingName() {
  return invoke('greeting_name', {}).then(
    (v) => (typeof v === 'string' ? v.trim() : ''), () => '');
}

export async function greetThenIdle() {
  const mine = take('entrance', launchOver);
  const askName = greetingName();
  // Whatever takes the cat ends the greeting's hold on it.
  const cut = () => stale(mine);
  const centreX = Math.round(clampX((winW() - st.boxW) / 2));
  const peekY = Math.round(floorY() + PEEK_EYES * st.unit);
  Cat.setState('sit', true);
  setXY(centreX, Math.round(floorY() + PEEK_HIDDEN * st.unit));
  gsap.set(el.pet, { rotation: 0, transformOrigin: '50% 100%' });
  syncHitbox();

  await wait(0.15, mine);
  if (cut()) return;
  await glideY(peekY, 0.62, 'power2.out', mine);
  if (cut()) return;
  await wait(0.28, mine);
  if (cut()) return;

  const name = await askName;
  if (cut()) return;
  holdBubble(1.4 + GREET_SECONDS);
  showBubble(name ? 'Hi ' + name : 'Hi there', '', 'hint');
  popBubble();
  const chin = Math.round(4 * st.unit);
  gsap.timeline({ onUpdate: trackY })
    .to(el.pet, { y: peekY - chin, duration: 0.2, ease: 'power2.out' })
    .to(el.pet, { y: peekY, duration: 0.26, ease: 'power2.inOut' });
  await wait(1.05, mine);
  if (cut()) return;

  Cat.setState('walk', true);
  await glideY(Math.round(floorY()), 0.62, 'power2.out', mine);
  if (stale(mine)) return;
  // The position is handed back; the greeting keeps the cat a moment longer.
  release(mine, launchOver);
  setXY(centreX, floorY());

  Cat.setState('sit', true);
  dustBurst(st.x + st.boxW / 2, 0.28);
  gsap.killTweensOf(el.pet, 'scaleX,scaleY,scale');
  gsap.timeline()
    .to(el.pet, { scaleY: 0.95, scaleX: 1.035, duration: 0.1, ease: 'power2.out' })
    .to(el.pet, { scaleY: 1, scaleX: 1, duration: 0.42, ease: 'power2.out' });

  await wait(GREET_SECONDS, mine);
  if (stale(mine)) return;
  hideBubble();
  idleLoop();
}
