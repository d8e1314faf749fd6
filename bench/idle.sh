#!/usr/bin/env bash
# What the idle cat costs: the CPU share and the memory (PSS) of the whole program (the main
# process with its WebKit web and network processes) over a minute each while the cat sits,
# follows the pointer along the floor, holds a focus session's placard, sleeps (snoozed) and is
# hidden, and sits again once the note popup was opened and closed, on a throw-away desktop
# with a compositing manager; and the
# same pet page in a Chromium app window of the same size as the reference, told the same
# things by a stand-in host. For each state it prints the CPU of the program's process group,
# of the X server and of the compositing manager, their sum, the PSS and the process count, for
# the program and for Chromium, and the program's share of Chromium's figures in the same run.
# PURRWICK_BENCH_SECONDS changes the minute, PURRWICK_HIDDEN_SECONDS the hidden rows' 90 s.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${PURRWICK_DESKTOP_DIR:-}" ]; then
  exec "$here/../scripts/desktop-session" -- "$0" "$@"
fi

seconds=${PURRWICK_BENCH_SECONDS:-60}
# A hidden cat costs a few clock ticks a minute: its row is longer, so that they can be told.
hidden_seconds=${PURRWICK_HIDDEN_SECONDS:-90}
# shellcheck source=idle-desktop
. "$here/idle-desktop"

rows=()
# measure WHO STATE PID [SECONDS]: one row of the table.
measure() {
  local r
  r=$(node "$here/idle-sample.mjs" "$3" "${4:-$seconds}" "$xserver" "$compositor")
  rows+=("$1|$2|$r")
  echo "  $1, $2: $r" >&2
}

read -r _ _ ww wh _ < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,/ /g')

# sweep_pointer: moves the pointer to and fro along the floor until killed, a step every 50 ms.
sweep_pointer() {
  local x=300 dx=12
  while :; do
    xdotool mousemove "$x" $((wh - 300))
    x=$((x + dx))
    [ "$x" -gt $((ww - 300)) ] && dx=-12
    [ "$x" -lt 300 ] && dx=12
    sleep 0.05
  done
}
# following WHO PID: one row while the pointer sweeps.
following() {
  sweep_pointer &
  local sweeper=$!
  sleep 3
  measure "$1" following "$2"
  kill "$sweeper"
  wait "$sweeper" 2>/dev/null || true
  xdotool mousemove 0 0
}

# ---- the program --------------------------------------------------------------------------------
# Snooze and hide are asked for the way a page asks, through WebKit's remote inspector; its
# connection is closed again before anything is measured.
echo "purrwick: greeting, then sitting" >&2
start_resting_cat
call() { node "$here/../tests/e2e/invoke.mjs" "$inspector" /pet.html "$@" >/dev/null; }
measure purrwick sitting "$prog"
cfg=$(node "$here/../tests/e2e/invoke.mjs" "$inspector" /pet.html get_config)
# follow_config on|off: the configuration with following (and the walking it needs) on or off.
follow_config() {
  node -e 'const c = JSON.parse(process.argv[1]); c.cat.follow = c.cat.wander = process.argv[2] === "on";
    console.log(JSON.stringify({ cfg: c }));' "$cfg" "$1"
}
call save_config "$(follow_config on)"
following purrwick "$prog"
call save_config "$(follow_config off)"
call start_session '{"minutes": 60}'
sleep 8  # the walk to the middle, the duck and the rise
measure purrwick placard "$prog"
call stop_session
sleep 3
call snooze '{"minutes": 30}'
sleep 10  # "Off duty", then asleep
measure purrwick sleeping "$prog"
call set_cat_visible '{"visible": false}'
sleep 30  # a page just hidden lets memory go once (a collection, pages handed back)
measure purrwick hidden "$prog" "$hidden_seconds"
# The note popup, opened and closed once: it stays, hidden, for its next opening.
call set_cat_visible '{"visible": true}'
call open_note '{"x": 600, "y": 500}'
wait_until 30 window_exists '^Purrwick — Note$' || die "the note popup did not open"
sleep 5
call close_note
sleep 30
measure purrwick "note shut" "$prog"
kill "$prog"
wait "$prog" 2>/dev/null || true

# ---- the reference: the same page in a Chromium app window --------------------------------------
node "$here/pet-reference.mjs" >"$work/pages.out" 2>&1 &
pids+=("$!")
wait_until 90 grep -q '^server ' "$work/pages.out" || die "the reference page server did not start"
pages=$(awk '/^server / {print $2}' "$work/pages.out")
coproc BROWSERS { exec "$build/browser_tool"; }
pids+=("$BROWSERS_PID")
read -r -t 30 -u "${BROWSERS[0]}" _ _ || die "the browser tool did not start"
echo "chromium --app=$pages/pet.html --window-position=0,0 --window-size=$ww,$wh" >&"${BROWSERS[1]}"
read -r -t 30 -u "${BROWSERS[0]}" _ browser || die "no browser started"
wait_until 60 window_exists '^Purrwick$' || die "no Chromium window with the pet page"
# emit NAME PAYLOAD: the event, to the page (it must be listening).
emit() {
  local heard
  heard=$(node -e '
    fetch(process.argv[1] + "/bench-emit", { method: "POST", body: JSON.stringify([process.argv[2], JSON.parse(process.argv[3])]) })
      .then((r) => r.text()).then((t) => console.log(t));' "$pages" "$1" "$2")
  [ "$heard" -gt 0 ] || die "the page did not hear $1"
}
echo "chromium: greeting, then sitting" >&2
sleep 15
measure chromium sitting "$browser"
cat_with() { node -e 'const on = process.argv[1] === "on"; console.log(JSON.stringify({ cat: { scale: 1,
  speed: 1, wander: on, sleepy: false, typeAlong: false, follow: on, greetingName: "Bench", coat: "cream" } }))' "$1"; }
emit config-changed "$(cat_with on)"
following chromium "$browser"
emit config-changed "$(cat_with off)"
# The program's watcher says how the session stands once a second; so does this loop.
( left=3600; while :; do emit session "{\"running\": true, \"remaining\": $left, \"total\": 3600}"; left=$((left - 1)); sleep 1; done ) &
ticker=$!
sleep 8
measure chromium placard "$browser"
kill "$ticker"
wait "$ticker" 2>/dev/null || true
emit session '{"running": false}'
sleep 3
emit snoozed '{"minutes": 30}'
sleep 10
measure chromium sleeping "$browser"
emit pet-visible false
sleep 30
measure chromium hidden "$browser" "$hidden_seconds"
echo stop >&"${BROWSERS[1]}"

# ---- the table ----------------------------------------------------------------------------------
node "$here/idle-table.mjs" "${rows[@]}"
