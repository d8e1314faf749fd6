// Sends many random chat lines (odd characters, lone surrogates, half orders) through the
// program's `ask` command from one of its pages, and prints how many came back as a whole
// reply. Orders that would end or hide the program are left out.
//
//   node ask_lines.mjs 127.0.0.1:PORT PAGE COUNT
import { evaluate, socketOf } from './invoke.mjs';

const [server, page, countText = '1000'] = process.argv.slice(2);
const count = Number(countText);

let seed = 20261216;
const random = (n) => {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed % n;
};
const pieces = ['/', '?', ' ', '  ', 'remind', 'timer', 'at', '5pm', '17:30', 'memory', 'cpu',
  'battery', 'disk', 'uptime', 'notes', 'weather in', 'time', 'closed', 'snooze', 'stop', 'wake',
  '\ud800', '\udfff', '\u00e9', '\u2003', '\u0000', '\n', '"', '<b>', '&amp;', '\\',
  '99999999999999999999999', '\ud83d\ude3a', 'hi', 'help', '.', '@'];
const dangerous = /quit|exit|bye|hide|away|sleep|settings|options|preferences/i;
const lines = [];
while (lines.length < count) {
  let line = '';
  const n = random(9);
  for (let k = 0; k < n; k++) line += pieces[random(pieces.length)];
  if (random(5) === 0) line += String.fromCharCode(random(0x10000));
  if (!dangerous.test(line)) lines.push(line);
}

const socket = await socketOf(server, page);
if (!socket) {
  console.error(`no page ${page}`);
  process.exit(2);
}
// All in one evaluation (the inspector serves one per connection), twenty lines at a time side
// by side, as a user typing fast would send them.
let result;
try {
  result = await evaluate(server, socket, `(async () => {
    const lines = ${JSON.stringify(lines)};
    const check = (r) => r && typeof r.title === 'string' && r.title.length > 0 &&
      Array.isArray(r.lines) && r.lines.every((l) => typeof l === 'string') &&
      typeof r.bubble === 'string' && typeof r.did === 'boolean';
    const out = [];
    for (let i = 0; i < lines.length; i += 20) {
      out.push(...await Promise.all(lines.slice(i, i + 20).map((text) =>
        __HOST__.core.invoke('ask', { text }).then(
          (r) => (check(r) ? '' : 'bad reply ' + JSON.stringify(r)),
          (e) => 'failed: ' + String(e)))));
    }
    return out;
  })()`, 240000);
} catch (e) {
  console.error(`no answer: ${e.message}`);
  process.exit(1);
}
if (result.wasThrown || !result.result || !Array.isArray(result.result.value)) {
  console.error('evaluation failed: ' + JSON.stringify(result).slice(0, 2000));
  process.exit(1);
}
let whole = 0;
const failures = [];
result.result.value.forEach((problem, k) => {
  if (problem === '') whole++;
  else failures.push(`${JSON.stringify(lines[k])}: ${problem}`);
});
for (const f of failures.slice(0, 10)) console.error(f);
console.log(`${whole} of ${lines.length}`);
process.exit(whole === lines.length ? 0 : 1);
