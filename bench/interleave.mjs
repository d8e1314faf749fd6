// Plays the seeded days of interleaved overlay behaviours from SEED_FROM, SEED_COUNT of them
// with BURSTS bursts each and up to IDLE_MS of idle life between bursts, and prints how many passed and the seeds that failed (each with
// what was wrong). Run by bench/interleave.sh.
import { test } from 'node:test';
import { usePages } from '../tests/pages/harness.mjs';
import { playDay } from '../tests/pages/interleave.mjs';

const from = Number(process.env.SEED_FROM || 1);
const count = Number(process.env.SEED_COUNT || 10);
const bursts = Number(process.env.BURSTS || 2);
const idleMs = Number(process.env.IDLE_MS || 3000);
const pages = usePages();

// A page that does not open in time (on a machine loaded far past its cores) says nothing about
// the overlay: that day is played again, up to three times.
async function play(t, seed) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await playDay(pages, t, seed, bursts, idleMs);
    } catch (e) {
      if (attempt === 3) return `seed ${seed}: the page did not open: ${String(e.message).split('\n')[0]}`;
    }
  }
}

test('interleaved days', async (t) => {
  let passed = 0;
  const failed = [];
  for (let seed = from; seed < from + count; seed++) {
    const why = await play(t, seed);
    if (why === null) {
      passed += 1;
    } else {
      failed.push(seed);
      console.log('FAILED ' + why.split('\n').join('\n       '));
    }
    if ((seed - from + 1) % 25 === 0) console.log(`PROGRESS ${seed - from + 1} of ${count}: ${passed} passed`);
  }
  console.log(`RESULT ${passed} ${count} ${failed.join(',')}`);
});
