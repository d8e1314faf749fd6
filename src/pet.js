// The overlay's page script: where the cat is and what it does.
//
// One closed scope, run once at load. The `Cat` controller decides how the cat looks; this
// script decides where it stands, which behaviour owns it, and talks to the native side
// through `__HOST__` only (commands out, events in).
//
// Behaviours are asynchronous chains that own the cat by the behaviour epoch: each starts
// with `interrupt()`, tests `stale(mine)` after every step that takes time, and unwinds
// without touching the cat once a newer behaviour has taken it. Every waiting primitive
// therefore ends either by its own time or within a poll of the epoch moving on.
(() => {
  'use strict';

  // ---------------------------------------------------------------- host and small helpers

  const HOST = window.__HOST__;
  const hasInvoke = !!(HOST && HOST.core && typeof HOST.core.invoke === 'function');
  const hasListen = !!(HOST && HOST.event && typeof HOST.event.listen === 'function');

  /** A command call; outside the host every call answers an empty object. */
  function invoke(name, args) {
    if (!hasInvoke) return Promise.resolve({});
    try {
      return Promise.resolve(HOST.core.invoke(name, args || {}));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  /** Registers `handler(payload)` for a native event; outside the host nothing is heard. */
  function listen(name, handler) {
    if (!hasListen) return;
    const onEvent = (ev) => {
      try {
        const r = handler(ev ? ev.payload : undefined);
        if (r && typeof r.catch === 'function') r.catch(reportError);
      } catch (e) {
        reportError(e);
      }
    };
    try {
      Promise.resolve(HOST.event.listen(name, onEvent)).catch(() => {});
    } catch (_) {
      // A host that cannot register the handler leaves the page without that event.
    }
  }

  function errText(e) {
    if (e instanceof Error) return e.message;
    return String(e);
  }

  /** Sends a line to the host's log; a failure is ignored. */
  function log(message) {
    invoke('jslog', { msg: String(message) }).catch(() => {});
  }

  function reportError(e) {
    const line = e && typeof e.lineNumber === 'number' ? e.lineNumber : 0;
    log('ERROR ' + errText(e) + ' @' + line);
    console.error(e);
  }

  window.addEventListener('error', (e) => {
    log('ERROR ' + (e.error instanceof Error ? e.error.message : e.message) + ' @' + e.lineno);
  });
  window.addEventListener('unhandledrejection', (e) => {
    log('ERROR ' + errText(e.reason) + ' @0');
  });

  /** Starts a chain whose failure is reported instead of stopping anything else. */
  function spawn(fn, ...args) {
    let r;
    try {
      r = fn(...args);
    } catch (e) {
      reportError(e);
      return;
    }
    if (r && typeof r.catch === 'function') r.catch(reportError);
  }

  const finite = (v) => typeof v === 'number' && Number.isFinite(v);
  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
  /** A uniformly random number in [a, b). */
  const rand = (a, b) => a + Math.random() * (b - a);
  /** A uniformly random element of the list. */
  const pick = (list) => list[Math.floor(Math.random() * list.length) % list.length];

  // Numbers from outside the page: anything missing, negative or not finite falls back.
  const positiveOr1 = (v) => (finite(v) && v > 0 ? v : 1);
  const wholeSecondsOr0 = (v) => (finite(v) && v > 0 ? Math.round(v) : 0);
  const coordOrNull = (v) => (finite(v) && v >= 0 ? v : null);

  const I32_MIN = -2147483648;
  const I32_MAX = 2147483647;
  /** A value fit for an i32 argument, or null when there is no finite number to send. */
  function toI32(v) {
    if (!finite(v)) return null;
    return clamp(Math.round(v), I32_MIN, I32_MAX);
  }

  /** Integer arguments for a command, or null when any of them is not a finite number. */
  function i32Args(obj) {
    const out = {};
    for (const [k, v] of Object.entries(obj)) {
      const n = toI32(v);
      if (n === null) return null;
      out[k] = n;
    }
    return out;
  }

  // Bubble texts are capped: the bubble is one line and the hit-box covers it.
  const BUBBLE_TEXT_MAX = 120;
  const BUBBLE_CHIP_MAX = 40;
  function capText(value, max) {
    const text = value === null || value === undefined ? '' : String(value);
    const chars = Array.from(text);
    return chars.length > max ? chars.slice(0, max - 1).join('') + '\u2026' : text;
  }

  /** A promise that resolves after `ms` of the page's timer, whatever the epoch. */
  function pause(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
  }

  /** A latch for loops that sleep until an event: a ring while nobody waits is kept. */
  function doorbell() {
    let pending = false;
    let waiter = null;
    return {
      wait() {
        if (pending) {
          pending = false;
          return Promise.resolve();
        }
        return new Promise((resolve) => { waiter = resolve; });
      },
      ring() {
        if (waiter) {
          const w = waiter;
          waiter = null;
          w();
        } else {
          pending = true;
        }
      },
    };
  }

  // ---------------------------------------------------------------- elements and the rig

  const root = document.documentElement;
  const $ = (id) => document.getElementById(id);
  const petEl = $('pet');
  const bubble = $('bubble');
  const bubbleText = $('bubbleText');
  const bubbleCount = $('bubbleCount');
  const groundShadow = $('groundShadow');
  const streaksEl = $('streaks');
  const streakEls = Array.from(streaksEl.querySelectorAll('i'));
  const puffEls = Array.from(document.querySelectorAll('#dust .puff'));
  const gritEls = Array.from(document.querySelectorAll('#dust .grit'));
  const placardEl = $('placard');

  if (window.MorphSVGPlugin) gsap.registerPlugin(window.MorphSVGPlugin);
  CatRig.mount($('petScene'));
  Cat.init({ state: 'sit', roam: false });
  const rigShadow = $('shadow');

  const announcePaw = document.querySelector('#announce .an-paw path');
  if (announcePaw && window.CatShapes && typeof CatShapes.PAWPRINT === 'string') {
    announcePaw.setAttribute('d', CatShapes.PAWPRINT);
  }

  /** The design point that the strike's paw lands on. */
  function pawPoint() {
    const pc = typeof Cat.pawContact === 'function' ? Cat.pawContact() : Cat.pawContact;
    if (pc && finite(pc.x) && finite(pc.y)) return { x: pc.x, y: pc.y };
    return { x: 182, y: 126 };
  }

  /** Page pixels per second of the current gait, so the paws do not skate. */
  function gaitSpeed() {
    const g = Number(Cat.groundSpeed());
    return Math.max(12, finite(g) ? g * unit : 0);
  }

  // ---------------------------------------------------------------- geometry and position

  const EDGE = 24;
  const TOP_MARGIN = 16;
  const PEEK_HIDDEN = 118;
  const PEEK_EYES = 68;

  let unit = 1;
  let boxW = 200;
  let boxH = 150;
  let x = 0;
  let y = 0;

  const winW = () => window.innerWidth;
  const winH = () => window.innerHeight;
  const maxX = () => Math.max(EDGE, winW() - boxW - EDGE);
  const floorY = () => winH() - 137 * unit;
  const minY = () => TOP_MARGIN;
  const clampX = (v) => Math.min(maxX(), Math.max(EDGE, v));
  const clampY = (v) => Math.min(floorY(), Math.max(minY(), v));

  function setXY(nx, ny) {
    x = nx;
    y = ny;
    gsap.set(petEl, { x: nx, y: ny });
  }
  function setX(nx) {
    setXY(nx, y);
  }
  function setY(ny) {
    setXY(x, ny);
  }
  const drawnX = () => Number(gsap.getProperty(petEl, 'x')) || 0;
  const drawnY = () => Number(gsap.getProperty(petEl, 'y')) || 0;

  /** Kills the box's position tweens; their owners read the position back at their poll. */
  function stopMoves() {
    gsap.killTweensOf(petEl, 'x,y');
    x = drawnX();
    y = drawnY();
  }

  // ---------------------------------------------------------------- settings and flags

  let baseSpeed = 1;
  let wander = true;
  let sleepy = true;
  let follow = false;
  let typeAlong = false;

  let entering = true;
  let greeted = false;
  let dragging = false;
  let falling = false;
  let perched = false;
  let alerting = false;
  let ackWaiting = false;
  let talking = false;
  let hitboxHeld = false;

  let snoozing = false;
  let quietSnooze = false;
  let bedtime = false;
  let bedtimeDue = false;
  const bedtimeBell = doorbell();

  // The focus session's placard keeps these; no session is known until it says so.
  const sessionEndsAt = 0;
  const sessionOnScreen = false;

  let promoMode = false;

  function applyCat(cat) {
    if (!cat || typeof cat !== 'object') return;
    unit = positiveOr1(cat.scale);
    boxW = 200 * unit;
    boxH = 150 * unit;
    baseSpeed = positiveOr1(cat.speed);
    wander = cat.wander !== false;
    sleepy = cat.sleepy !== false;
    follow = cat.follow === true;
    watchCursor(follow);
    typeAlong = cat.typeAlong === true;
    watchTyping(typeAlong);
    root.style.setProperty('--u', String(unit));
    root.setAttribute('data-coat', typeof cat.coat === 'string' && cat.coat ? cat.coat : 'cream');
    Cat.setSpeed(baseSpeed);
    if (!dragging && !falling && !entering && !perched) setXY(clampX(x), floorY());
  }

  window.addEventListener('resize', () => {
    if (!dragging && !falling && !entering && !perched) setXY(clampX(x), floorY());
    else if (!perched) setX(clampX(x));
  });

  // ---------------------------------------------------------------- the behaviour epoch

  let epoch = 0;
  const interrupt = () => ++epoch;
  const stale = (mine) => epoch !== mine;

  /**
   * The one way to wait here. Resolves after `seconds` of the kit's clock (never, when not
   * given), when `promise` settles ({value} or {error}), or within 120 ms of `endEarly()`
   * turning true, whichever comes first; null unless the promise settled first.
   */
  function until({ seconds, promise, endEarly }) {
    return new Promise((resolve) => {
      let done = false;
      let call = null;
      let poll = null;
      const end = (r) => {
        if (done) return;
        done = true;
        clearInterval(poll);
        if (call) call.kill();
        resolve(r);
      };
      poll = setInterval(() => { if (endEarly()) end(null); }, 120);
      if (seconds !== undefined) call = gsap.delayedCall(Math.max(0, seconds), () => end(null));
      if (promise !== undefined) {
        Promise.resolve(promise).then((value) => end({ value }), (error) => end({ error }));
      }
    });
  }

  /** Resolves after `seconds` of the kit's clock, or within 120 ms of the epoch moving on. */
  function wait(seconds, mine) {
    return until({ seconds, endEarly: () => stale(mine) }).then(() => {});
  }

  /**
   * Waits for `promise`, or until the epoch moves on, or (when `limit` is given) until
   * `limit` seconds of the kit's clock have passed: {value}, {error}, or null.
   */
  function settle(promise, mine, limit) {
    return until({ seconds: limit > 0 ? limit : undefined, promise, endEarly: () => stale(mine) });
  }

  /**
   * Plays an animation that a behaviour owns: true when it completes, false when the epoch
   * moved on first (it is then killed at the next poll, `pollMs`).
   */
  function playOwned(anim, mine, pollMs) {
    return new Promise((resolve) => {
      let done = false;
      const poll = setInterval(() => {
        if (done || !stale(mine)) return;
        done = true;
        clearInterval(poll);
        anim.kill();
        resolve(false);
      }, pollMs);
      anim.eventCallback('onComplete', () => {
        if (done) return;
        done = true;
        clearInterval(poll);
        resolve(true);
      });
    });
  }

  const trackX = () => { x = drawnX(); };
  const trackY = () => { y = drawnY(); };

  /** Walks horizontally to clampX(targetX); resolves on arrival or when the epoch moved on. */
  async function walkTo(targetX, mine) {
    const dest = clampX(targetX);
    const distance = Math.abs(dest - x);
    if (!(distance >= 8)) return;
    Cat.setFacing(dest > x ? 1 : -1);
    const pose = Cat.getState();
    if (pose !== 'walk' && pose !== 'angry') Cat.setState('walk');
    const tween = gsap.to(petEl, { x: dest, duration: distance / gaitSpeed(), ease: 'none', onUpdate: trackX });
    x = (await playOwned(tween, mine, 120)) ? dest : drawnX();
  }

  /** Puts the paw's strike point on page point (px, py); false when unusable or stale. */
  async function perchAt(px, py, mine) {
    const paw = pawPoint();
    const destX = Math.round(px - paw.x * unit);
    const destY = Math.round(py - paw.y * unit);
    if (!finite(destX) || !finite(destY) || destY < -boxH || destX < -boxW) return false;
    perched = true;
    Cat.setFacing(1);
    Cat.setState('walk');
    const tl = gsap.timeline();
    tl.to(petEl, { x: destX, duration: Math.abs(destX - x) / gaitSpeed(), ease: 'none', onUpdate: trackX });
    tl.call(() => { if (!stale(mine)) Cat.setState('fall', true); });
    tl.to(petEl, {
      y: destY,
      duration: clamp(Math.abs(destY - y) / (620 * unit), 0.3, 0.75),
      ease: 'power2.out',
      onUpdate: trackY,
    });
    tl.call(() => { if (!stale(mine)) Cat.setState('confront', true); });
    const arrived = await playOwned(tl, mine, 80);
    x = arrived ? destX : drawnX();
    y = arrived ? destY : drawnY();
    return arrived;
  }

  /** Tweens the box's height to destY; resolves at the end or when the epoch moved on. */
  async function glideY(destY, duration, ease, mine) {
    powerBoost(1);
    const tween = gsap.to(petEl, { y: destY, duration, ease, onUpdate: trackY });
    y = (await playOwned(tween, mine, 80)) ? destY : drawnY();
  }

  // ---------------------------------------------------------------- the speech bubble

  let bubbleTween = null;
  let bubbleHeldUntil = 0;
  gsap.set(bubble, { xPercent: -50, x: 0, y: 0 });

  function setBubbleKind(kind) {
    bubble.className = kind ? 'bubble is-' + kind : 'bubble';
  }

  /** Shows the bubble with `text` and the chip `count`; both go in as plain text. */
  function showBubble(text, count, kind) {
    bubbleText.textContent = capText(text, BUBBLE_TEXT_MAX);
    const chip = capText(count, BUBBLE_CHIP_MAX);
    bubbleCount.textContent = chip;
    bubbleCount.hidden = chip === '';
    setBubbleKind(kind);
    bubble.hidden = false;
    if (bubbleTween) bubbleTween.kill();
    bubbleTween = gsap.fromTo(bubble,
      { opacity: 0, y: 8, scale: 0.94 },
      { opacity: 1, y: 0, scale: 1, duration: 0.26, ease: 'back.out(1.1)', transformOrigin: '50% 100%' });
  }

  /** Changes only the chip's text, and the kind when one is given. */
  function updateBubble(count, kind) {
    bubbleCount.textContent = capText(count, BUBBLE_CHIP_MAX);
    if (kind) setBubbleKind(kind);
  }

  function hideBubble() {
    if (bubbleTween) bubbleTween.kill();
    bubbleTween = gsap.to(bubble, {
      opacity: 0,
      y: 6,
      duration: 0.22,
      ease: 'power2.in',
      onComplete() { bubble.hidden = true; },
    });
  }

  function holdBubble(seconds) {
    bubbleHeldUntil = performance.now() + seconds * 1000;
  }

  // ---------------------------------------------------------------- frame-rate tiers

  const FPS_ACTIVE = 60;
  const FPS_REST = 12;
  const FPS_SLEEP = 8;
  const FPS_LIFE = 24;
  const RESTING = new Set(['sit', 'bored']);

  let hiddenByUser = false;
  let fpsNow = 0;
  let boostUntil = 0;
  let boostFps = 0;
  let manualTimer = null;
  let manualTick = false;

  const petHidden = () => hiddenByUser;

  function stopManualTicking() {
    if (manualTimer !== null) clearInterval(manualTimer);
    manualTimer = null;
  }

  function setRate(rate) {
    if (rate === fpsNow) return;
    fpsNow = rate;
    gsap.ticker.fps(rate);
    stopManualTicking();
    if (rate >= FPS_LIFE) {
      gsap.ticker.wake();
      return;
    }
    // Below 24 fps even a capped frame loop would request every display frame, which alone
    // keeps the renderer busy: sleep the ticker and tick it by hand.
    gsap.ticker.sleep();
    manualTimer = setInterval(() => {
      if (hiddenByUser) return;
      manualTick = true;
      try {
        gsap.ticker.tick();
      } finally {
        manualTick = false;
      }
    }, Math.round(1000 / rate));
  }

  function applyPower() {
    if (hiddenByUser) {
      stopManualTicking();
      gsap.ticker.sleep();
      return;
    }
    const pose = Cat.getState();
    const tier = pose === 'sleep' ? FPS_SLEEP : RESTING.has(pose) ? FPS_REST : FPS_ACTIVE;
    const boosted = performance.now() < boostUntil ? boostFps : 0;
    setRate(alerting || dragging ? FPS_ACTIVE : Math.max(tier, boosted));
  }

  /** Raises the frame rate to at least `fps` for `seconds`; overlapping boosts combine. */
  function powerBoost(seconds, fps = FPS_ACTIVE) {
    const now = performance.now();
    const until = now + seconds * 1000;
    if (until >= boostUntil || fps >= boostFps) {
      boostFps = Math.max(fps, now < boostUntil ? boostFps : 0);
    }
    boostUntil = Math.max(boostUntil, until);
    applyPower();
    setTimeout(applyPower, seconds * 1000 + 50);
  }

  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible' && !hiddenByUser) gsap.ticker.wake();
    applyPower();
  });

  // ---------------------------------------------------------------- hit-box

  const HITBOX_STEP = 3;
  let lastSynced = null;
  let lastHitboxSync = 0;
  let hitboxOwner = 0;

  const dpr = () => {
    const r = window.devicePixelRatio;
    return finite(r) && r > 0 ? r : 1;
  };

  /** The part of the box that the cat covers in every pose, widened to the bubble. */
  function hitRect() {
    let left = x + 30 * unit;
    let top = y + 15 * unit;
    let right = x + 185 * unit;
    let bottom = y + 140 * unit;
    if (!bubble.hidden) {
      const b = bubble.getBoundingClientRect();
      left = Math.min(left, b.left);
      top = Math.min(top, b.top);
      right = Math.max(right, b.right);
      bottom = Math.max(bottom, b.bottom);
    }
    return { left, top, right, bottom };
  }

  function sendHitbox(rect) {
    invoke('set_hitbox', rect).catch(() => {});
  }

  function syncHitbox() {
    if (hitboxHeld) return;
    const r = hitRect();
    const s = dpr();
    const rect = i32Args({
      x: r.left * s,
      y: r.top * s,
      w: (r.right - r.left) * s,
      h: (r.bottom - r.top) * s,
    });
    if (!rect) return;
    const last = lastSynced;
    if (last && Math.abs(rect.x - last.x) < HITBOX_STEP && Math.abs(rect.y - last.y) < HITBOX_STEP &&
        Math.abs(rect.w - last.w) < HITBOX_STEP && Math.abs(rect.h - last.h) < HITBOX_STEP) {
      return;
    }
    lastSynced = rect;
    sendHitbox(rect);
  }

  /** Parks the hit-box out of reach (held) or resumes syncing at once (released). */
  function holdHitbox(held) {
    hitboxHeld = held;
    lastSynced = null;
    if (held) sendHitbox({ x: -10000, y: -10000, w: 0, h: 0 });
    else syncHitbox();
  }

  // ---------------------------------------------------------------- gravity and effects

  const GRAVITY_PX_S2 = 4200;
  const REAL_DROP_PX = 90;
  const SHADOW_W = 150;
  const SHADOW_H = 38;
  const STREAK_LANE = [0.24, 0.34, 0.46, 0.58, 0.70, 0.79];
  const STREAK_LEN = [0.85, 0.55, 1.15, 0.7, 1.0, 0.6];
  const DUST_SIZE = 34;
  const DUST_PUFF = [
    { from: -46, x: -108, y: -2, s: 2.0 },
    { from: -20, x: -62, y: -14, s: 1.6 },
    { from: 22, x: 64, y: -14, s: 1.65 },
    { from: 48, x: 112, y: -2, s: 2.05 },
  ];
  const DUST_GRIT = [
    { from: -40, x: -126, up: 16, s: 0.55 },
    { from: -24, x: -82, up: 26, s: 0.8 },
    { from: -12, x: -44, up: 32, s: 0.45 },
    { from: 14, x: 50, up: 30, s: 0.65 },
    { from: 26, x: 90, up: 24, s: 0.85 },
    { from: 42, x: 132, up: 15, s: 0.5 },
  ];

  let streakTweens = [];
  // Every fall takes its own number: only the newest fall may touch the shared flag and the
  // effects, so an old fall unwinding cannot end a newer one.
  let fallSerial = 0;

  function liftRigShadow(on) {
    if (rigShadow) rigShadow.classList.toggle('is-lifted', on);
  }

  function shadowTo(centreX, progress) {
    const p = progress * progress;
    gsap.set(groundShadow, {
      x: Math.round(centreX - (SHADOW_W * unit) / 2),
      y: Math.round(winH() - (SHADOW_H * unit) / 2 - 5 * unit),
      scale: 0.34 + 0.66 * p,
      opacity: 0.25 + 0.75 * p,
      transformOrigin: '50% 50%',
    });
  }

  function shadowOff(duration) {
    // Only the fade is replaced: a landing's splay keeps running while the shadow fades.
    gsap.killTweensOf(groundShadow, 'opacity');
    gsap.to(groundShadow, { opacity: 0, duration: duration === undefined ? 0.3 : duration, ease: 'power2.out' });
  }

  function killStreakLines() {
    for (const t of streakTweens) t.kill();
    streakTweens = [];
  }

  function streaksOff(duration) {
    gsap.killTweensOf(streaksEl);
    if (duration === 0) {
      killStreakLines();
      gsap.set(streaksEl, { opacity: 0 });
      return;
    }
    gsap.to(streaksEl, {
      opacity: 0,
      duration: duration === undefined ? 0.09 : duration,
      ease: 'power2.out',
      onComplete: killStreakLines,
    });
  }

  function streaksOn() {
    streaksOff(0);
    streakEls.forEach((el, i) => {
      gsap.set(el, { x: STREAK_LANE[i] * boxW, scaleY: STREAK_LEN[i], transformOrigin: '50% 50%' });
      streakTweens.push(gsap.fromTo(el, { y: 0.72 * boxH },
        { y: -0.08 * boxH, duration: 0.2 + 0.015 * i, delay: 0.03 * i, ease: 'none', repeat: -1 }));
    });
  }

  function streaksTrack(catX, catY, level) {
    gsap.set(streaksEl, { x: catX, y: catY, opacity: clamp(level, 0, 0.7) });
  }

  function dustBurst(centreX, strength) {
    powerBoost(1);
    const u = unit;
    const k = clamp(strength, 0.35, 1);
    const groundY = winH() - 6 * u;
    const half = (DUST_SIZE / 2) * u;
    puffEls.forEach((el, i) => {
      const v = DUST_PUFF[i];
      if (!v) return;
      gsap.killTweensOf(el);
      gsap.set(el, {
        x: centreX + v.from * u * k - half, y: groundY - half,
        scale: 0.32, opacity: 0.9 * k, transformOrigin: '50% 50%',
      });
      gsap.to(el, {
        x: centreX + v.x * u * k - half, y: groundY + v.y * u - half,
        scale: 0.5 + v.s * k, opacity: 0, duration: 0.44 + 0.05 * i, ease: 'expo.out',
      });
    });
    gritEls.forEach((el, i) => {
      const v = DUST_GRIT[i];
      if (!v) return;
      const rise = v.up * u * k;
      const dur = 0.2 + 0.02 * i;
      gsap.killTweensOf(el);
      gsap.set(el, {
        x: centreX + v.from * u * k - 2.5 * u, y: groundY - 2.5 * u,
        scale: v.s + 0.4 * k, opacity: 0.9 * k, transformOrigin: '50% 50%',
      });
      gsap.to(el, { x: centreX + v.x * u * k - 2.5 * u, duration: 2 * dur, ease: 'power2.out' });
      gsap.timeline()
        .to(el, { y: groundY - rise, duration: 0.45 * dur, ease: 'power2.out' })
        .to(el, { y: groundY - 2 * u, duration: 1.15 * dur, ease: 'power2.in' });
      gsap.to(el, { opacity: 0, duration: 1.6 * dur, ease: 'power2.in' });
    });
  }

  /** The impact: the `land` pose and a squash about the paws; harder landings squash more. */
  function land(strength) {
    powerBoost(1);
    const k = clamp(strength, 0.18, 1);
    Cat.setState('land', true);
    liftRigShadow(false);
    gsap.killTweensOf(petEl, 'scaleX,scaleY,scale,rotation');
    gsap.set(petEl, { transformOrigin: '50% 100%' });
    gsap.timeline()
      .to(petEl, { rotation: 0, scaleY: 1 - 0.12 * k, scaleX: 1 + 0.09 * k, duration: 0.09, ease: 'power2.out' })
      .to(petEl, { scaleX: 1, scaleY: 1, duration: 0.42, ease: 'power2.out' });
  }

  /** Gravity for the box: resolves on landing, or where it is when the epoch moved on. */
  function fallToFloor(mine) {
    powerBoost(1.5);
    const dest = floorY();
    const startY = y;
    const drop = dest - startY;
    if (!(drop > 2)) {
      land(0.4);
      return Promise.resolve();
    }
    const token = ++fallSerial;
    const newest = () => token === fallSerial;
    falling = true;
    const duration = clamp(Math.sqrt((2 * drop) / GRAVITY_PX_S2), 0.14, 1.1);
    const real = drop > REAL_DROP_PX;
    const dress = [];
    if (real) {
      Cat.setState('fall', true);
      liftRigShadow(true);
      gsap.set(petEl, { transformOrigin: '50% 55%' });
      dress.push(gsap.fromTo(petEl, { rotation: -6 }, { rotation: 1, duration, ease: 'power1.inOut' }));
      dress.push(gsap.fromTo(petEl, { scaleX: 1, scaleY: 1 },
        { scaleX: 0.945, scaleY: 1.11, duration: 0.82 * duration, ease: 'power2.in' }));
      streaksOn();
      shadowTo(x + boxW / 2, 0);
    }
    return new Promise((resolve) => {
      let over = false;
      let poll = null;
      const cutShort = () => {
        over = true;
        clearInterval(poll);
        tween.kill();
        if (!newest()) {
          // A newer fall owns the flag, the effects and the cat's lean.
          for (const t of dress) t.kill();
          resolve();
          return;
        }
        falling = false;
        streaksOff(0.09);
        shadowOff(0.2);
        liftRigShadow(false);
        y = drawnY();
        if (!dragging && !perched && !entering) {
          // Nothing else owns the cat's height: settle it on the floor instead of leaving
          // it hanging in mid-air, leaning and stretched.
          for (const t of dress) t.kill();
          gsap.set(petEl, { rotation: 0, scaleX: 1, scaleY: 1 });
          setY(floorY());
        }
        resolve();
      };
      const tween = gsap.to(petEl, {
        y: dest,
        duration,
        ease: 'power2.in',
        onUpdate() {
          y = drawnY();
          if (!real || !newest()) return;
          const p = clamp((y - startY) / drop, 0, 1);
          shadowTo(x + boxW / 2, p);
          streaksTrack(x, y, (p - 0.18) / 0.34);
        },
        onComplete() {
          if (over) return;
          if (stale(mine) || !newest()) {
            cutShort();
            return;
          }
          over = true;
          clearInterval(poll);
          falling = false;
          y = dest;
          const strength = Math.min(1, drop / 240);
          if (real) {
            streaksOff(0.09);
            gsap.killTweensOf(groundShadow);
            gsap.to(groundShadow, { scale: 1.12, duration: 0.08, ease: 'power2.out' });
            shadowOff(0.42);
            dustBurst(x + boxW / 2, strength);
          }
          land(strength);
          resolve();
        },
      });
      poll = setInterval(() => {
        if (!over && (stale(mine) || !newest())) cutShort();
      }, 80);
    });
  }

  // ---------------------------------------------------------------- the session placard

  // The focus session's placard proper arrives with the session work; the intervention only
  // needs it put away when it takes a cat that holds it.
  function hidePlacard() {
    if (placardEl && !placardEl.hidden) placardEl.hidden = true;
  }
  function patPlacard() {}

  /** Free for a nudge: greeted, and nothing owns the cat or waits for a click. */
  function remindIdle() {
    return greeted && !entering && !alerting && !dragging && !falling && !ackWaiting;
  }

  // ---------------------------------------------------------------- idle life

  const GLANCE_POSES = new Set(['sit', 'bored']);
  const RESTS_SLEEPY = ['sit', 'sit', 'bored', 'sleep', 'bored'];
  const RESTS_AWAKE = ['sit', 'sit', 'bored'];

  // Pointer following and wandering plug in here; until they exist the pointer never counts
  // as in use and the idle cat only rests.
  function cursorIsLive() {
    return false;
  }
  function watchCursor() {}
  function watchTyping() {}
  async function followSpell() {}
  async function wanderStep() {}

  /** Like wait, but also ends early when the pointer is in use. */
  function waitIdle(seconds, mine) {
    return until({ seconds, endEarly: () => stale(mine) || cursorIsLive() }).then(() => {});
  }

  function canGlance(pose) {
    return GLANCE_POSES.has(pose) && !cursorIsLive() &&
      !ackWaiting && !dragging && !falling && !perched && !alerting;
  }

  async function glanceAway(mine) {
    const eye = { x: 0, y: 0 };
    const look = () => Cat.look(eye.x, eye.y);
    const tl = gsap.timeline();
    tl.to(eye, { x: rand(-1.3, 1.3), y: rand(-1.4, 0.5), duration: 0.28, ease: 'power2.out', onUpdate: look });
    tl.to(eye, { x: 0, y: 0, duration: 0.36, ease: 'power2.inOut', onUpdate: look }, '+=' + rand(0.9, 2.3));
    await playOwned(tl, mine, 100);
    Cat.look(0, 0);
  }

  async function restWithGlances(seconds, pose, mine) {
    const end = performance.now() + seconds * 1000;
    for (;;) {
      const left = (end - performance.now()) / 1000;
      if (left <= 0 || stale(mine)) return;
      await waitIdle(Math.min(left, rand(2.8, 6.5)), mine);
      if (stale(mine) || cursorIsLive() || performance.now() >= end) return;
      if (canGlance(pose)) await glanceAway(mine);
    }
  }

  /** The wake-up stretch with a yawn, told by the box's proportions. */
  async function wakeStretch(mine) {
    powerBoost(2);
    Cat.setState('sit');
    await wait(0.42, mine);
    if (stale(mine)) return;
    gsap.killTweensOf(petEl, 'scaleX,scaleY,scale');
    gsap.set(petEl, { transformOrigin: '50% 100%' });
    const tl = gsap.timeline();
    tl.to(petEl, { scaleY: 0.94, scaleX: 1.05, duration: 0.24, ease: 'power2.out' });
    tl.to(petEl, { scaleY: 1.11, scaleX: 0.94, duration: 0.52, ease: 'power2.inOut' });
    tl.to(petEl, { scaleY: 1, scaleX: 1, duration: 0.66, ease: 'power2.inOut' });
    tl.call(() => { if (!stale(mine)) Cat.yawn(0.6); }, null, 0.72);
    await playOwned(tl, mine, 90);
    gsap.set(petEl, { scaleX: 1, scaleY: 1 });
  }

  /** The idle life every behaviour hands the cat back to. */
  async function idleLoopChain() {
    greeted = true;
    const mine = interrupt();
    while (!stale(mine)) {
      if (cursorIsLive() && !talking) {
        await followSpell(mine);
        if (stale(mine)) return;
      }
      Cat.setSpeed(baseSpeed);
      const offDuty = bedtime || snoozing;
      const pose = pick(offDuty ? ['sleep'] : sleepy ? RESTS_SLEEPY : RESTS_AWAKE);
      Cat.setState(pose);
      await restWithGlances(offDuty ? rand(120, 300) : rand(7, 18), pose, mine);
      if (stale(mine)) return;
      if (pose === 'sleep') {
        // A cat never stands straight up out of a nap.
        await wakeStretch(mine);
        if (stale(mine)) return;
      }
      if (cursorIsLive() && !talking) continue;
      if (wander && !follow && !bedtime && !snoozing && !talking) {
        await wanderStep(mine);
        if (stale(mine)) return;
      }
    }
  }

  function idleLoop() {
    spawn(idleLoopChain);
  }

  // ---------------------------------------------------------------- the launch greeting

  const GREET_SECONDS = 4;

  async function greetThenIdle() {
    const mine = interrupt();
    const askName = invoke('greeting_name', {}).then(
      (v) => (typeof v === 'string' ? v.trim() : ''), () => '');
    const cut = () => {
      if (!stale(mine)) return false;
      entering = false;
      return true;
    };
    const centreX = Math.round(clampX((winW() - boxW) / 2));
    const peekY = Math.round(floorY() + PEEK_EYES * unit);
    Cat.setState('sit', true);
    setXY(centreX, Math.round(floorY() + PEEK_HIDDEN * unit));
    gsap.set(petEl, { rotation: 0, transformOrigin: '50% 100%' });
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
    bubbleTween.kill();
    bubbleTween = gsap.fromTo(bubble,
      { opacity: 0, y: 8, scale: 0.88 },
      { opacity: 1, y: 0, scale: 1, duration: 0.46, ease: 'back.out(1.9)', transformOrigin: '50% 110%' });
    const chin = Math.round(4 * unit);
    gsap.timeline({ onUpdate: trackY })
      .to(petEl, { y: peekY - chin, duration: 0.2, ease: 'power2.out' })
      .to(petEl, { y: peekY, duration: 0.26, ease: 'power2.inOut' });
    await wait(1.05, mine);
    if (cut()) return;

    Cat.setState('walk', true);
    await glideY(Math.round(floorY()), 0.62, 'power2.out', mine);
    entering = false;
    if (stale(mine)) return;
    setXY(centreX, floorY());

    Cat.setState('sit', true);
    dustBurst(x + boxW / 2, 0.28);
    gsap.killTweensOf(petEl, 'scaleX,scaleY,scale');
    gsap.timeline()
      .to(petEl, { scaleY: 0.95, scaleX: 1.035, duration: 0.1, ease: 'power2.out' })
      .to(petEl, { scaleY: 1, scaleX: 1, duration: 0.42, ease: 'power2.out' });

    await wait(GREET_SECONDS, mine);
    if (stale(mine)) return;
    hideBubble();
    idleLoop();
  }

  // The looping launch entrances arrive with the promotion work; until then a requested
  // entrance greets like an ordinary launch.
  function promoLoop() {
    spawn(greetThenIdle);
  }

  // ---------------------------------------------------------------- the intervention

  const SCOLDS = [
    'Shorts. Again.',
    "That's enough of that.",
    'Closing this one.',
    "You said you'd stop.",
    'Nope.',
  ];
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

  let countdownTimer = null;
  let countdownEnd = null;
  // The epoch of the intervention that still holds the cat's flags, bubble and hit-box, or 0
  // once something has handed them back.
  let bustOpen = 0;

  function stopCountdown() {
    if (countdownTimer !== null) clearInterval(countdownTimer);
    countdownTimer = null;
    if (countdownEnd) {
      const end = countdownEnd;
      countdownEnd = null;
      end(false);
    }
  }

  /** Counts the chip down once a second; true when it ran out, false when it was stopped. */
  function countDown(seconds) {
    stopCountdown();
    let left = seconds;
    return new Promise((resolve) => {
      countdownEnd = resolve;
      countdownTimer = setInterval(() => {
        left -= 1;
        if (left <= 0) {
          clearInterval(countdownTimer);
          countdownTimer = null;
          countdownEnd = null;
          resolve(true);
        } else {
          updateBubble(left + 's');
        }
      }, 1000);
    });
  }

  /** Hands the cat and the hit-box back after an intervention was cut short. */
  function abandon() {
    stopCountdown();
    alerting = false;
    bustOpen = 0;
    hideBubble();
    if (perched) {
      perched = false;
      if (!dragging) {
        // Snapped, not dropped: whatever interrupted already owns the cat.
        stopMoves();
        setXY(clampX(x), floorY());
      }
    }
    holdHitbox(false);
  }

  /**
   * The way out of a stale intervention chain: when nothing has handed the cat back yet,
   * abandon; in any case the hit-box this chain parked is released.
   */
  function unwind(mine) {
    if (bustOpen === mine) abandon();
    else if (hitboxHeld && hitboxOwner === mine) holdHitbox(false);
  }

  function finish(mine) {
    if (stale(mine)) {
      unwind(mine);
      return;
    }
    alerting = false;
    bustOpen = 0;
    hideBubble();
    Cat.setSpeed(baseSpeed);
    idleLoop();
  }

  function closePointOf(cp) {
    if (!cp || typeof cp !== 'object') return null;
    const px = coordOrNull(cp.x);
    const py = coordOrNull(cp.y);
    return px === null || py === null ? null : { x: px, y: py };
  }

  async function onBust(payload) {
    if (alerting) return;
    const p = payload && typeof payload === 'object' ? payload : {};
    if (petHidden()) {
      await bustHeadless(p);
      return;
    }
    alerting = true;
    const mine = interrupt();
    bustOpen = mine;
    Cat.setSpeed(baseSpeed);
    applyPower();
    const s = dpr();

    if (y > floorY() + 2) {
      // A focus session parks the cat below the floor line with its placard.
      perched = false;
      hidePlacard(false);
      await glideY(floorY(), 0.3, 'power2.out', mine);
      if (stale(mine)) return unwind(mine);
    }

    Cat.setState('angry');
    const nagging = p.mode !== 'close';
    if (wander) {
      const centre = coordOrNull(p.windowCenterX);
      const target = centre !== null ? centre / s : (winW() - boxW) / 2 + rand(-160, 160);
      await walkTo(target, mine);
      if (stale(mine)) return unwind(mine);
    }

    Cat.setState('confront');
    await wait(0.22, mine);
    if (stale(mine)) return unwind(mine);

    if (nagging) {
      const label = p.label === null || p.label === undefined ? '' : String(p.label);
      showBubble(label + '?', 'seen', 'hint');
      await wait(2.6, mine);
      return finish(mine);
    }

    const countdown = wholeSecondsOr0(p.countdown);
    showBubble(pick(SCOLDS), countdown + 's');
    const ranOut = await countDown(countdown);
    if (!ranOut || stale(mine)) return unwind(mine);

    // The climb. The hit-box is parked first: a live one would be dragged up the screen
    // over everything the cat passes, and during the strike it would lie over the button.
    const cp = closePointOf(p.closePoint);
    let climbed = false;
    if (cp) {
      holdHitbox(true);
      hitboxOwner = mine;
      climbed = await perchAt(cp.x / s, cp.y / s, mine);
      if (stale(mine)) return unwind(mine);
    }

    // The strike: `act` goes out on the paw's contact frame. Its outcome is caught at
    // once, since the strike goes on for a while before anyone awaits it.
    let reply = null;
    let swipe = null;
    const sendAct = () => invoke('act', { target: p.target })
      .then((value) => ({ value }), (error) => ({ error }));
    try {
      swipe = Cat.swipe(() => {
        if (stale(mine) || reply) return;
        updateBubble('', 'done');
        reply = sendAct();
      });
    } catch (e) {
      log('swipe failed: ' + errText(e));
    }
    // A strike that a newer behaviour kills never completes: wait for it, the epoch, or a
    // little past its own length, whichever comes first.
    await settle(swipe, mine, 1.06 / baseSpeed + 0.5);
    if (stale(mine)) return unwind(mine);

    let result = { acted: false, reason: '' };
    if (!reply) reply = sendAct();
    const settled = await settle(reply, mine, 0);
    if (stale(mine)) return unwind(mine);
    const answer = settled ? settled.value : null;
    if (answer && 'error' in answer) {
      log('act failed: ' + errText(answer.error));
    } else if (answer && answer.value && typeof answer.value === 'object') {
      result = {
        acted: answer.value.acted === true,
        reason: typeof answer.value.reason === 'string' ? answer.value.reason : '',
      };
    }

    if (result.acted) updateBubble('closed', 'done');
    else updateBubble(result.reason || 'let it go', 'hint');

    if (climbed) {
      perched = false;
      await fallToFloor(mine);
      holdHitbox(false);
      if (stale(mine)) return unwind(mine);
      await wait(0.3, mine);
      if (stale(mine)) return unwind(mine);
    } else if (cp) {
      holdHitbox(false);
    }

    Cat.setState(result.acted ? 'pat' : 'sit');
    await wait(2.4, mine);
    return finish(mine);
  }

  /** The intervention without the show, for a cat the user has hidden. */
  async function bustHeadless(p) {
    alerting = true;
    const mine = interrupt();
    bustOpen = mine;
    if (p.mode === 'close') {
      await pause(wholeSecondsOr0(p.countdown) * 1000);
      if (!stale(mine)) {
        try {
          const r = await invoke('act', { target: p.target });
          log('hidden close: ' + (r && typeof r.reason === 'string' ? r.reason : ''));
        } catch (e) {
          log('hidden act failed: ' + errText(e));
        }
      }
    }
    if (stale(mine)) return unwind(mine);
    alerting = false;
    bustOpen = 0;
    idleLoop();
  }

  /** The snooze path of a click on a cat that was carrying out an intervention. */
  async function cancelToSnooze() {
    powerBoost(2);
    stopCountdown();
    alerting = false;
    bustOpen = 0;
    const mine = interrupt();
    let minutes = 5;
    quietSnooze = true;
    try {
      const r = await invoke('snooze', {});
      if (finite(r) && r >= 0) minutes = Math.round(r);
    } catch (_) {
      // The confirmation then says 5 minutes.
    }
    // The host's "snoozed" can arrive after the reply; the cat already speaks for itself.
    setTimeout(() => { quietSnooze = false; }, 1500);
    if (stale(mine)) return;
    Cat.setSpeed(baseSpeed);
    Cat.setState('pat');
    holdBubble(2.2);
    showBubble('Fine. ' + minutes + ' minutes.', 'snoozed', 'hint');
    setTimeout(() => {
      if (stale(mine)) return;
      hideBubble();
      idleLoop();
    }, 2000);
  }

  async function dozeOff(mine, minutes) {
    powerBoost(3);
    Cat.setState('sit');
    await wait(0.5, mine);
    if (stale(mine)) return;
    Cat.yawn(0.7);
    await wait(0.9, mine);
    if (stale(mine)) return;
    holdBubble(3.5);
    showBubble('Off duty for ' + minutes + ' min.', 'snoozed', 'hint');
    await wait(3.5, mine);
    if (stale(mine)) return;
    hideBubble();
    Cat.setState('sleep');
    await wait(1, mine);
  }

  async function sayGoodnight(mine) {
    powerBoost(3);
    Cat.setState('sit');
    await wait(0.5, mine);
    if (stale(mine)) return;
    Cat.yawn(0.7);
    await wait(0.9, mine);
    if (stale(mine)) return;
    let name = '';
    try {
      const r = await invoke('greeting_name', {});
      if (typeof r === 'string') name = r.trim();
    } catch (_) {
      // No name: the unnamed goodnights.
    }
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

  async function bedtimeLoop() {
    for (;;) {
      while (!bedtimeDue) await bedtimeBell.wait();
      const free = () => remindIdle() && sessionEndsAt === 0;
      for (let i = 0; i < 600 && !free(); i++) await pause(500);
      bedtimeDue = false;
      if (!free() || !bedtime) continue;
      const mine = interrupt();
      await sayGoodnight(mine);
      if (!stale(mine)) idleLoop();
    }
  }

  listen('status', (p) => {
    // The warning stare: the cat stops what it does. It waits for a fall or the greeting.
    if (alerting || dragging || falling || entering) return;
    if (!p || typeof p !== 'object' || p.watching !== true) return;
    if (!finite(p.remaining) || p.remaining > 5) return;
    if (Cat.getState() === 'sit') return;
    const mine = interrupt();
    Cat.setState('sit');
    return wait(6, mine).then(() => { if (!stale(mine)) idleLoop(); });
  });

  listen('bust', onBust);

  listen('snoozed', (p) => {
    snoozing = true;
    const m = p && typeof p === 'object' && finite(p.minutes) ? p.minutes : 0;
    const minutes = Math.max(1, Math.round(m));
    if (quietSnooze || petHidden() || dragging || !greeted) return;
    if (alerting) abandon();
    const mine = interrupt();
    return dozeOff(mine, minutes).then(() => { if (!stale(mine)) idleLoop(); });
  });

  listen('snooze-over', async () => {
    if (!snoozing) return;
    snoozing = false;
    if (!greeted || alerting || dragging || petHidden()) return;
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
    if (on === bedtime) return;
    bedtime = on;
    if (on) {
      bedtimeDue = true;
      bedtimeBell.ring();
      return;
    }
    if (greeted && Cat.getState() === 'sleep' && !alerting && !dragging) {
      const mine = interrupt();
      await wakeStretch(mine);
      if (!stale(mine)) idleLoop();
    }
  });

  // ---------------------------------------------------------------- pointer and dragging

  let moved = 0;
  let dragDx = 0;
  let dragDy = 0;
  let grabbedDuringAlert = false;

  listen('hit-down', (p) => {
    const px = p && typeof p === 'object' ? p.x : undefined;
    const py = p && typeof p === 'object' ? p.y : undefined;
    if (!finite(px) || !finite(py)) return;
    const s = dpr();
    const cx = px / s;
    const cy = py / s;
    log('hit-down phys=' + px + ',' + py + ' logical=' + Math.round(cx) + ',' + Math.round(cy) +
      ' cat=' + Math.round(x) + ',' + Math.round(y));
    // The user owns the position from here: whatever was moving the box lets go now.
    stopMoves();
    dragging = true;
    perched = false;
    moved = 0;
    dragDx = cx - x;
    dragDy = cy - y;
    grabbedDuringAlert = alerting;
    interrupt();
    abandon();
    Cat.setState('bored');
    applyPower();
  });

  listen('hit-move', (p) => {
    if (!dragging) return;
    const px = p && typeof p === 'object' ? p.x : undefined;
    const py = p && typeof p === 'object' ? p.y : undefined;
    if (!finite(px) || !finite(py)) return;
    moved += 1;
    const s = dpr();
    setXY(clampX(px / s - dragDx), clampY(py / s - dragDy));
  });

  async function patCat() {
    const mine = interrupt();
    Cat.setState('pat');
    await wait(3, mine);
    if (!stale(mine)) idleLoop();
  }

  async function dropCat() {
    const mine = interrupt();
    await fallToFloor(mine);
    if (stale(mine) || alerting) return;
    await wait(0.34, mine);
    if (stale(mine)) return;
    Cat.setState('sit');
    await wait(0.6, mine);
    if (!stale(mine)) idleLoop();
  }

  listen('hit-up', () => {
    if (!dragging) return;
    dragging = false;
    applyPower();
    if (moved >= 3) return dropCat();
    if (ackWaiting) {
      ackWaiting = false;
      return undefined;
    }
    if (grabbedDuringAlert || alerting) return cancelToSnooze();
    if (sessionEndsAt !== 0 && sessionOnScreen) {
      patPlacard();
      return undefined;
    }
    return patCat();
  });

  listen('hit-dbl', () => {
    talking = true;
    const s = dpr();
    const args = i32Args({ x: (x + boxW / 2) * s, y: (y + 15 * unit) * s });
    if (args) invoke('open_note', args).catch(() => {});
  });

  listen('note-closed', () => {
    talking = false;
  });

  // ---------------------------------------------------------------- the other stage events

  listen('config-changed', (cfg) => {
    if (cfg && typeof cfg === 'object') applyCat(cfg.cat);
  });

  listen('preview-state', (name) => {
    const mine = interrupt();
    alerting = false;
    hideBubble();
    if (name === 'swipe') {
      try {
        Cat.swipe();
      } catch (e) {
        log('swipe failed: ' + errText(e));
      }
    } else if (typeof name === 'string') {
      Cat.setState(name);
    }
    applyPower();
    return wait(6, mine).then(() => { if (!stale(mine)) idleLoop(); });
  });

  listen('pet-visible', (visible) => {
    if (visible === false) {
      hiddenByUser = true;
      stopManualTicking();
      gsap.ticker.sleep();
      lastSynced = null;
      sendHitbox({ x: 0, y: 0, w: 0, h: 0 });
    } else if (visible === true) {
      hiddenByUser = false;
      fpsNow = 0;
      lastSynced = null;
      applyPower();
    }
  });

  listen('asked', async (text) => {
    if (typeof text !== 'string') return;
    const answer = text.trim();
    if (!answer || !remindIdle() || sessionEndsAt !== 0) return;
    const mine = interrupt();
    powerBoost(4.5);
    showBubble(answer, '', 'hint');
    await wait(4, mine);
    if (stale(mine)) return;
    hideBubble();
    idleLoop();
  });

  listen('note-saved', async () => {
    if (!remindIdle() || sessionEndsAt !== 0) return;
    const mine = interrupt();
    powerBoost(2.5);
    showBubble('noted', '', 'hint');
    await wait(2, mine);
    if (stale(mine)) return;
    hideBubble();
    idleLoop();
  });

  // ---------------------------------------------------------------- start

  spawn(bedtimeLoop);

  // Parked centred and wholly below the bottom edge; the greeting climbs up from there.
  setXY(Math.round((winW() - boxW) / 2), Math.round(floorY() + PEEK_HIDDEN * unit));
  syncHitbox();

  Cat.onState(() => applyPower());
  Cat.onLife((what, seconds) => powerBoost(finite(seconds) ? seconds : 0.5, FPS_LIFE));
  gsap.ticker.add((time) => {
    if (hiddenByUser || (manualTimer !== null && !manualTick)) {
      // The kit wakes its own frame loop for every new tween; while the rate is low or the
      // cat is hidden, one stray frame is all it gets.
      gsap.ticker.sleep();
      if (hiddenByUser) return;
    }
    if (time - lastHitboxSync < 0.08) return;
    lastHitboxSync = time;
    syncHitbox();
  });
  applyPower();

  spawn(async () => {
    try {
      const cfg = await invoke('get_config', {});
      if (cfg && typeof cfg === 'object') applyCat(cfg.cat);
    } catch (_) {
      // The defaults stay.
    }
    let mode = '';
    try {
      const m = await invoke('promo_intro', {});
      if (typeof m === 'string') mode = m;
    } catch (_) {
      // The ordinary greeting.
    }
    if (mode) {
      promoMode = true;
      promoLoop(mode);
    } else {
      await greetThenIdle();
    }
  });
})();
