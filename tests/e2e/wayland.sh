#!/usr/bin/env bash
# The program on a Wayland desktop through XWayland, end to end (run it through
# scripts/wayland-session mutter or sway): the cat is drawn into the overlay (and, under sway,
# on the compositor's own screen); a click beside the cat goes through the overlay to the window
# below; a right click on the cat opens the settings window. Screenshots in tests/artifacts/.
#
#   wayland.sh PURRWICK
set -euo pipefail

bin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$here/common.sh"

desk=${PURRWICK_COMPOSITOR:-wayland}
fur_in() {  # PNG X Y W H: the cat's fur pixels in that rectangle of the image
  count_colour "$1" "${4}x${5}+${2}+${3}" "$fur"
}

# ---- the program, the cat staying where it is ---------------------------------------------------
mkdir -p "$work/way/config/app.purrwick.desktop"
cat >"$work/way/config/app.purrwick.desktop/config.json" <<JSON
{
  "enabled": true, "mode": "nag", "sites": [],
  "cat": {"scale": 1, "speed": 1, "wander": false, "sleepy": false, "typeAlong": false,
          "follow": false, "greetingName": "Way", "coat": "cream"},
  "bedtime": {"enabled": false, "from": "23:00", "to": "05:00"}
}
JSON
phase "the program under $desk"
start_program way
wait_until 30 sh -c "xdotool search --class '^PurrwickHitbox\$'" || die "no hit-box window (log: $(tail -n 5 "$work/way.log"))"
hitbox=$(xdotool search --class '^PurrwickHitbox$' | head -n1)
wait_until 60 still || bad "the cat did not come to rest after its greeting"
overlay=$(overlay_window) || die "no overlay window"

# ---- the cat drawn ----------------------------------------------------------------------------
IFS=, read -r hx hy hw hh <<<"$(geometry "$hitbox")"
shot="$artifacts/wayland-$desk-overlay.png"
import -window "$overlay" "$shot" 2>/dev/null || true
lit=$([ -s "$shot" ] && fur_in "$shot" "$hx" "$hy" "$hw" "$hh" || echo 0)
[ "$lit" -gt 500 ] && ok "$desk: the cat is drawn into the overlay ($lit fur pixels)" ||
  bad "$desk: the overlay shows no cat ($lit fur pixels where the hit-box is)"
if [ "$desk" = sway ] && command -v grim >/dev/null; then
  screen="$artifacts/wayland-sway-screen.png"
  grim "$screen" 2>/dev/null || true
  lit=$([ -s "$screen" ] && fur_in "$screen" "$hx" "$hy" "$hw" "$hh" || echo 0)
  [ "$lit" -gt 500 ] && ok "sway: the cat is on the screen ($lit fur pixels)" ||
    bad "sway: no cat on the screen ($lit fur pixels)"
fi

# ---- a click beside the cat reaches the window below the overlay ------------------------------
xev -geometry 400x300+100+100 -name 'Purrwick probe' -event button >"$work/xev.log" 2>&1 &
pids+=("$!")
wait_until 10 window_exists '^Purrwick probe$' || die "no probe window"
probe=$(visible_window '^Purrwick probe$')
sleep 1
IFS=, read -r px py pw ph <<<"$(geometry "$probe")"
# A point of the probe away from the cat (the hit-box), the overlay above it.
cx=$((px + 20)) cy=$((py + 20))
if [ $cx -ge "$hx" ] && [ $cx -lt $((hx + hw)) ] && [ $cy -ge "$hy" ] && [ $cy -lt $((hy + hh)) ]; then
  cx=$((px + pw - 20))
fi
above "$overlay" "$(frame_of "$probe")" 2>/dev/null || echo "note: the overlay is not stacked above the probe"
xdotool mousemove "$cx" "$cy" click 1
wait_until 5 grep -q ButtonPress "$work/xev.log" &&
  ok "$desk: a click beside the cat goes through the overlay" ||
  bad "$desk: the click beside the cat did not reach the window below"
kill %?xev 2>/dev/null || kill "$(pgrep -n xev)" 2>/dev/null || true

# ---- a right click on the cat opens the settings window ---------------------------------------
IFS=, read -r hx hy hw hh <<<"$(geometry "$hitbox")"
xdotool mousemove $((hx + hw / 2)) $((hy + hh / 2)) click 3
wait_until 15 window_exists '^Purrwick — Settings$' &&
  ok "$desk: a right click on the cat opens the settings window" ||
  bad "$desk: no settings window after a right click on the cat"

alive "$prog" || die "the program ended (log: $(tail -n 5 "$work/way.log"))"
kill "$prog"
finish
