#!/usr/bin/env bash
# The writers of config.json interleaved on the fake clock (native/tests/app_config_interleave_test.cpp)
# for many seeds, in SHARDS runs side by side (each writes its own config folders; most of a
# seed's time is spent waiting for its writes to reach the disk). Prints how many seeds ran, how
# many shards failed (with the first failure), and how long it took.
set -euo pipefail
seeds="${SEEDS:-1000}"
shards="${SHARDS:-4}"
tests="${BUILD:-build}/unit_tests"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
per=$(( (seeds + shards - 1) / shards ))
start=$(date +%s.%N)
pids=()
for ((i = 0; i < shards; i++)); do
  first=$((1 + i * per))
  count=$(( first + per - 1 > seeds ? seeds - first + 1 : per ))
  [ "$count" -gt 0 ] || continue
  PURRWICK_INTERLEAVE_FIRST_SEED=$first PURRWICK_INTERLEAVE_SEEDS=$count "$tests" \
    --gtest_filter='ConfigInterleave.*' --gtest_brief=1 >"$out/$i.log" 2>&1 &
  pids+=("$!:$i")
done
failed=0
for entry in "${pids[@]}"; do
  if ! wait "${entry%%:*}"; then
    failed=$((failed + 1))
    cat "$out/${entry##*:}.log" >&2
  fi
done
end=$(date +%s.%N)
printf 'config writers interleaved: %s seeds in %s shards, %s failed, %.0f s\n' "$seeds" "$shards" \
  "$failed" "$(echo "$end - $start" | bc)"
[ "$failed" -eq 0 ]
