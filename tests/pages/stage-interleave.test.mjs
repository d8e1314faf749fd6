// Behaviours interleaved at random on the fake clock, a few seeded days of them: after every
// burst the cat settles where the user can see it, and a reminder gets through. A failure
// names its seed; `PURRWICK_SEED=<n> node --test tests/pages/stage-interleave.test.mjs` plays
// that day again. bench/interleave.sh plays many.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePages } from './harness.mjs';
import { playDay } from './interleave.mjs';

const pages = usePages();

const seeds = process.env.PURRWICK_SEED ? [Number(process.env.PURRWICK_SEED)] : [11, 29, 2026];

for (const seed of seeds) {
  test(`a seeded day of interleaved behaviours (seed ${seed})`, async (t) => {
    assert.equal(await playDay(pages, t, seed, 6), null);
  });
}
