// A seeded random day of the overlay on the fake clock: bursts of events at random moments
// (session start, tick and end, reminders, water, busts, snoozes, clicks, double clicks, drags,
// a bust during a drag, a long bubble by either edge, hiding, config changes, pose previews,
// stares, a new work area (alone, during a hop, during a climb), a click on the cat holding the
// placard as the session stops), each followed by a quiet spell in which what the user sees is
// checked. Used by stage-interleave.test.mjs (a few seeds) and by
// bench/interleave.sh (many).
import { openPet, snap, bust, clickCat } from './stage-helpers.mjs';

/** A small seeded generator: the same seed gives the same day. */
export function rng(seed) {
  let s = seed >>> 0;
  const next = () => {
    s = (s + 0x6D2B79F5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    next,
    int: (a, b) => a + Math.floor(next() * (b - a + 1)),
    pick: (list) => list[Math.floor(next() * list.length)],
    chance: (p) => next() < p,
  };
}

const HANDS = { cursor: () => window.__cursor || null };

// The work areas a day moves between: the screen as it starts, a bar that appears at the
// bottom, one that goes (a taller area), a narrower one.
const AREAS = [[1280, 720], [1280, 720], [1280, 570], [1280, 870], [900, 720]];

/** What the page shows that the checks look at. */
function look(p) {
  return p.eval(() => {
    const seen = (id) => {
      const e = document.getElementById(id);
      return !!e && !e.hidden && Number(getComputedStyle(e).opacity) > 0.5;
    };
    const pet = document.getElementById('pet');
    const u = Number(getComputedStyle(document.documentElement).getPropertyValue('--u'));
    // Everything the page draws is inside its world, which the view shows a part of.
    const outside = Array.from(document.body.children)
      .filter((e) => !['world', 'viewTag'].includes(e.id) && e.tagName !== 'SCRIPT')
      .map((e) => e.tagName + (e.id ? '#' + e.id : ''));
    return {
      y: gsap.getProperty(pet, 'y'),
      x: gsap.getProperty(pet, 'x'),
      floor: innerHeight - 137 * u,
      peek: innerHeight - 137 * u + 68 * u,
      rotation: gsap.getProperty(pet, 'rotation'),
      placard: seen('placard'),
      card: seen('announce'),
      head: document.getElementById('announceHead').textContent,
      glass: seen('glass'),
      bubble: !document.getElementById('bubble').hidden,
      pose: Cat.getState(),
      outside,
    };
  });
}

async function runUntil(p, check, max, step = 250) {
  for (let t = 0; ; t += step) {
    const seen = await look(p);
    if (check(seen)) return seen;
    if (t >= max) return null;
    await p.run(step);
  }
}

/** The events a burst is made of; each may run the clock a little. */
function actions(r, day) {
  const act = {
    async click(p) { await clickCat(p, r.int(0, 180)); },
    async double(p) {
      await clickCat(p);
      await p.run(r.int(20, 120));
      await clickCat(p);
      await p.emit('hit-dbl', null);
      day.noteOpen = true;
    },
    async drag(p) {
      const s = await snap(p);
      await p.emit('hit-down', { x: s.x + 100, y: s.y + 80 });
      const to = { x: r.int(0, 1280), y: r.int(0, 720) };
      const moves = r.int(1, 5);
      for (let i = 1; i <= moves; i++) {
        await p.emit('hit-move', {
          x: s.x + 100 + ((to.x - s.x - 100) * i) / moves, y: s.y + 80 + ((to.y - s.y - 80) * i) / moves,
        });
        await p.run(r.int(10, 200));
      }
      await p.emit('hit-up', to);
    },
    // A bust while the user carries the cat: the carry ends in a drop, never in a snooze.
    async bustDrag(p) {
      const s = await snap(p);
      const snoozes = (await p.calls('snooze')).length;
      await p.emit('hit-down', { x: s.x + 100, y: s.y + 80 });
      const to = { x: r.int(0, 1280), y: r.int(0, 720) };
      const moves = r.int(3, 6);
      const bustAt = r.int(1, moves);
      for (let i = 1; i <= moves; i++) {
        await p.emit('hit-move', {
          x: s.x + 100 + ((to.x - s.x - 100) * i) / moves, y: s.y + 80 + ((to.y - s.y - 80) * i) / moves,
        });
        if (i === bustAt) await act.bust(p);
        await p.run(r.int(10, 200));
      }
      await p.emit('hit-up', to);
      await p.run(r.int(0, 2500));
      if ((await p.calls('snooze')).length !== snoozes) day.problem = 'a drop with a bust during it snoozed';
    },
    // The cat carried to an edge and a long answer said there: the bubble and the hit-box that
    // covers it stay on the work area.
    async edgeBubble(p) {
      const s = await snap(p);
      const toX = r.chance(0.5) ? -400 : 1700;
      await p.emit('hit-down', { x: s.x + 100, y: s.y + 80 });
      for (let i = 1; i <= 3; i++) await p.emit('hit-move', { x: s.x + 100 + ((toX - s.x - 100) * i) / 3, y: s.y + 80 });
      await p.emit('hit-up', { x: toX, y: s.y + 80 });
      await p.run(r.int(1200, 2500));
      await p.emit('asked', 'A long answer from the chat that does not fit '.repeat(r.int(1, 4)));
      await p.run(700);
      const seen = await p.eval(() => {
        const b = document.getElementById('bubble');
        const r = b.getBoundingClientRect();
        return { shown: !b.hidden, left: r.left, right: r.right, width: innerWidth };
      });
      const box = (await p.calls('set_hitbox')).at(-1);
      if (seen.shown && (seen.left < 0 || seen.right > seen.width)) {
        day.problem = `a bubble by the edge runs off the screen (${seen.left}..${seen.right})`;
      } else if (box && box.args.x > -10000 && (box.args.x < 0 || box.args.x + box.args.w > seen.width)) {
        day.problem = `the hit-box runs off the screen (${JSON.stringify(box.args)})`;
      }
    },
    async sessionStart(p) {
      day.left = r.int(20, 900);
      day.session = true;
      await p.emit('session', { running: true, remaining: day.left, total: day.left });
    },
    async sessionTick(p) {
      if (!day.session) return;
      day.left = Math.max(0, day.left - 1);
      await p.emit('session', { running: true, remaining: day.left, total: 900 });
    },
    async sessionDone(p) {
      if (!day.session) return;
      day.session = false;
      if (r.chance(0.5)) await p.emit('session', { running: false, remaining: 0, total: 900 });
      await p.emit('session-done', { minutes: r.int(0, 30) });
    },
    async sessionStop(p) {
      day.session = false;
      await p.emit('session', { running: false, remaining: 0, total: 900 });
    },
    async reminder(p) { await p.emit('reminder', { text: 'Burst ' + r.int(1, 99), at: '' }); },
    async water(p) {
      await p.eval(([x, y]) => { window.__cursor = [x, y]; }, [r.int(0, 1280), r.int(300, 720)]);
      await p.emit('water');
    },
    async bust(p) {
      const close = r.chance(0.5);
      await p.emit('bust', bust({
        mode: close ? 'close' : 'nag',
        countdown: r.int(0, 4),
        windowCenterX: r.chance(0.5) ? r.int(0, 1280) : null,
        closePoint: close && r.chance(0.6) ? { x: r.int(200, 1280), y: r.int(0, 300) } : null,
      }));
    },
    async snoozed(p) {
      await p.emit('snoozed', { minutes: 5 });
      day.snoozed = true;
    },
    async hide(p) {
      await p.emit('pet-visible', false);
      await p.run(r.int(100, 4000));
      await p.emit('pet-visible', true);
    },
    async config(p) {
      await p.emit('config-changed', {
        cat: { scale: r.pick([1, 1, 1.25]), speed: r.pick([1, 1.5]), wander: r.chance(0.6) },
      });
    },
    async preview(p) { await p.emit('preview-state', r.pick(['sit', 'walk', 'sleep', 'swipe', 'angry'])); },
    async area(p) {
      const [w, h] = r.pick(AREAS);
      if (w === day.area[0] && h === day.area[1]) return;
      day.area = [w, h];
      await p.resize(w, h);
    },
    // A new work area while a reminder's hop or an intervention's climb holds the cat.
    async hopArea(p) {
      await act.reminder(p);
      await p.run(r.int(0, 1500));
      await act.area(p);
    },
    async climbArea(p) {
      await p.emit('bust', bust({
        countdown: r.int(0, 3), windowCenterX: r.chance(0.5) ? r.int(0, 1280) : null,
        closePoint: { x: r.int(200, 1280), y: r.int(0, 200) },
      }));
      await p.run(r.int(1000, 12000));
      await act.area(p);
    },
    // A click on the cat holding the placard (still, or lifting it a little), and the session
    // stops before or after the ticker's next look.
    async placardStop(p) {
      if (!day.session) return;
      const s = await snap(p);
      await p.emit('hit-down', { x: s.x + 100, y: s.y + 80 });
      const moves = r.int(0, 2);
      for (let i = 1; i <= moves; i++) await p.emit('hit-move', { x: s.x + 100, y: s.y + 80 - r.int(10, 300) });
      await p.emit('hit-up', { x: s.x + 100, y: s.y + 80 });
      await p.run(r.int(0, 900));
      await act.sessionStop(p);
    },
    async stare(p) { await p.emit('status', { watching: true, label: 'x', remaining: r.int(1, 5) }); },
  };
  return act;
}

const WEIGHTS = {
  click: 5, double: 1, drag: 3, sessionStart: 2, sessionTick: 2, sessionDone: 2, sessionStop: 1,
  reminder: 3, water: 2, bust: 3, snoozed: 1, hide: 1, config: 1, preview: 1, stare: 1,
  bustDrag: 2, edgeBubble: 2, area: 2, hopArea: 1, climbArea: 1, placardStop: 2,
};

function pickAction(r) {
  const total = Object.values(WEIGHTS).reduce((a, b) => a + b, 0);
  let n = r.next() * total;
  for (const [name, w] of Object.entries(WEIGHTS)) {
    n -= w;
    if (n < 0) return name;
  }
  return 'click';
}

/**
 * Plays `bursts` bursts of the day of `seed` and checks after each; between two bursts the idle
 * life runs up to `idleMs`. Resolves with null when every check held, else with a text that
 * names the seed, the burst and what was wrong.
 */
export async function playDay(pages, t, seed, bursts, idleMs = 60000) {
  const r = rng(seed);
  const intro = r.pick(['', '', 'catch', 'drop']);
  const p = await openPet(pages, t, { greet: false, seed, answers: { ...HANDS, promo_intro: intro } });
  const day = { session: false, left: 0, noteOpen: false, snoozed: false, problem: null, area: AREAS[0] };
  const act = actions(r, day);
  const log = [];
  const fail = async (burst, what, seen) => {
    const text = `seed ${seed}, burst ${burst}: ${what}\n  seen ${JSON.stringify(seen)}\n  after ${log.join(', ')}`;
    await p.close().catch(() => {});
    return text;
  };
  try {
    await p.run(r.int(0, 9000));
    for (let b = 0; b < bursts; b++) {
      const n = r.int(1, 5);
      for (let i = 0; i < n; i++) {
        const name = pickAction(r);
        log.push(`${b}:${name}@${Math.round(await p.now())}`);
        await act[name](p);
        await p.run(r.int(0, 1500));
      }
      if (day.problem) return await fail(b, day.problem, await look(p));
      // An entrance plays on until the user's hand cuts it short.
      if (b === 0 && intro) await clickCat(p);
      if (day.noteOpen) {
        await p.emit('note-closed', null);
        day.noteOpen = false;
      }
      if (day.snoozed) {
        await p.emit('snooze-over', null);
        day.snoozed = false;
      }

      // The quiet spell: the pointer is still and nothing new comes. What is up for a click (a
      // card, a glass, one at a time as they come) gets it. Within a bound the cat is back to a
      // life the user can see: on the floor line (or holding the placard during a session),
      // nothing left hanging on screen, nothing drawn outside the page's world.
      const calm = (s) => !s.card && !s.glass && !s.bubble && Math.abs(s.rotation) < 0.5 &&
        !['angry', 'confront'].includes(s.pose) &&
        s.outside.length === 0 && (day.session
          ? s.placard && Math.abs(s.y - s.peek) < 1
          : !s.placard && Math.abs(s.y - s.floor) < 0.5);
      let settled = null;
      for (let waited = 0; waited < 90000 && !settled;) {
        const seen = await look(p);
        if (seen.card || seen.glass) {
          await clickCat(p);
          await p.run(2500);
          waited += 2500;
        } else if (calm(seen) && waited >= 2500) {
          settled = seen;
        } else {
          await p.run(250);
          waited += 250;
        }
      }
      if (!settled) return await fail(b, day.session ? 'no placard held up' : 'the cat is not settled on the floor', await look(p));

      // A reminder while nothing else is due is on screen within a bound.
      const text = 'Check ' + b;
      await p.emit('reminder', { text, at: '' });
      let shown = null;
      for (let k = 0; k < 10 && !shown; k++) {
        shown = await runUntil(p, (s) => s.card && s.head === text, 20000);
        if (!shown) {
          const s = await look(p);
          // A glass still due comes first; it goes with a click.
          if (s.glass || s.card) await clickCat(p);
          else break;
        }
      }
      if (!shown) return await fail(b, 'the reminder did not show', await look(p));
      await clickCat(p);
      await p.run(2000);
      if ((await look(p)).card) return await fail(b, 'the reminder did not go on its click', await look(p));
      // A spell of the idle life before the next burst.
      await p.run(r.int(0, idleMs));
    }
  } catch (e) {
    return await fail('?', `error ${e.message}`, null);
  }
  try {
    await p.close();
  } catch (e) {
    return `seed ${seed}: ${e.message}\n  after ${log.join(', ')}`;
  }
  return null;
}
