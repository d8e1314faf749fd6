#!/usr/bin/env bash
# What a page that retitles itself (a mail or chat page's unread counter; the test page does so
# every 300 ms) costs the program against a static page: the real program on a throw-away desktop
# with a real browser in front and the cat hidden, its CPU (the program's own process, every
# thread; WebKit's processes apart) over a span with each page in front, in per cent of one core,
# and its busiest threads.
#
#   bench/retitle.sh [chromium|firefox]   (BUILD=build-dir, SPAN=seconds, default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
if [ "${PURRWICK_DESKTOP_DIR:-}" = "" ]; then
  exec scripts/desktop-session "$0" "$@"
fi
browser=${1:-chromium}
span=${SPAN:-60}
bin=$(realpath "$build/purrwick")
tool=$(realpath "$build/browser_tool")
. tests/e2e/common.sh

# cpu_ticks PID: the process's user and system time so far, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# threads PID: each thread's id, name and CPU ticks so far.
threads() {
  local t
  for t in /proc/"$1"/task/*; do
    echo "${t##*/} $(tr ' ' _ <"$t/comm") $(awk '{print $14 + $15}' "$t/stat")"
  done
}
# share PID: its CPU over the span, in per cent of one core; the busiest threads on stderr.
share() {
  local t0 t1 s0=$SECONDS
  t0=$(cpu_ticks "$1")
  threads "$1" >"$work/threads0"
  sleep "$span"
  t1=$(cpu_ticks "$1")
  threads "$1" >"$work/threads1"
  local s=$((SECONDS - s0)) hz
  hz=$(getconf CLK_TCK)
  join "$work/threads0" "$work/threads1" 2>/dev/null |
    awk -v hz="$hz" -v s="$s" '{d = $5 - $3; if (d > 0) printf "  thread %s %s: %.2f %%\n", $1, $2, 100 * d / hz / s}' |
    sort -t: -k2 -rn | head -n 4 >&2
  awk -v d=$((t1 - t0)) -v hz="$hz" -v s="$s" 'BEGIN {printf "%.2f", 100 * d / hz / s}'
}

coproc BROWSERS { exec "$tool"; }
pids+=("$BROWSERS_PID")
read -r -t 30 -u "${BROWSERS[0]}" _ base || die "the page server did not start"
mkdir -p "$work/bench/config/app.purrwick.desktop"
# Watched, but neither page is the site: every tick reads the address and matches nothing.
cat >"$work/bench/config/app.purrwick.desktop/config.json" <<JSON
{"enabled": true, "mode": "close", "pollMs": 1000, "urlPollMs": 1500,
 "sites": [{"url": "${base#http://}/elsewhere", "minutes": 30, "enabled": true}],
 "cat": {"scale": 1, "speed": 1, "wander": false, "sleepy": false, "typeAlong": false,
         "follow": false, "greetingName": "Bench", "coat": "cream"}}
JSON
inspector="127.0.0.1:$(free_port)"
WEBKIT_INSPECTOR_HTTP_SERVER=$inspector start_program bench
echo "$browser {server}/static" >&"${BROWSERS[1]}"
read -r -t 30 -u "${BROWSERS[0]}" _ _ || die "no browser started"
wait_until 60 window_exists '^Watched /static' || die "no browser window"
xdotool windowactivate --sync "$(visible_window '^Watched /static')"
sleep 10  # the cat's greeting and the first searches are not the steady cost
# The cat hidden, what is left is the patrol's: the cat's own life would drown it.
node tests/e2e/invoke.mjs "$inspector" /pet.html set_cat_visible '{"visible": false}' >/dev/null
sleep 2
still=$(share "$prog")
echo "window {server}/counter?retitle" >&"${BROWSERS[1]}"
read -r -t 60 -u "${BROWSERS[0]}" _ || die "no second window"
wait_until 60 window_exists ') Watched /counter' || die "the page does not retitle"
xdotool windowactivate --sync "$(visible_window ') Watched /counter')"
sleep 5
moving=$(share "$prog")
ratio=$(awk -v a="$moving" -v b="$still" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')
echo "$browser, the program over ${span} s each: static page $still % of a core," \
  "page retitling every 300 ms $moving % (${ratio}x)"
