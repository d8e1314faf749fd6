#!/usr/bin/env bash
# The program on a Wayland desktop through XWayland, end to end (run it through
# scripts/wayland-session mutter or sway): the cat is drawn into the overlay (and, under sway,
# on the compositor's own screen); a click beside the cat goes through the overlay to the window
# below; a right click on the cat opens the settings window; a double click opens the note popup
# above the cat; under sway with swaybar, the tray icon is drawn there; a watched tab of an X11
# Chromium is closed by the cat while the other tab of its window stays. Screenshots in
# tests/artifacts/.
#
#   wayland.sh PURRWICK BROWSER_TOOL
set -euo pipefail

bin=$(realpath "$1")
tool=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$here/common.sh"

desk=${PURRWICK_COMPOSITOR:-wayland}
fur_in() {  # PNG X Y W H: the cat's fur pixels in that rectangle of the image
  count_colour "$1" "${4}x${5}+${2}+${3}" "$fur"
}

# ---- the program, the cat staying where it is ---------------------------------------------------
# The page server first: the watched site's address holds its port. Nothing shows that page
# until the browser comes at the end.
start_browser_tool
write_config way Way '{
  "mode": "close", "countdownSeconds": 2, "snoozeMinutes": 5,
  "pollMs": 1000, "urlPollMs": 1500,
  "sites": [{"url": "127.0.0.1:'"$port"'/watched", "minutes": 0, "enabled": true}],
  "bedtime": {"enabled": false, "from": "23:00", "to": "05:00"}
}'
phase "the program under $desk"
inspector="127.0.0.1:$(free_port)"
WEBKIT_INSPECTOR_HTTP_SERVER=$inspector start_program way
hitbox=$(window_of_class 30 PurrwickHitbox) || die "no hit-box window (log: $(tail -n 5 "$work/way.log"))"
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

# ---- the note popup above the cat, each time it opens ----------------------------------------
# Under sway a floating window is centred when it maps, whatever place it asked for: the popup
# is put above the cat all the same, at its first opening (the window built) and at the next
# (the window shown again).
note_title='^Purrwick — Note$'
box_ready() {
  [ "$(node "$here/invoke.mjs" "$inspector" /note.html --eval \
    "document.activeElement && document.activeElement.id" 2>/dev/null)" = '"text"' ]
}
for opening in first second; do
  wait_until 30 still || bad "the cat did not come to rest (hit-box at $(geometry "$hitbox"))"
  IFS=, read -r hx hy hw hh <<<"$(geometry "$hitbox")"
  if ! cat_opens "$note_title"; then
    bad "$desk: a double click on the cat opened no popup"
    break
  fi
  note=$(visible_window "$note_title")
  wait_until 5 popup_above_cat "$note" &&
    ok "$desk: the popup stands above the cat at its $opening opening ($popup_at, cat at $hx,$hy ${hw}x$hh)" ||
    bad "$desk: at its $opening opening the popup is at $popup_at, the cat at $hx,$hy ${hw}x$hh"
  wait_until 20 box_ready || bad "$desk: the popup's box never took the focus"
  xdotool key Escape
  wait_until 10 sh -c "! xdotool search --onlyvisible --name '$note_title' | grep -q ." ||
    { bad "$desk: Escape did not close the popup"; break; }
done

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

# ---- sway: the cat stands above swaybar ----------------------------------------------------------
# swaybar is a Wayland surface with no X11 strut, and sway's XWayland publishes no work area: the
# room the bar leaves is what sway's IPC says of the visible workspace. The overlay ends above the
# bar, and the cat at rest with it (its paws on the overlay's bottom edge; its box, and the
# hit-box, reach 13 px lower).
usable_bottom() {  # the bottom of the visible workspace's area, as sway gives it
  swaymsg -t get_workspaces -r 2>/dev/null | node -e '
    let s = ""; process.stdin.on("data", d => s += d).on("end", () => {
      const w = JSON.parse(s).find(w => w.visible);
      console.log(w ? w.rect.y + w.rect.height : "");
    });'
}
overlay_above_bar() {
  local ox oy ow oh
  IFS=, read -r ox oy ow oh <<<"$(geometry "$overlay")"
  [ -n "$floor" ] && [ "$floor" -lt "$screen_h" ] && [ $((oy + oh)) -le "$floor" ] &&
    [ $((oy + oh)) -gt $((floor - 4)) ]
}
if [ $bar = 1 ]; then
  floor=$(usable_bottom)
  screen_h=$(xwininfo -root | awk '/Height:/ {print $2}')
  if wait_until 10 overlay_above_bar && wait_until 30 still; then
    IFS=, read -r hx hy hw hh <<<"$(geometry "$hitbox")"
    [ $((hy + hh)) -le $((floor + 13)) ] &&
      ok "sway: the overlay and the cat stand above swaybar (the cat's bottom at $((hy + hh)), the bar from $floor of $screen_h)" ||
      bad "sway: the cat stands on swaybar (its bottom at $((hy + hh)), the bar from $floor)"
  else
    bad "sway: the overlay is not above swaybar (overlay $(geometry "$overlay"), the bar from ${floor:-?} of $screen_h)"
  fi
fi

# ---- a watched tab of an X11 Chromium is closed ----------------------------------------------
# Chromium as an X11 client of XWayland, the watched tab in front and another one behind it:
# the cat counts down and closes the watched tab; the window stays with the other one.
phase "$desk: a watched tab in Chromium"
echo "chromium --ozone-platform=x11 --window-position=600,80 --window-size=900,600 {server}/watched {server}/other" \
  >&"${BROWSERS[1]}"
read -r -t 30 -u "${BROWSERS[0]}" _ _ || die "no Chromium started"
wait_until 60 window_exists '^Watched /watched' || die "no Chromium window on the watched page"
chromium_window=$(visible_window '^Watched /watched')
shows() { title_of "$chromium_window" | grep -q "^Watched $1"; }
if wait_until 60 shows /other && [ "$(trail_count closed)" = 1 ]; then
  ok "$desk: the cat closes the watched tab of an X11 Chromium, ${SECONDS}s into the run"
else
  bad "$desk: the watched tab was not closed by the cat ($(title_of "$chromium_window"), $(trail_count closed) closes; log: $(tail -n 5 "$work/way.log"))"
fi
sleep 1  # a window whose last tab went would be gone by now
window_exists '^Watched /other' && shows /other &&
  ok "$desk: the other tab of the window survives" ||
  bad "$desk: the window's other tab did not survive ($(title_of "$chromium_window"))"

alive "$prog" || die "the program ended (log: $(tail -n 5 "$work/way.log"))"
kill "$prog"
wait_until 10 sh -c "! xdotool search --class '^PurrwickHitbox\$' | grep -q ." || true
[ $bar = 1 ] && swaybar_tray_gone

finish
