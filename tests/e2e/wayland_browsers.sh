#!/usr/bin/env bash
# Native Wayland browsers, end to end (run it through scripts/wayland-session mutter or sway):
# Chromium (--ozone-platform=wayland) and Firefox ESR (MOZ_ENABLE_WAYLAND=1) are no X11
# windows, so the program knows the page in front only as the accessibility frame the browser
# marks active. The real program watches a page served on 127.0.0.1 with a budget of 0 minutes:
# in close mode, the watched tab brought to the front is read by its address, met, and exactly
# that tab closed by its own close button, the other tab kept. In Firefox the page is first met
# in nag mode, which only asks and leaves the tab open.
#
# A browser marks its frame active only while it holds the keyboard focus (Chromium only from
# the first move of the focus inside it, here the tab switch), and a headless compositor has no
# keyboard: under sway wtype holds a virtual keyboard for the whole run and types the tab
# switches; mutter, which has no virtual-keyboard protocol, is typed on through its
# remote-desktop service (REMOTE_KEYBOARD).
#
#   wayland_browsers.sh PURRWICK BROWSER_TOOL REMOTE_KEYBOARD
set -euo pipefail

bin=$(realpath "$1")
tool=$(realpath "$2")
remote_keyboard=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$here/common.sh"

desk=${PURRWICK_COMPOSITOR:-wayland}
# The newest trail entry of a kind: "detail".
last_detail() {
  status_js 'const e = s.trail.filter((x) => x.event === a[0]).pop(); console.log(e ? e.detail : "");' "$1"
}
# The page in front as the program last read it: an accessibility frame (a negative id) whose
# address holds PATH.
reads_frame() {
  status_js 'const f = s.foreground; process.exit(f && f.hwnd < 0 && f.url.includes(a[0]) ? 0 : 1);' "$1"
}
# ---- the browsers' frames as accessibility shows them -------------------------------------------
ax_bus=$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
  --method org.a11y.Bus.GetAddress 2>/dev/null | sed -n "s/^('\(.*\)',)$/\1/p")
[ -n "$ax_bus" ] || die "no accessibility bus"
ax() { gdbus call -a "$ax_bus" --timeout 1 "$@" 2>/dev/null </dev/null; }
# The (bus, path) pairs of a reply, one a line (gdbus names the type of the first one only).
refs() { grep -oE "\('[^']*', (objectpath )?'[^']*'\)" | sed -E "s/\('([^']*)', (objectpath )?'([^']*)'\)/\1 \3/"; }
name_of() { ax -d "$1" -o "$2" -m org.freedesktop.DBus.Properties.Get org.a11y.atspi.Accessible Name | sed -n "s/^(<'\(.*\)'>,)$/\1/p"; }
# frames APP: "active|name" of each top-level frame of the application named APP (Chromium,
# Firefox); active is 1 when the frame bears the ACTIVE state.
frames() {
  local bus path b p states
  while read -r bus path; do
    [ "$(name_of "$bus" "$path")" = "$1" ] || continue
    while read -r b p; do
      states=$(ax -d "$b" -o "$p" -m org.a11y.atspi.Accessible.GetState | grep -o '[0-9]\+' | sed -n 2p)
      echo "$(((${states:-0} >> 1) & 1))|$(name_of "$b" "$p")"
    done < <(ax -d "$bus" -o "$path" -m org.a11y.atspi.Accessible.GetChildren | refs)
  done < <(ax -d org.a11y.atspi.Registry -o /org/a11y/atspi/accessible/root \
    -m org.a11y.atspi.Accessible.GetChildren | refs)
}
# shows APP PATH: a frame of the application is active and shows the page at PATH;
# frame_named APP PATH: a frame shows it, active or not.
# (grep -q ends early: the list is read whole first, or the pipe would break under it.)
shows() { grep -q "^1|Watched $2 " <<<"$(frames "$1")"; }
frame_named() { grep -q "|Watched $2 " <<<"$(frames "$1")"; }

# ---- a keyboard on the seat -----------------------------------------------------------------------
case "$desk" in
  sway)
    command -v wtype >/dev/null || die "sway: wtype is not installed (scripts/bootstrap)"
    # A virtual keyboard held for the whole run: without one the seat has none, and no window
    # the keyboard focus.
    wtype -s 100000000 &
    pids+=("$!")
    # press KEY[+KEY...]: the keys held in order and let go, as one chord.
    press() {
      local keys=() k
      IFS=+ read -r -a keys <<<"$1"
      local args=()
      for k in "${keys[@]:0:${#keys[@]}-1}"; do args+=(-M "$k"); done
      args+=(-k "${keys[-1]}")
      for k in "${keys[@]:0:${#keys[@]}-1}"; do args+=(-m "$k"); done
      wtype "${args[@]}"
    }
    ;;
  mutter)
    # Through two pipes: bash keeps one coprocess at a time, and the browser tool is that one.
    mkfifo "$work/keys.in" "$work/keys.out"
    "$remote_keyboard" <"$work/keys.in" >"$work/keys.out" &
    pids+=("$!")
    exec {keys_in}>"$work/keys.in" {keys_out}<"$work/keys.out"
    read -r -t 10 -u "$keys_out" answer || answer="no answer"
    [ "$answer" = ready ] || die "mutter: no remote-desktop keyboard ($answer)"
    press() {
      local answer
      echo "$1" >&"$keys_in"
      read -r -t 10 -u "$keys_out" answer && [ "$answer" = ok ]
    }
    ;;
  *) die "unknown compositor $desk" ;;
