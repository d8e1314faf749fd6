#!/usr/bin/env bash
# Start-up to the first cat: the program started afresh (a new config folder, the greeting on)
# a few times on one desktop, and for each start the seconds from the start to the hit-box
# window (the native side is up) and to the hit-box taking the cat's size (the page has drawn
# and placed the cat). Run by itself it uses a throw-away openbox desktop; inside
# scripts/wayland-session (mutter or sway) it measures there:
#   flock /tmp/pw-wayland.lock scripts/wayland-session sway -- bench/startup.sh
# PURRWICK_BENCH_STARTS is the number of starts (3).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${PURRWICK_DESKTOP_DIR:-}" ]; then
  exec "$here/../scripts/desktop-session" -- "$0" "$@"
fi
build=$(realpath "${BUILD:-$here/../build}")
bin="$build/purrwick"
# shellcheck source=../tests/e2e/common.sh
. "$here/../tests/e2e/common.sh"
starts=${PURRWICK_BENCH_STARTS:-3}
desk=${PURRWICK_COMPOSITOR:-openbox}

now() { date +%s.%N; }
since() { echo "$(now) - $1" | bc; }
hitbox_sized() {
  local w
  w=$(xdotool search --class '^PurrwickHitbox$' | head -n1) || return 1
  [ -n "$w" ] && [ "$(xwininfo -id "$w" | awk '/Width:/ {print $2}')" != 1 ]
}
for i in $(seq "$starts"); do
  t0=$(now)
  start_program "start$i"
  wait_until 120 sh -c "xdotool search --class '^PurrwickHitbox\$'" || die "start $i: no hit-box"
  native=$(since "$t0")
  wait_until 120 hitbox_sized || die "start $i: the cat never showed"
  cat=$(since "$t0")
  printf '%s start %d: hit-box %.1f s, first cat %.1f s\n' "$desk" "$i" "$native" "$cat"
  kill "$prog"
  wait "$prog" 2>/dev/null || true
  wait_until 20 sh -c "! xdotool search --class '^PurrwickHitbox\$'" || true
done
