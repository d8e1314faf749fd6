// Page test harness: Node's test runner + playwright-core driving Debian's Chromium.
//
// Usage, in tests/pages/<name>.test.mjs:
//
//   import { test } from 'node:test';
//   import assert from 'node:assert/strict';
//   import { usePages, rejects } from './harness.mjs';
//
//   const pages = usePages();            // one browser for this file, closed after its tests
//
//   test('the cat greets', async (t) => {
//     const p = await pages.open(t, '/pet.html', {
//       answers: {                       // replies of the stand-in host, by command name
//         get_config: { cat: { scale: 1 } },   // a JSON value: resolves with a copy
//         save_config: rejects('disk full'),   // rejects with the error text (no code)
//         set_view: rejects('no', 'does_not_fit'),  // ... and the error's code
//         act: (args, n) => ({ acted: n === 1, reason: 'ok' }),  // runs IN THE PAGE: no closure
//       },
//       seed: 7,                         // Math.random is seeded (default 1)
//       dpr: 1.25, viewport: { width: 1280, height: 720 },
//     });
//     await p.run(2500);                 // advance the fake clock by 2.5 s (timers, rAF, GSAP)
//     await p.emit('bust', { ... });     // deliver an event: every listener gets {event, payload}
//     const calls = await p.calls('set_hitbox');   // [{name, args, at}], `at` = page ms
//   });
//
// What a page sees: it is served from ORIGIN, `src/` at the root plus /lib/gsap.min.js and
// /lib/MorphSVGPlugin.min.js from node_modules/gsap/dist, the modules the build writes from the
// host's sources (/lib/view-tag.js), and tests/pages/fixtures/ under
// /test-fixtures/. Mark-up carries the program's security policy, with a fresh style nonce in
// place of __STYLE_NONCE__; a miss answers 500 "asset not found: <path>"; any request to
// another origin is refused and fails the test. Unlisted commands resolve with null.
// `__HOST__` is injected before the page's scripts (pass `host: false` to leave it out).
// The clock is Playwright's fake clock, paused at a fixed time (`time`: a Date, epoch ms or a
// full ISO text; default 2025-03-03 09:00 UTC, `timezoneId` defaults to UTC and `locale` to en-US) with
// performance.now() at 0: nothing moves until `p.run(ms)`, and a test sees the same timings on
// every run however busy the machine is. `clock: false` leaves the real clock in place.
//
// Any uncaught page error, console error, policy violation or outside request fails the test
// when it ends (`ignoreErrors: [/regex/]` lets expected ones through; `p.errors` lists them).
// A timer or frame callback that throws makes `p.run` reject with the error.
// Other handles: `p.page` (the Playwright page), `p.eval(fn, arg)`, `p.answer(name, value)`
// to change a reply mid-test, `p.clearCalls()`, `p.listeners()`, `p.now()`, `p.console`;
// `files: {'/x.html': text}` serves extra or replaced files for one page.
//
// Traps: never return a promise or a GSAP timeline (a thenable) from `p.eval` that only the
// clock can settle: Playwright waits for it while the clock stands still. Wrap the body in
// braces, or keep the promise in a page variable and look at it after `p.run`.
import { before, after } from 'node:test';
import { readFile } from 'node:fs/promises';
import { readFileSync, readdirSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const HERE = path.dirname(fileURLToPath(import.meta.url));
export const ROOT = path.resolve(HERE, '../..');
export const SRC = path.join(ROOT, 'src');
export const FIXTURES = path.join(HERE, 'fixtures');
const GSAP_DIST = path.join(ROOT, 'node_modules/gsap/dist');

export const ORIGIN = 'http://purrwick.localhost';

// The page policy and the content types are the host's own, read from its sources, so that
// the pages are tested under what the program sends and not under a copy that can drift.
const NATIVE_SRC = path.join(ROOT, 'native/src');

function nativeSources(dir = NATIVE_SRC) {
  const out = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...nativeSources(full));
    else if (/\.(h|cpp)$/.test(entry.name)) out.push(full);
  }
  return out;
}

