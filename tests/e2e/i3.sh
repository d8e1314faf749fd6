#!/usr/bin/env bash
# The cat under i3, whose bar reserves its place with a strut and whose window manager keeps no
# work area, end to end (run it through scripts/desktop-session --no-wm): the overlay covers
# the screen less the bar and the cat stands above the bar, not on it; when the bar goes, the
# overlay takes the whole screen. A screenshot in tests/artifacts/.
#
#   i3.sh PURRWICK
set -euo pipefail

bin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$here/common.sh"

command -v i3 >/dev/null || { echo "skipped: i3 is not installed"; exit 77; }
cat >"$work/i3.config" <<'CFG'
# i3 config file (v4)
bar {
  position bottom
  status_command while :; do echo purrwick; sleep 60; done
}
CFG
i3 -c "$work/i3.config" >"$work/i3.log" 2>&1 &
pids+=("$!")
# i3bar's dock window, and the strut it reserves along the bottom.
bar_window() {
  local w
  for w in $(xdotool search --class '^i3bar$' 2>/dev/null); do
    xprop -id "$w" _NET_WM_STRUT_PARTIAL 2>/dev/null | grep -q '=' && { echo "$w"; return 0; }
  done
  return 1
}
wait_until 20 bar_window || die "no i3bar (log: $(tail -n 5 "$work/i3.log"))"
bar=$(bar_window)
bottom=$(xprop -id "$bar" _NET_WM_STRUT_PARTIAL | sed 's/.*= //' | cut -d, -f4 | tr -d ' ')
read -r sw sh < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
xprop -root _NET_WORKAREA 2>/dev/null | grep -q '=' && echo "note: i3 publishes a work area"
[ "$bottom" -gt 0 ] || die "i3bar reserves nothing ($bottom)"

write_config i3 Tiled
start_program i3
hitbox=$(window_of_class 30 PurrwickHitbox) || die "no hit-box window"
wait_until 60 still || bad "the cat did not come to rest after its greeting"
overlay=$(overlay_window) || die "no overlay"

want="0,0,$sw,$((sh - bottom))"
# (i3bar takes its window down and up again when a tray icon comes: the overlay follows both.)
wait_until 10 sh -c "[ \"\$(xwininfo -id $overlay | awk '/Width:/ {w=\$2} /Height:/ {h=\$2} END {print \"0,0,\" w \",\" h}')\" = $want ]" || true
[ "$(geometry "$overlay")" = "$want" ] && ok "the overlay covers the screen less i3bar ($want)" ||
  bad "the overlay lies at $(geometry "$overlay"), not $want"
# The cat's paws are on the overlay's bottom edge; its box, and the hit-box, reach 13 px lower.
IFS=, read -r _ hy _ hh <<<"$(geometry "$hitbox")"
[ $((hy + hh)) -le $((sh - bottom + 13)) ] && ok "the cat stands above the bar (hit-box bottom $((hy + hh)), the bar at $((sh - bottom)))" ||
  bad "the hit-box reaches $((hy + hh)), into the bar at $((sh - bottom))"
import -window root "$artifacts/i3-cat-above-bar.png" 2>/dev/null || true

# Without the bar, the whole screen (the overlay follows the work area).
i3-msg 'bar mode invisible' >/dev/null 2>&1 || kill "$(pgrep -n i3bar)" 2>/dev/null || true
wait_until 10 sh -c "[ \"\$(xwininfo -id $overlay | awk '/Height:/ {print \$2}')\" = $sh ]" &&
  ok "with the bar gone the overlay takes the whole screen" ||
  bad "the overlay stayed at $(geometry "$overlay") after the bar went"

alive "$prog" || die "the program ended (log: $(tail -n 5 "$work/i3.log"))"
kill "$prog"
finish
