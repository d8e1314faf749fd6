#!/usr/bin/env bash
# The program on a Wayland desktop through XWayland, end to end (run it through
# scripts/wayland-session mutter or sway): the cat is drawn into the overlay (and, under sway,
# on the compositor's own screen); a click beside the cat goes through the overlay to the window
# below; a right click on the cat opens the settings window; under sway with swaybar, the tray
# icon is drawn there. Screenshots in tests/artifacts/.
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

# ---- sway: the tray icon on swaybar -------------------------------------------------------------
# swaybar is the StatusNotifier watcher and host on the session bus. The item is registered there,
# and its pixmap drawn: the icon's cream fur in the bar's right end, where the tray is, while the
# program runs and not once it has gone (a bar that cannot draw the item shows a red dot).
registered_items() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:RegisteredStatusNotifierItems 2>/dev/null
}
tray_fur() {  # PNG: the icon's fur pixels in the bottom right corner, where the tray is
  local sw sh
  read -r sw sh < <(identify -format '%w %h' "$1")
  convert "$1" -crop "160x40+$((sw - 160))+$((sh - 40))" +repage -fuzz 3% -fill black \
    +opaque "$fur" -fill white -opaque "$fur" -format '%[fx:round(mean*w*h)]' info:
}
item_registered() { registered_items | grep -q "StatusNotifierItem-$prog-"; }
item_gone() { ! item_registered; }
swaybar_tray_shown() {
  phase "sway: the tray icon on swaybar"
  wait_until 20 item_registered && ok "sway: the item is registered with swaybar" ||
    bad "sway: swaybar does not know the item ($(registered_items | tr -s ' \n' ' '))"
  sleep 1  # drawn
  grim "$artifacts/wayland-sway-tray.png" 2>/dev/null || true
}
swaybar_tray_gone() {
  local with without
  wait_until 10 item_gone || true
  sleep 1
  grim "$work/tray-gone.png" 2>/dev/null || true
  with=$([ -s "$artifacts/wayland-sway-tray.png" ] && tray_fur "$artifacts/wayland-sway-tray.png" || echo 0)
  without=$([ -s "$work/tray-gone.png" ] && tray_fur "$work/tray-gone.png" || echo 0)
  [ "$with" -ge 20 ] && [ $((without * 4)) -lt "$with" ] &&
    ok "sway: swaybar draws the icon's pixmap ($with fur pixels in the tray, $without once the program has gone)" ||
    bad "sway: no icon in swaybar's tray ($with fur pixels with the program, $without without)"
}
bar=0
[ "$desk" = sway ] && pgrep -x swaybar >/dev/null && command -v grim >/dev/null && bar=1
[ $bar = 1 ] && swaybar_tray_shown

alive "$prog" || die "the program ended (log: $(tail -n 5 "$work/way.log"))"
kill "$prog"
wait_until 10 sh -c "! xdotool search --class '^PurrwickHitbox\$' | grep -q ." || true
[ $bar = 1 ] && swaybar_tray_gone

finish
