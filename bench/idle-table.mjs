// The idle benchmark's table: one row per program and state from idle-sample.mjs, then the
// program's figures as a share of Chromium's in the same run.
//
//   node idle-table.mjs 'WHO|STATE|JSON'...
const rows = process.argv.slice(2).map((r) => {
  const [who, state, json] = r.split('|');
  const s = JSON.parse(json);
  const [x, comp] = s.desktop;
  return { who, state, ...s, x, comp, all: s.cpu + x + comp };
});
const pad = (v, n) => String(v).padEnd(n);
const num = (v, n, d = 1) => (Number.isFinite(v) ? v.toFixed(d) : '-').padStart(n);
console.log(`${pad('', 10)}${pad('', 10)}   group %  X server %  compositor %  all-in %   PSS MiB   (max)  procs`);
for (const r of rows) {
  console.log(pad(r.who, 10) + pad(r.state, 10) + num(r.cpu, 10) + num(r.x, 12) + num(r.comp, 14) +
    num(r.all, 10) + num(r.pss, 10) + num(r.pssMax, 8) + String(r.processes).padStart(7));
}
const longer = rows.filter((r) => r.seconds > (rows[0]?.seconds ?? 0) + 5).map((r) => `${r.state} ${r.seconds} s`);
const each = `${rows[0]?.seconds ?? '?'} s per row${longer.length ? ` (${[...new Set(longer)].join(', ')})` : ''}`;
console.log(`CPU in per cent of one core over ${each}; "all-in" is the group, ` +
  'the X server and the compositing manager together; PSS summed over the group.');
console.log('');
console.log(`${pad('program / chromium', 20)}   all-in    group    PSS`);
const find = (who, state) => rows.find((r) => r.who === who && r.state === state);
// The reference has no popup: the cat sitting after it is held against its sitting cat.
const reference = { 'note shut': 'sitting' };
for (const state of [...new Set(rows.map((r) => r.state))]) {
  const a = find('purrwick', state), b = find('chromium', reference[state] ?? state);
  if (!a || !b) continue;
  const ratio = (x, y) => (y > 0 ? x / y : NaN);
  console.log(pad(state, 20) + num(ratio(a.all, b.all), 9, 2) + 'x' + num(ratio(a.cpu, b.cpu), 8, 2) + 'x' +
    num(ratio(a.pss, b.pss), 6, 2) + 'x');
}