/** The text of the one native source that matches `pattern`, and the match. */
function findInNative(pattern, what) {
  for (const file of nativeSources()) {
    const text = readFileSync(file, 'utf8');
    const m = pattern.exec(text);
    if (m) return m;
  }
  throw new Error(`harness: ${what} not found under ${NATIVE_SRC}`);
}

const cString = (literal) => JSON.parse(literal);

function hostPolicy() {
  const m = findInNative(/kSecurityPolicy\s*=\s*((?:\s*"(?:[^"\\]|\\.)*")+)\s*;/, 'the page policy');
  return m[1].match(/"(?:[^"\\]|\\.)*"/g).map(cString).join('');
}

function hostContentTypes() {
  const m = findInNative(/std::string content_type_for\([^)]*\)\s*\{([\s\S]*?)\n\}/,
    'the content types');
  const types = [...m[1].matchAll(/\{\s*("(?:[^"\\]|\\.)*")\s*,\s*("(?:[^"\\]|\\.)*")\s*\}/g)]
    .map(([, ext, type]) => [cString(ext), cString(type)]);
  const fallback = /return\s+("(?:[^"\\]|\\.)*")\s*;/.exec(m[1]);
  if (!types.length || !fallback) throw new Error('harness: the content types could not be read');
  return { types, fallback: cString(fallback[1]) };
}

/** The content security policy the host sends with every page. */
export const POLICY = hostPolicy();

const CONTENT_TYPES = hostContentTypes();

/** The type the host gives a page-store path: by how its name ends, as the host matches. */
export function contentTypeFor(key) {
  for (const [ext, type] of CONTENT_TYPES.types) if (key.endsWith(ext)) return type;
  return CONTENT_TYPES.fallback;
}

// Page modules the build writes from the host's sources, written here from the same ones.
function hostModules() {
  const limit = findInNative(/kViewTagLimit\s*=\s*(0x[0-9a-fA-F]+)\s*;/, 'the view tag limit')[1];
  return {
    '/lib/view-tag.js': `export const TAG_LIMIT = ${limit};\n`,
  };
}

const HOST_MODULES = hostModules();

const NONCE_PLACEHOLDER = cString(findInNative(
  /kStyleNoncePlaceholder\s*=\s*("(?:[^"\\]|\\.)*")\s*;/, 'the style nonce placeholder')[1]);
const isMarkup = (key) => key.endsWith('.html') || key.endsWith('.htm');

const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run',
];

// 09:00 on a Monday in the default time zone (UTC).
const DEFAULT_TIME = Date.UTC(2025, 2, 3, 9, 0, 0);

/**
 * A table entry that makes the stand-in host reject the command as the real one does: with an
 * Error whose message is `text` and whose `code` is `code` ("" for none).
 */
export function rejects(text, code = '') {
  return { __harnessReject: String(text), __harnessCode: String(code) };
}

/** The style source the host adds for a nonce: 'nonce-…'. */
export function policyWithNonce(nonce) {
  return POLICY.replace("style-src 'self' 'unsafe-inline'",
    `style-src 'self' 'unsafe-inline' 'nonce-${nonce}'`);
}

// Where a request path is found on disk, or null when the store would not hold it.
function fileFor(key) {
  if (key === '/lib/gsap.min.js' || key === '/lib/MorphSVGPlugin.min.js') {
    return path.join(GSAP_DIST, key.slice('/lib/'.length));
  }
  let base = SRC;
  let rel = key;
  if (key.startsWith('/test-fixtures/')) {
    base = FIXTURES;
    rel = key.slice('/test-fixtures'.length);
  }
  const file = path.resolve(base, '.' + rel);
  if (!file.startsWith(base + path.sep)) return null;
  return file;
}