esac

start_browser_tool MOZ_ENABLE_WAYLAND=1

# ---- the program: close mode, a three-second countdown ------------------------------------------
phase "the program under $desk"
write_config wb Way '{
  "mode": "close", "countdownSeconds": 3, "snoozeMinutes": 5,
  "pollMs": 500, "urlPollMs": 500,
  "sites": [{"url": "127.0.0.1:'"$port"'/watched", "minutes": 0, "enabled": true}],
  "bedtime": {"enabled": false, "from": "23:00", "to": "05:00"}
}'
inspector="127.0.0.1:$(free_port)"
WEBKIT_INSPECTOR_HTTP_SERVER=$inspector start_program wb
window_of_class 30 PurrwickHitbox >/dev/null || die "no hit-box window (log: $(tail -n 5 "$work/wb.log"))"
wait_until 30 call status || die "the program does not answer"

# open_browser KIND APP ARGS...: a browser with the other page in front and the watched one
# behind it, and the watched tab brought to the front, its frame marked active. Chromium marks
# it on the tab switch; Firefox takes the first key as the focus and switches on the next.
# Each failure here is told and ends the browser's round.
open_browser() {
  local kind=$1 app=$2 try
  shift 2
  phase "$desk: $kind"
  echo "$kind $* {server}/other {server}/watched" >&"${BROWSERS[1]}"
  read -r -t 30 -u "${BROWSERS[0]}" _ _ || die "no $kind started"
  wait_until 60 frame_named "$app" /other ||
    { bad "$desk: $kind: no frame in accessibility ($(frames "$app" | tr '\n' ' '))"; return 1; }
  busts=$(trail_count "time up")
  closes=$(trail_count closed)
  for try in 1 2 3; do
    frame_named "$app" /watched && break
    press ctrl+Page_Down || true
    wait_until 3 shows "$app" /watched && break
  done
  shows "$app" /watched ||
    { bad "$desk: $kind: the watched tab is not in front in an active frame ($(frames "$app" | tr '\n' ' '))"; return 1; }
  wait_until 10 reads_frame /watched && ok "$desk: $kind: the watched tab is read through its frame, by its address" ||
    { bad "$desk: $kind: the program does not read the watched frame ($(call status | head -c 300))"; return 1; }
  wait_until 10 more_than "time up" "$busts" && ok "$desk: $kind: the spent page is met" ||
    { bad "$desk: $kind: the spent page was never met"; return 1; }
}
# closed_exactly KIND APP: the cat closed the watched tab by its button and the other tab is in
# front, the only one left.
closed_exactly() {
  local kind=$1 app=$2 how
  wait_until 30 more_than closed "$closes" ||
    { bad "$desk: $kind: the watched tab stayed open (trail: $(trail_tail 4); frames: $(frames "$app" | tr '\n' ' '))"; return 1; }
  how=$(last_detail closed)
  [ "$how" = "pressed the tab's X" ] && ok "$desk: $kind: the cat closes the watched tab by its button" ||
    bad "$desk: $kind: the tab was closed otherwise ($how)"
  wait_until 5 shows "$app" /other || true
  # A tab switch that leaves it in front: it is the only tab, its window still open.
  press ctrl+Page_Down || true
  sleep 1
  shows "$app" /other && [ "$(frames "$app" | grep -c '|Watched ')" = 1 ] &&
    ok "$desk: $kind: the other tab is kept, and it is the only one" ||
    bad "$desk: $kind: after the close the browser shows $(frames "$app" | tr '\n' ' ')"
}
stop_browser() {
  echo stop >&"${BROWSERS[1]}"
  read -r -t 60 -u "${BROWSERS[0]}" _ || die "the browsers did not stop"
}

# ---- Chromium: met and closed --------------------------------------------------------------------
open_browser chromium Chromium --ozone-platform=wayland && closed_exactly chromium Chromium || true
stop_browser

# ---- Firefox: nag mode only asks, then close mode closes -----------------------------------------
set_mode nag
if open_browser firefox Firefox; then
  sleep 4  # longer than the countdown
  shows Firefox /watched && [ "$(trail_count closed)" = "$closes" ] &&
    ok "$desk: firefox: nag mode only asks, the tab stays open" ||
    bad "$desk: firefox: nag mode closed the tab ($(frames Firefox | tr '\n' ' '))"
  busts=$(trail_count "time up")
  set_mode close
  if wait_until 10 more_than "time up" "$busts"; then
    closed_exactly firefox Firefox || true
  else
    bad "$desk: firefox: the spent page was not met again in close mode"
  fi
fi
stop_browser

alive "$prog" || die "the program ended (log: $(tail -n 5 "$work/wb.log"))"
kill "$prog"
finish
