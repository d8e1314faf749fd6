// The harness itself: serving like the host, the stand-in host, the clock and error capture.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePages, rejects, POLICY } from './harness.mjs';

const pages = usePages();
const FIXTURE = '/test-fixtures/harness.html';

function get(p, path) {
  return p.eval(async (u) => {
    const r = await fetch(u);
    return { status: r.status, text: await r.text(), csp: r.headers.get('content-security-policy'),
      type: r.headers.get('content-type') };
  }, path);
}

test('mark-up carries the policy with a fresh style nonce; misses answer 500', async (t) => {
  const p = await pages.open(t, FIXTURE, { ignoreErrors: [/status of 500/] });
  assert.equal(POLICY.length, 167);
  // The nonced style element applies.
  assert.equal(await p.eval(() => getComputedStyle(document.getElementById('box')).width), '37px');
  const a = await get(p, FIXTURE);
  const b = await get(p, FIXTURE);
  const nonce = /'nonce-([^']+)'/.exec(a.csp)[1];
  assert.notEqual(nonce, /'nonce-([^']+)'/.exec(b.csp)[1]);
  assert.equal(a.csp.replace(` 'nonce-${nonce}'`, ''), POLICY);
  assert.match(a.text, new RegExp(`nonce="${nonce.replace(/[+/]/g, '\\$&')}"`));
  assert.ok(!a.text.includes('__STYLE_NONCE__'));

  const gsap = await get(p, '/lib/gsap.min.js');
  assert.equal(gsap.status, 200);
  assert.match(gsap.type, /javascript/);
  assert.equal(gsap.csp, null);

  const miss = await get(p, '/lib/gsap.min.jss');
  assert.deepEqual([miss.status, miss.text], [500, 'asset not found: /lib/gsap.min.jss']);
  assert.equal((await get(p, '/../package.json')).status, 500);
});

test('inline scripts, outside requests and page errors are caught', async (t) => {
  const p = await pages.open(t, '/inline.html', {
    files: {
      '/inline.html': '<!doctype html><html><body><script>window.ran = 1</script></body></html>',
    },
  });
  assert.equal(await p.eval(() => window.ran), undefined);
  await p.eval(() => fetch('http://example.com/x').catch(() => {}));
  await p.eval(() => { setTimeout(() => { throw new Error('boom'); }, 5); });
  await assert.rejects(p.run(10), /page error while the clock ran: .*boom/);
  await p.eval(() => { throw new Error('bang'); }).catch(() => {});
  await p.eval(() => { queueMicrotask(() => { throw new Error('later'); }); });
  const seen = p.errors.join('\n');
  assert.match(seen, /policy violation: script-src/);
  assert.match(seen, /policy violation: connect-src blocked http:\/\/example\.com\/x/);
  assert.match(seen, /page error: Error: later/);
  assert.throws(() => p.assertClean(), /page reported/);
  // What the policy does not cover (a navigation) the router refuses.
  await p.page.goto('http://example.com/y').catch(() => {});
  assert.match(p.errors.join('\n'), /request outside the page store: http:\/\/example\.com\/y/);
  p.failures.length = 0;
});

test('the stand-in host logs calls, answers from the table and delivers events', async (t) => {
  const p = await pages.open(t, FIXTURE, {
    answers: {
      get_config: { cat: { scale: 2 } },
      save_config: rejects('disk full'),
      set_view: rejects('too wide', 'does_not_fit'),
      act: (args, n) => ({ acted: n === 1, reason: args.why }),
    },
  });
  assert.equal(await p.eval(() => window.fixtureSeen.hostAtLoad), 'object');
  const replies = await p.eval(async () => {
    const inv = window.__HOST__.core.invoke;
    const out = [];
    const cfg = await inv('get_config', {});
    cfg.cat.scale = 9; // a page changing its reply does not change the next one
    out.push(await inv('get_config', {}));
    // A rejection is shaped as the real host's: an Error with the text and the code.
    const rejected = (e) => ({ rejected: [e instanceof Error, e.name, e.message, e.code] });
    out.push(await inv('save_config', { config: {} }).catch(rejected));
    out.push(await inv('set_view', {}).catch(rejected));
    out.push(await inv('act', { why: 'first' }));
    out.push(await inv('act', { why: 'second' }));
    out.push(await inv('unlisted', {}));
    return out;
  });
  assert.deepEqual(replies, [
    { cat: { scale: 2 } }, { rejected: [true, 'CommandError', 'disk full', ''] },
    { rejected: [true, 'CommandError', 'too wide', 'does_not_fit'] },
    { acted: true, reason: 'first' }, { acted: false, reason: 'second' }, null,
  ]);
  assert.deepEqual((await p.calls()).map((c) => c.name),
    ['get_config', 'get_config', 'save_config', 'set_view', 'act', 'act', 'unlisted']);
  assert.deepEqual((await p.calls('act')).map((c) => c.args), [{ why: 'first' }, { why: 'second' }]);

  await p.answer('act', rejects('nope'));
  assert.equal(await p.eval(() => window.__HOST__.core.invoke('act', {}).catch((e) => e.message)),
    'nope');

  assert.deepEqual(await p.listeners(), { ping: 1 });
  assert.equal(await p.emit('ping', { n: 1 }), 1);
  assert.equal(await p.emit('nobody-listens', {}), 0);
  assert.deepEqual(await p.eval(() => window.fixtureSeen.events), [{ n: 1 }]);
});

test('no host when asked; the random numbers follow the seed', async (t) => {
  const a = await pages.open(t, FIXTURE, { host: false, seed: 42 });
  assert.equal(await a.eval(() => window.fixtureSeen.hostAtLoad), 'undefined');
  const b = await pages.open(t, FIXTURE, { seed: 42 });
  const c = await pages.open(t, FIXTURE, { seed: 43 });
  const [ra, rb, rc] = await Promise.all([a, b, c].map((p) => p.eval(() => window.fixtureSeen.randoms)));
  assert.deepEqual(ra, rb);
  assert.notDeepEqual(ra, rc);
  assert.ok(ra.every((r) => r >= 0 && r < 1));
});

test('time stands still until the test runs the clock', async (t) => {
  const p = await pages.open(t, FIXTURE);
  assert.equal(await p.eval(() => new Date().toISOString()), '2025-03-03T09:00:00.000Z');
  // Every page starts at the same tick, however long it took to load.
  const t0 = await p.now();
  assert.equal(t0, 0);
  await p.eval(() => window.fixtureTimer(10000));
  await p.run(9999);
  assert.equal(await p.eval(() => window.fixtureSeen.fired), false);
  await p.run(1);
  assert.equal(await p.eval(() => window.fixtureSeen.fired), true);
  assert.equal(await p.now() - t0, 10000);
  // Animation frames follow the fake clock too.
  await p.eval(() => {
    window.frames30 = 0;
    const step = () => { window.frames30 += 1; if (window.frames30 < 30) requestAnimationFrame(step); };
    requestAnimationFrame(step);
  });
  assert.equal(await p.eval(() => window.frames30), 0);
  await p.run(1000);
  assert.equal(await p.eval(() => window.frames30), 30);
});