async function serve(route, extraFiles, failures) {
  const url = new URL(route.request().url());
  if (url.origin !== ORIGIN) {
    failures.push(`request outside the page store: ${url.href}`);
    return route.abort('blockedbyclient');
  }
  let key;
  try {
    key = decodeURIComponent(url.pathname);
  } catch {
    key = url.pathname;
  }
  return route.fulfill(await assetResponse(key, extraFiles));
}

/**
 * What the host answers for the page-store path `key` ({status, headers, body}): the file
 * with its type, mark-up with the security policy and a fresh style nonce, else a 500.
 * `extraFiles` ({path: text}) adds or replaces files.
 */
export async function assetResponse(key, extraFiles = {}) {
  let body = null;
  if (Object.hasOwn(extraFiles, key)) {
    body = Buffer.from(extraFiles[key]);
  } else if (Object.hasOwn(HOST_MODULES, key)) {
    body = Buffer.from(HOST_MODULES[key]);
  } else {
    const file = fileFor(key);
    if (file) body = await readFile(file).catch(() => null);
  }
  if (body === null) {
    return {
      status: 500,
      headers: { 'content-type': 'text/plain; charset=utf-8' },
      body: `asset not found: ${key}`,
    };
  }
  const headers = { 'content-type': contentTypeFor(key) };
  if (isMarkup(key)) {
    let text = body.toString('utf8');
    let policy = POLICY;
    if (text.includes(NONCE_PLACEHOLDER)) {
      const nonce = randomBytes(16).toString('base64');
      text = text.split(NONCE_PLACEHOLDER).join(nonce);
      policy = policyWithNonce(nonce);
    }
    headers['content-security-policy'] = policy;
    body = Buffer.from(text, 'utf8');
  }
  return { status: 200, headers, body };
}

// The script that runs in every document before the page's own: seeded random, the
// stand-in host, the call log and the event listeners, and a policy-violation report.
function initScript({ seed, answers, host, clock }) {
  const table = {};
  const fns = [];
  for (const [name, value] of Object.entries(answers || {})) {
    if (typeof value === 'function') {
      fns.push(`${JSON.stringify(name)}: (${value.toString()})`);
    } else {
      table[name] = value === undefined ? null : value;
    }
  }
  return `(() => {
  if (${clock ? 'true' : 'false'}) {
    // The fake clock yields to the event loop with a real zero-delay timeout after every timer
    // it fires, and the browser clamps nested timeouts to 4 ms: a second of animation frames
    // would take a quarter of a second. It takes the timeout it finds when it is installed,
    // which is this one: zero delays go through a message channel, unclamped.
    const realSetTimeout = window.setTimeout;
    const realClearTimeout = window.clearTimeout;
    const channel = new MessageChannel();
    const queue = [];
    const realTimers = new Set();
    channel.port1.onmessage = () => { const f = queue.shift(); if (f) f(); };
    window.setTimeout = function setTimeout(fn, ms, ...rest) {
      if (typeof fn === 'function' && !ms && rest.length === 0) {
        queue.push(fn);
        channel.port2.postMessage(0);
        return 0;
      }
      const id = realSetTimeout.call(window, fn, ms, ...rest);
      realTimers.add(id);
      return id;
    };
    // Until the page first asks it the time, the clock runs in real time and keeps a real
    // timer that fires the timers then due. Once it is paused that timer would still come,
    // a tenth of a second later, and run whatever was due at that moment without p.run: a
    // test's own zero-delay work would then happen early or not depending on the machine's
    // speed. Called right after the clock is paused (see open()), before the page's scripts.
    Object.defineProperty(window, '__harnessSettleClock', {
      value() {
        performance.now();
        for (const id of realTimers) realClearTimeout.call(window, id);
        realTimers.clear();
      },
    });
  }
  let s = ${seed >>> 0} >>> 0;
  Math.random = function random() {
    s = (s + 0x6D2B79F5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const clone = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));
  const h = {
    table: ${JSON.stringify(table)},
    fns: { ${fns.join(',\n')} },
    counts: {},
    log: [],
    listeners: {},
    reply(name, args) {
      const n = (h.counts[name] = (h.counts[name] || 0) + 1);
      let value = null;
      if (Object.prototype.hasOwnProperty.call(h.fns, name)) value = h.fns[name](args, n);
      else if (Object.prototype.hasOwnProperty.call(h.table, name)) value = clone(h.table[name]);
      return Promise.resolve(value).then((v) => {
        if (v && typeof v === 'object' && typeof v.__harnessReject === 'string') {
          const e = new Error(v.__harnessReject);
          e.name = 'CommandError';
          e.code = typeof v.__harnessCode === 'string' ? v.__harnessCode : '';
          return Promise.reject(e);
        }
        return v;
      });
    },
    emit(name, payload) {
      const list = h.listeners[name] || [];
      for (const handler of list) {
        try {
          handler({ event: name, payload: clone(payload) });
        } catch (e) {
          reportError(e);
        }
      }
      return list.length;
    },
  };
  Object.defineProperty(window, '__harness', { value: h });
  if (${host ? 'true' : 'false'}) {
    window.__HOST__ = {
      core: {
        invoke(name, args) {
          h.log.push({ name, args: clone(args), at: performance.now() });
          try {
            return h.reply(name, args);
          } catch (e) {
            return Promise.reject(String(e));
          }
        },
      },
      event: {
        listen(name, handler) {
          (h.listeners[name] = h.listeners[name] || []).push(handler);
          return Promise.resolve(() => {});
        },
      },
    };
  }
  document.addEventListener('securitypolicyviolation', (e) => {
    console.error('policy violation: ' + e.violatedDirective + ' blocked ' + e.blockedURI);
  });
})();`;
}

