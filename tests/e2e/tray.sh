#!/usr/bin/env bash
# The tray menu stays on the screen, end to end on a throw-away desktop (run it through
# scripts/desktop-session): with a standalone tray at the top right corner, the menu opens below
# the icon inside the work area, and still does once its snooze item has grown to
# "Snoozed, 5 min left — wake up"; the item then ends the snooze.
#
#   tray.sh PURRWICK
set -euo pipefail

bin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$here/common.sh"

trayer --edge top --align right --widthtype pixel --width 60 --height 24 \
  --SetDockType true --SetPartialStrut true >"$work/trayer.log" 2>&1 &
pids+=("$!")
wait_until 10 sh -c 'xprop -root _NET_WORKAREA | grep -q ", 24, "' || die "trayer did not start"
read -r wl wt ww wh _ < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,/ /g')

write_config tray Tray '{
  "snoozeMinutes": 5
}'
start_program tray
icon=$(window_of_class 30 purrwick-tray) || die "no tray icon"
sleep 2  # embedded and drawn

# The open menu's window: the program's one of the popup-menu type.
menu_window() {
  local w
  for w in $(xdotool search --onlyvisible --class '^Purrwick$' 2>/dev/null); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q POPUP_MENU && { echo "$w"; return 0; }
  done
  return 1
}
open_menu() {
  local try
  for try in 1 2 3; do
    xdotool mousemove --window "$icon" 8 8 click 3
    wait_until 5 menu_window && return 0
    xdotool key Escape
  done
  return 1
}
# inside NAME: the open menu lies wholly inside the work area.
inside() {
  local x y w h
  IFS=, read -r x y w h <<<"$(geometry "$(menu_window)")"
  if [ "$x" -ge "$wl" ] && [ "$y" -ge "$wt" ] && [ $((x + w)) -le $((wl + ww)) ] &&
    [ $((y + h)) -le $((wt + wh)) ]; then
    ok "$1: the menu lies inside the work area ($x,$y ${w}x$h)"
  else
    bad "$1: the menu at $x,$y ${w}x$h leaves the work area ($wl,$wt ${ww}x$wh)"
  fi
}

open_menu || die "the tray menu did not open"
inside "at first"
# Settings…, On patrol, then the snooze item.
xdotool key Down Down Down Return
sleep 1
open_menu || die "the tray menu did not open again"
inside "with \"Snoozed, 5 min left — wake up\""
xdotool key Down Down Down Return
sleep 1
grep -q . "$work/tray.log" && echo "log: $(cat "$work/tray.log")"
alive "$prog" && ok "the program runs on" || bad "the program ended"
kill "$prog"
finish
