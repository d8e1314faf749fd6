#!/usr/bin/env bash
# Seeded random days of interleaved overlay behaviours on the fake clock (the page tests' own
# driver, tests/pages/interleave.mjs), many more than the page tests play: prints how many
# passed and the seeds that failed. SEEDS (1000), BURSTS per day (2), IDLE_MS of idle life
# between bursts (3000), JOBS browsers at once (3).
set -euo pipefail
cd "$(dirname "$0")/.."
seeds=${SEEDS:-1000}
bursts=${BURSTS:-2}
idle=${IDLE_MS:-3000}
jobs=${JOBS:-3}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
per=$(( (seeds + jobs - 1) / jobs ))
start=$(date +%s)
for ((j = 0; j < jobs; j++)); do
  from=$(( 1 + j * per ))
  count=$(( seeds - j * per < per ? seeds - j * per : per ))
  (( count > 0 )) || continue
  SEED_FROM=$from SEED_COUNT=$count BURSTS=$bursts IDLE_MS=$idle \
    node --test --test-reporter=tap bench/interleave.mjs > "$out/$j.log" 2>&1 &
done
wait || true
passed=0; total=0; failed=()
for f in "$out"/*.log; do
  line=$(grep -o 'RESULT [0-9]* [0-9]* [0-9,]*' "$f" | tail -1 || true)
  if [ -z "$line" ]; then echo "a runner did not finish: $f"; tail -20 "$f"; continue; fi
  read -r _ p n s <<< "$line"
  passed=$((passed + p)); total=$((total + n))
  [ -n "${s:-}" ] && failed+=("$s")
  grep -A3 '^# FAILED' "$f" | sed 's/^# //' || true
done
echo "interleave: $passed of $total seeded days passed ($bursts bursts each) in $(( $(date +%s) - start )) s"
[ ${#failed[@]} -eq 0 ] || echo "interleave: failed seeds: ${failed[*]}"