class PageHandle {
  constructor(context, page, opts, failures) {
    this.context = context;
    this.page = page;
    this.console = [];
    this.failures = failures;
    this.ignore = opts.ignoreErrors || [];
    this.closed = false;
  }

  /** Advance the fake clock by `ms`, firing every timer and animation frame on the way. */
  async run(ms) {
    try {
      await this.page.clock.runFor(ms);
    } catch (e) {
      // A timer or frame callback threw: the fake clock stops there and hands us the error.
      const text = `page error while the clock ran: ${e.message}`;
      this.failures.push(text);
      throw new Error(text);
    }
  }

  /**
   * Resize the viewport and wait until the page has had its "resize" event: the browser
   * dispatches it with its next real rendering step, which the fake clock does not drive, so a
   * test that ran the clock at once could run it before the page knew.
   */
  async resize(width, height) {
    await this.page.evaluate(() => {
      window.__harnessResized = false;
      window.addEventListener('resize', () => { window.__harnessResized = true; }, { once: true });
    });
    await this.page.setViewportSize({ width, height });
    const deadline = Date.now() + 10000;
    for (;;) {
      const seen = await this.page.evaluate(([w, h]) =>
        window.__harnessResized && innerWidth === w && innerHeight === h, [width, height]);
      if (seen) return;
      if (Date.now() > deadline) throw new Error(`the page never saw the resize to ${width}x${height}`);
      await new Promise((r) => setTimeout(r, 10));
    }
  }

  /** Deliver event `name` with `payload` to the page's listeners; answers their number. */
  emit(name, payload = null) {
    return this.page.evaluate(([n, p]) => window.__harness.emit(n, p), [name, payload]);
  }

  /** The commands called so far ([{name, args, at}]), optionally only those named `name`. */
  async calls(name) {
    const log = await this.page.evaluate(() => window.__harness.log);
    return name === undefined ? log : log.filter((c) => c.name === name);
  }

  clearCalls() {
    return this.page.evaluate(() => { window.__harness.log.length = 0; });
  }

