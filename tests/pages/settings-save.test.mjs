// The settings page's saver on its own, on the fake clock: edits gathered into one save, one
// save in flight at a time carrying the newest record, failed saves sent again after a
// growing pause, and what is sent at once when the window ends.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePages } from './harness.mjs';

const pages = usePages();

async function openSaver(t, plan) {
  const p = await pages.open(t, '/test-fixtures/save.html');
  await p.eval((steps) => {
    const plan = steps.list;
    if (steps.rest) plan.rest = steps.rest;
    saveProbe.start(plan);
  }, { list: plan ? plan.list || [] : [], rest: plan ? plan.rest : undefined });
  return p;
}

const state = (p) => p.eval(() => ({
  sent: probe.sent,
  told: probe.told,
  answers: probe.answers,
  pending: probe.saver.pending(),
  epoch: probe.saver.epoch(),
}));
const edit = (p, value) => p.eval((v) => { probe.value = v; probe.saver.schedule(); }, value);
const ask = (p, what, label) => p.eval(([w, l]) => { probe.ask(w, l); }, [what, label]);

test('edits close together make one save of the newest record, 350 ms after the last', async (t) => {
  const p = await openSaver(t);
  await edit(p, 1);
  await p.run(200);
  await edit(p, 2);
  await p.run(340);
  let s = await state(p);
  assert.deepEqual(s.sent, [], 'each edit starts the pause again');
  assert.equal(s.pending, true, 'a waiting edit is pending');
  await p.run(20);
  s = await state(p);
  assert.deepEqual(s.sent, [{ value: 2, at: 550 }]);
  assert.deepEqual(s.told, [['stored', 550]]);
  assert.equal(s.pending, false);
  assert.equal(s.epoch, 3, 'the epoch moves on each edit and on the save\'s end');
  await p.run(60000);
  assert.equal((await state(p)).sent.length, 1, 'nothing more is sent');
});

test('saves asked for during one in flight go out as one after it, with the record as it is then', async (t) => {
  // [how the second save ends, what its callers are told]
  for (const [second, ok] of [[{}, true], [{ fail: true }, false]]) {
    const p = await openSaver(t, { list: [{ after: 1000 }, second] });
    await p.eval(() => { probe.value = 1; });
    await ask(p, 'now', 'first');
    await p.run(100);
    await p.eval(() => { probe.value = 2; });
    await ask(p, 'now', 'a');
    await p.eval(() => { probe.value = 3; });
    await ask(p, 'now', 'b');
    await p.run(100);
    await edit(p, 4);
    await p.run(500);
    let s = await state(p);
    assert.deepEqual(s.sent, [{ value: 1, at: 0 }], 'nothing leaves while a save is out');
    assert.equal(s.pending, true);
    await p.run(300);
    s = await state(p);
    assert.deepEqual(s.sent, [{ value: 1, at: 0 }, { value: 4, at: 1000 }],
      'one save follows, with the newest record');
    assert.deepEqual(s.answers, [['first', true], ['a', ok], ['b', ok]]);
    assert.deepEqual(s.told.map(([what]) => what), ['stored', ok ? 'stored' : 'failed']);
  }
});

test('a failed save is sent again after 2, 4, 8, 16 and then every 30 s until it is stored', async (t) => {
  const fail = { fail: true };
  // A store that throws instead of rejecting fails the same way.
  const p = await openSaver(t, { list: [fail, { throws: true }, fail, fail, fail, fail, {}, fail] });
  await ask(p, 'now', 'first');
  await p.run(0);
  let s = await state(p);
  assert.deepEqual(s.told, [['failed', 0]]);
  assert.deepEqual(s.answers, [['first', false]]);
  assert.equal(s.pending, true, 'a record not stored stays pending between tries');
  await p.run(95000);
  s = await state(p);
  assert.deepEqual(s.sent.map((x) => x.at), [0, 2000, 6000, 14000, 30000, 60000, 90000]);
  assert.equal(s.told.at(-1)[0], 'stored');
  assert.equal(s.pending, false);
  assert.ok(s.sent.every((x) => x.value === 0));
  // A success starts the pause afresh for the next failure.
  await edit(p, 5);
  await p.run(350 + 1999);
  assert.equal((await state(p)).sent.length, 8);
  await p.run(1);
  s = await state(p);
  assert.deepEqual(s.sent.slice(7).map((x) => [x.value, x.at]), [[5, 95350], [5, 97350]]);
});

test('an edit while a retry waits replaces it: one save, 350 ms after the edit', async (t) => {
  const p = await openSaver(t, { list: [{ fail: true }] });
  await ask(p, 'now', 'first');
  await p.run(1000);
  await edit(p, 7);
  await p.run(5000);
  const s = await state(p);
  assert.deepEqual(s.sent, [{ value: 0, at: 0 }, { value: 7, at: 1350 }]);
  assert.equal(s.pending, false);
});

test('flush sends at once what waits for the pause or a retry, and nothing else', async (t) => {
  // [what comes before the flush, the saves' times after it, what the flush answers]
  const cases = [
    ['nothing', async () => {}, [], true],
    ['an edit', async (p) => { await edit(p, 1); await p.run(100); }, [100], true],
    ['a failed save', async (p) => {
      await p.eval(() => { probe.saver.now(); });
      await p.run(100);
    }, [0, 100], true],
    ['a save in flight', async (p) => {
      await p.eval(() => { probe.saver.now(); });
      await p.run(100);
    }, [0], true],
  ];
  const plans = {
    'a failed save': { list: [{ fail: true }] },
    'a save in flight': { list: [{ after: 1000 }] },
  };
  for (const [name, before, times, answer] of cases) {
    const p = await openSaver(t, plans[name]);
    await before(p);
    await ask(p, 'flush', 'flush');
    await p.run(0);
    const s = await state(p);
    assert.deepEqual(s.sent.map((x) => x.at), times, name);
    assert.deepEqual(s.answers.filter(([l]) => l === 'flush'), [['flush', answer]], name);
    await p.run(1000);
    assert.deepEqual((await state(p)).sent.map((x) => x.at), times, `${name}: nothing later`);
  }
});

test('before there is a record nothing is saved and nothing moves', async (t) => {
  const p = await openSaver(t);
  await p.eval(() => { probe.ready = false; });
  await edit(p, 1);
  await ask(p, 'now', 'now');
  await ask(p, 'flush', 'flush');
  await p.run(1000);
  const s = await state(p);
  assert.deepEqual(s.sent, []);
  assert.deepEqual(s.answers, [['now', false], ['flush', true]]);
  assert.equal(s.epoch, 0);
  assert.equal(s.pending, false);
});