  /** Replace the reply of one command (a JSON value or `rejects(text)`) for later calls. */
  answer(name, value) {
    return this.page.evaluate(([n, v]) => {
      delete window.__harness.fns[n];
      window.__harness.table[n] = v;
    }, [name, value === undefined ? null : value]);
  }

  /** Names of the events the page listens to, with their handler counts. */
  listeners() {
    return this.page.evaluate(() => Object.fromEntries(
      Object.entries(window.__harness.listeners).map(([k, v]) => [k, v.length])));
  }

  /** The page's performance.now() on the fake clock. */
  now() {
    return this.page.evaluate(() => performance.now());
  }

  eval(fn, arg) {
    return this.page.evaluate(fn, arg);
  }

  /** Errors seen so far that are not ignored. */
  get errors() {
    return this.failures.filter((f) => !this.ignore.some((re) => re.test(f)));
  }

  /** Throws when the page has reported any error so far. */
  assertClean() {
    const errors = this.errors;
    if (errors.length) {
      throw new Error(`page reported ${errors.length} error(s):\n  ${errors.join('\n  ')}`);
    }
  }

  async close() {
    if (this.closed) return;
    this.closed = true;
    await this.context.close().catch(() => {});
    this.assertClean();
  }
}

/**
 * Registers a browser for the calling test file: launched before its first test, closed
 * after its last. Returns { open(t, path, opts), browser() }.
 */
export function usePages() {
  let browser = null;
  before(async () => {
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: CHROMIUM_ARGS,
    });
  });
  after(async () => {
    if (browser) await browser.close();
    browser = null;
  });

  async function open(t, pagePath, opts = {}) {
    if (!browser) throw new Error('usePages(): the browser is not running (call open inside a test)');
    const context = await browser.newContext({
      viewport: opts.viewport || { width: 1280, height: 720 },
      deviceScaleFactor: opts.dpr || 1,
      timezoneId: opts.timezoneId || 'UTC',
      locale: opts.locale || 'en-US',
      serviceWorkers: 'block',
    });
    const failures = [];
    // The harness's own script goes first: the clock takes the zero-delay timeout it finds.
    await context.route('**/*', (route) => serve(route, opts.files || {}, failures));
    await context.addInitScript({
      content: initScript({
        seed: opts.seed === undefined ? 1 : opts.seed,
        answers: opts.answers,
        host: opts.host !== false,
        clock: opts.clock !== false,
      }),
    });
    if (opts.clock !== false) {
      // Paused before the page exists, the clock starts the document at exactly the wanted
      // time with performance.now() at 0. Installing it first and pausing it after would
      // replay the real milliseconds between the two calls into the page's clock, which
      // shifts every timer against the 16 ms frame grid by a different amount on every run.
      const time = new Date(opts.time === undefined ? DEFAULT_TIME : opts.time);
      try {
        await context.clock.pauseAt(time);
        // The clock takes in the pause only when the page first asks it the time; until then
        // it counts real time, and a page slow to load would start a tenth of a second on.
        // Settle it at once, before any of the page's own scripts.
        await context.addInitScript({ content: 'window.__harnessSettleClock();' });
      } catch (e) {
        await context.close().catch(() => {});
        throw e;
      }
    }
    const page = await context.newPage();
    const handle = new PageHandle(context, page, opts, failures);
    if (t && typeof t.after === 'function') t.after(() => handle.close());

    page.on('pageerror', (e) => failures.push(`page error: ${e.stack || e.message}`));
    page.on('console', (m) => {
      const where = m.location() && m.location().url;
      const line = `${m.type()}: ${m.text()}${where ? ` (${where})` : ''}`;
      handle.console.push(line);
      if (m.type() === 'error') failures.push(`console ${line}`);
    });
    page.on('crash', () => failures.push('page crashed'));
    await page.goto(ORIGIN + pagePath, { waitUntil: 'load' });
    return handle;
  }

  return { open, browser: () => browser };
}
