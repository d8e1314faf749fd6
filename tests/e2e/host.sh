#!/usr/bin/env bash
# End-to-end test of the real program on a throw-away desktop (run it through
# scripts/desktop-session): start-up with an empty config folder, the overlay over the work
# area and above other windows, click-through, the hit-box window, the settings window rule,
# closing the settings window, and "Quit" from the tray menu on a standalone tray (trayer).
#
#   host.sh PURRWICK [--no-compositor]
#
# With --no-compositor it checks instead that the overlay is clipped (no compositing manager
# runs, so its transparent pixels must not cover the desktop).
set -euo pipefail

bin=$(realpath "$1")
mode=${2:-}
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"

# A standalone tray that reserves a strip at the top, so the work area is not the screen.
if [ "$mode" != --no-compositor ]; then
  trayer --edge top --align right --widthtype pixel --width 120 --height 24 \
    --SetDockType true --SetPartialStrut true >"$work/trayer.log" 2>&1 &
  pids+=("$!")
  wait_until 10 sh -c 'xprop -root _NET_WORKAREA | grep -q ", 24, "' || die "trayer did not start"
fi

# ---- first start ----------------------------------------------------------------------------
start_program first
config="$work/first/config/app.purrwick.desktop/config.json"
wait_until 20 test -s "$config" && ok "config.json is written on the first start" ||
  die "no config.json (log: $(cat "$work/first.log"))"
node -e '
  const c = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const want = { enabled: true, mode: "close", countdownSeconds: 3, snoozeMinutes: 5,
                 pollMs: 1000, sites: c.sites };
  for (const k of Object.keys(want))
    if (JSON.stringify(c[k]) !== JSON.stringify(want[k])) { console.error(k); process.exit(1); }
  if ("focus" in c || !Array.isArray(c.sites)) process.exit(1);
' "$config" && ok "config.json holds the defaults" || bad "config.json is not the defaults"

wait_until 20 window_exists '^Purrwick$' || die "no overlay window"
pet=$(visible_window '^Purrwick$')
read -r wl wt ww wh _ < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,/ /g')
want="$wl,$wt,$ww,$wh"
wait_until 10 sh -c "[ \"\$(xwininfo -id $pet | awk '/Absolute upper-left X/ {x=\$4} /Absolute upper-left Y/ {y=\$4} /Width:/ {w=\$2} /Height:/ {h=\$2} END {print x\",\"y\",\"w\",\"h}')\" = $want ]" &&
  ok "the overlay covers the work area ($want)" || bad "overlay at $(geometry "$pet"), work area $want"
xwininfo -id "$pet" | grep -q 'Override Redirect State: yes' &&
  ok "the overlay is override-redirect" || bad "the overlay is managed by the window manager"

wait_until 20 window_exists '^Purrwick — Settings$' &&
  ok "the settings window opens on the first start" || bad "no settings window on the first start"

hitbox=$(xdotool search --class '^PurrwickHitbox$' | head -n1)
# Parked off screen until the page reports the cat; by now the greeting may have brought it out,
# and then the hit-box lies on the screen round it.
parked_or_out() {
  local x y w h
  IFS=, read -r x y w h <<<"$1"
  [ "$1" = "-10000,-10000,1,1" ] || { [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ "$w" -gt 1 ] && [ "$h" -gt 1 ]; }
}
if [ -n "$hitbox" ]; then
  # What is reported is what was checked: one reading of each, the place read again for a few
  # seconds while the window is on its way.
  info=$(xwininfo -id "$hitbox")
  title=$(xprop -id "$hitbox" WM_NAME)
  hitbox_placed() { at=$(geometry "$hitbox"); parked_or_out "$at"; }
  wait_until 5 hitbox_placed && grep -q 'Class: InputOnly' <<<"$info" &&
    grep -q '"Purrwick hitbox"' <<<"$title" &&
    ok "the hit-box window is parked off screen or round the cat, with its class and title" ||
    bad "hit-box window: $at $(grep Class: <<<"$info" | tr '\n' ' ') $title"
else
  bad "no hit-box window"
fi

# coat_share PNG X,Y,W,H: the per cent of the rectangle that shows the cat's coat. One cat covers
# about a third of its own rectangle in any pose; old frames of it left behind inside the
# rectangle cover much more, and a window that was not redrawn where the cat now is, much less.
coat_share() {
  local x y w h
  IFS=, read -r x y w h <<<"$2"
  echo $(($(count_colour "$1" "${w}x${h}+$x+$y" "$fur") * 100 / (w * h)))
}
max_coat_share=40
min_coat_share=15

# close_settings: closes the settings window the way a user does (Alt+F4 through the window
# manager); true once it is gone. The keys go to the active window, and on a loaded machine
# the activation can come after them: try a second time then.
close_settings() {
  local w try
  for try in 1 2; do
    w=$(visible_window '^Purrwick — Settings$')
    [ -n "$w" ] || return 0
    xdotool windowactivate --sync "$w" >/dev/null 2>&1 || true
    xdotool key --clearmodifiers alt+F4
    wait_until 10 sh -c "! xdotool search --onlyvisible --name '^Purrwick — Settings\$'" && return 0
  done
  return 1
}


# drag_leaves_no_trail NAME: drags the cat with the mouse far up and to the left, lets it fall
# to the floor, and checks the screenshot: outside the cat's new rectangle (with room for its
# shadow and dust) nothing of the overlay may be left, on the way or where it sat before; inside
# its rectangle, while it is held and once it has landed, only the cat itself is drawn.
drag_leaves_no_trail() {
  local name=$1 hx hy hw hh i held landed="" sitting
  wait_until 30 sh -c "[ \"\$(xwininfo -id $hitbox | awk '/Width:/ {print \$2}')\" != 1 ]" ||
    { bad "$name: the hit-box window never left its parking place"; return; }
  IFS=, read -r hx hy hw hh <<<"$(geometry "$hitbox")"
  local cx=$((hx + hw / 2)) cy=$((hy + hh / 2)) from="$hx,$hy"
  xdotool mousemove "$cx" "$cy" mousedown 1
  for i in $(seq 1 20); do
    xdotool mousemove $((cx - i * 30)) $((cy - i * 20))
    sleep 0.03
  done
  # Carried a little way back and held still: the cat in the hand, without its earlier frames.
  for i in $(seq 1 10); do
    xdotool mousemove $((cx - 600 + i * 7)) $((cy - 400 + i * 3))
    sleep 0.03
  done
  sleep 0.3
  import -window root "$work/$name-held.png"
  held=$(coat_share "$work/$name-held.png" "$(geometry "$hitbox")")
  xdotool mouseup 1
  # Dropped, it falls, lands and sits: wait until the hit-box has stood still for a while, and
  # look at the cat as soon as it has come to rest, before anything redraws it whole.
  local last="" same=0 deadline=$((SECONDS + 20))
  while [ $same -lt 15 ] && [ $SECONDS -lt $deadline ]; do
    local now
    now=$(geometry "$hitbox")
    if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; last=$now; fi
    if [ $same = 2 ]; then
      import -window root "$work/$name-landed.png"
      landed=$(coat_share "$work/$name-landed.png" "$now")
    fi
    sleep 0.1
  done
  sleep 1  # the landing's dust fades
  IFS=, read -r hx hy hw hh <<<"$(geometry "$hitbox")"
  import -window root "$artifacts/e2e-$name.png"
  sitting=$(coat_share "$artifacts/e2e-$name.png" "$hx,$hy,$hw,$hh")
  convert "$artifacts/e2e-$name.png" -depth 8 "rgb:$work/$name.rgb"
  local screen
  screen=$(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w" "h}')
  local verdict
  verdict=$(node -e '
    const [W, H, top, x, y, w, h] = process.argv.slice(1, 8).map(Number);
    const b = require("fs").readFileSync(process.argv[8]);
    const at = (i, j) => (j * W + i) * 3;
    // The colour of the bare desktop, on the side of the screen away from the cat.
    const probe = at(x < W / 2 ? W - 1 : 0, Math.round((top + H) / 2));
    const bg = [b[probe], b[probe + 1], b[probe + 2]];
    const m = 40;
    let stray = 0, box = null;
    for (let j = top; j < H; j++) {
      for (let i = 0; i < W; i++) {
        if (i >= x - m && i < x + w + m && j >= y - m && j < y + h + m) continue;
        const o = at(i, j);
        if (b[o] === bg[0] && b[o + 1] === bg[1] && b[o + 2] === bg[2]) continue;
        stray++;
        box = box ? [Math.min(box[0], i), Math.min(box[1], j), Math.max(box[2], i), Math.max(box[3], j)] : [i, j, i, j];
      }
    }
    console.log(stray ? `${stray} stray pixels in ${box.join(",")}` : "clean");
  ' $screen "$wt" "$hx" "$hy" "$hw" "$hh" "$work/$name.rgb")
  [ "$hx,$hy" != "$from" ] && [ "$verdict" = clean ] &&
    ok "$name: the dragged and dropped cat leaves no trail (now at $hx,$hy)" ||
    bad "$name: after the drag the cat is at $hx,$hy ($verdict; see tests/artifacts/e2e-$name.png)"
  local shares="held ${held}%, landed ${landed:-?}%, sitting ${sitting}%"
  if [ -n "$landed" ] && [ "$held" -le $max_coat_share ] && [ "$landed" -le $max_coat_share ] &&
    [ "$sitting" -le $max_coat_share ] && [ "$held" -ge $min_coat_share ] &&
    [ "$landed" -ge $min_coat_share ] && [ "$sitting" -ge $min_coat_share ]; then
    ok "$name: inside its rectangle only the cat is drawn, and all of it (coat: $shares)"
  else
    for i in held landed; do cp "$work/$name-$i.png" "$artifacts/e2e-$name-$i.png" 2>/dev/null || true; done
    bad "$name: inside its rectangle old frames of the cat stay or parts of it are missing (coat: $shares; see tests/artifacts/e2e-$name-*.png)"
  fi
}

if [ "$mode" = --no-compositor ]; then
  # Only the cat's rectangle (the hit-box's) is shown; nothing before the page reports it.
  shape() { xwininfo -shape -id "$pet" | awk '/Window shape extents:/ {print $4}'; }
  clip_follows_hitbox() {
    IFS=, read -r hx hy hw hh <<<"$(geometry "$hitbox")"
    IFS=, read -r px py pw ph <<<"$(geometry "$pet")"
    [ "$hw,$hh" = "1,1" ] && { [ "$(shape)" = "0x0+0+0" ]; return; }
    # The extents are those of the shape within the window.
    local x0=$((hx - px)) y0=$((hy - py)) x1=$((hx - px + hw)) y1=$((hy - py + hh))
    [ $x0 -lt 0 ] && x0=0; [ $y0 -lt 0 ] && y0=0
    [ $x1 -gt "$pw" ] && x1=$pw; [ $y1 -gt "$ph" ] && y1=$ph
    [ "$(shape)" = "$((x1 - x0))x$((y1 - y0))+$x0+$y0" ]
  }
  # The cat may be walking in: the two are read one after the other, so give them a moment.
  wait_until 5 clip_follows_hitbox && ok "without a compositing manager the overlay is clipped" ||
    bad "unclipped overlay: shape $(shape), hit-box $(geometry "$hitbox")"
  if wait_until 30 sh -c "[ \"\$(xwininfo -id $hitbox | awk '/Width:/ {print \$2}')\" != 1 ]"; then
    wait_until 5 clip_follows_hitbox && ok "the clip follows the cat's rectangle" ||
      bad "the clip $(shape) does not follow the hit-box $(geometry "$hitbox")"
  else
    bad "the hit-box window never left its parking place"
  fi
  import -window root "$artifacts/e2e-host-no-compositor.png" && ok "screenshot kept"
  close_settings || true
  drag_leaves_no_trail host-no-compositor-drag
  alive "$prog" && ok "a desktop without any tray keeps the program running" ||
    bad "the program ended without a tray"
  kill "$prog"
  finish
fi

# A plain window opened after the program: the overlay stays above it and clicks reach it.
xmessage -print -buttons okay:0 -geometry +700+500 "a plain window" >"$work/xmessage.out" 2>&1 &
xmsg=$!
pids+=("$xmsg")
wait_until 10 sh -c 'xdotool search --onlyvisible --class Xmessage' || die "no plain window"
xw=$(xdotool search --onlyvisible --class Xmessage | head -n1)
frame=$(frame_of "$xw")
wait_until 5 above "$pet" "$frame" && ok "the overlay is above other windows" ||
  bad "the overlay is below the plain window"
settings=$(visible_window '^Purrwick — Settings$')
above "$pet" "$(frame_of "$settings")" && ok "the overlay is above the settings window" ||
  bad "the overlay is below the settings window"
# The button is the last grandchild of the message window: "WxH+x+y  +X+Y".
line=$(xwininfo -tree -id "$xw" | grep -E '^        0x' | tail -n1)
size=$(grep -oE '[0-9]+x[0-9]+' <<<"$line" | tail -n1)
abs=$(grep -oE '\+-?[0-9]+\+-?[0-9]+$' <<<"$line")
bw=${size%%x*}
bh=${size#*x}
abs=${abs#+}
bx=${abs%%+*}
by=${abs#*+}
xdotool mousemove $((bx + bw / 2)) $((by + bh / 2)) click 1
if wait_until 5 gone "$xmsg"; then
  wait "$xmsg" && grep -q okay "$work/xmessage.out" &&
    ok "a click through the overlay reaches the window below" || bad "the plain window was not clicked"
else
  bad "the click did not reach the window below the overlay"
fi
[ "$(active_window)" != "$(printf '0x%x' "$hitbox")" ] && [ "$(active_window)" != "$(printf '0x%x' "$pet")" ] &&
  ok "neither the overlay nor the hit-box window is active" || bad "the overlay or hit-box became active"

import -window root "$artifacts/e2e-host.png" && ok "screenshot kept as tests/artifacts/e2e-host.png"

# Closing the settings window leaves the program running.
close_settings && ok "the settings window closes" || bad "the settings window did not close"
sleep 1  # long enough for an exit that should not happen
alive "$prog" && ok "closing the settings window does not end the program" ||
  die "the program ended with the settings window"

# The hit-box window follows the cat once the overlay page reports it; a right click on it
# opens the settings window, and it never becomes the active window.
if wait_until 30 sh -c "[ \"\$(xwininfo -id $hitbox | awk '/Width:/ {print \$2}')\" != 1 ]"; then
  # The cat may still be settling after its greeting, and a loaded X server can lose a click:
  # read where the hit-box is on each try; a broken right click fails both.
  right_click_opens() {
    IFS=, read -r hx hy hw hh <<<"$(geometry "$hitbox")"
    xdotool mousemove $((hx + hw / 2)) $((hy + hh / 2)) click 3
    wait_until 10 window_exists '^Purrwick — Settings$'
  }
  if right_click_opens || right_click_opens; then
    ok "a right click on the cat opens the settings window"
  else
    bad "a right click on the cat did not open the settings window"
  fi
  IFS=, read -r hx hy hw hh <<<"$(geometry "$hitbox")"
  xdotool mousemove $((hx + hw / 2)) $((hy + hh / 2)) click 1
  sleep 0.5  # a focus change would have happened by now
  [ "$(active_window)" != "$(printf '0x%x' "$hitbox")" ] &&
    ok "clicking the hit-box window does not make it active" || bad "the hit-box window became active"
else
  bad "the hit-box window never left its parking place (no overlay page report)"
fi

# A double click on the tray icon opens the settings window.
wait_until 10 sh -c "xdotool search --class '^purrwick-tray\$'" || die "no tray icon in the tray"
icon=$(xdotool search --class '^purrwick-tray$' | head -n1)
IFS=, read -r ix iy iw ih <<<"$(geometry "$icon")"
close_settings || true
# A loaded machine can hold xdotool back between the two clicks past the double-click time:
# a second try then is still a double click, and a broken one fails both.
double_click_opens() {
  xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) click --repeat 2 --delay 100 1
  wait_until 10 window_exists '^Purrwick — Settings$'
}
if double_click_opens || double_click_opens; then
  ok "a double click on the tray icon opens the settings window"
else
  bad "a double click on the tray icon did not open the settings window"
fi

# The tray menu's "Quit" ends the program with exit code 0.
# The menu takes its keyboard grab some time after it is mapped, later on a loaded machine, and
# keys sent before that are lost: open it again (after an Escape) when the program stays.
quit_from_menu() {
  local before
  [ "${1:-}" = again ] && xdotool key Escape  # a menu left open by the try before
  before=$(top_level_order | wc -l)
  xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) click 3
  wait_until 5 sh -c "[ \$(xwininfo -root -children | awk '/^     0x/' | wc -l) -gt $before ]" || true
  sleep 0.5
  xdotool key Up Return
  wait_until 10 gone "$prog"
}
if quit_from_menu || quit_from_menu again || quit_from_menu again; then
  set +e
  wait "$prog"
  rc=$?
  set -e
  [ $rc = 0 ] && ok "Quit in the tray menu ends the program with exit code 0" ||
    bad "the program ended with exit code $rc"
else
  bad "Quit in the tray menu did not end the program"
  kill "$prog"  # so that the later starts are not mistaken for it
  wait_until 10 gone "$prog" || true
fi
[ "$(active_window)" != "$(printf '0x%x' "$hitbox")" ] || bad "the hit-box window became active"

# ---- a later start: no settings window, unless asked for --------------------------------------
mkdir -p "$work/second/config"
cp -r "$work/first/config/app.purrwick.desktop" "$work/second/config/"
inspector="127.0.0.1:$(free_port)"
WEBKIT_INSPECTOR_HTTP_SERVER=$inspector start_program second
wait_until 20 window_exists '^Purrwick$' || die "no overlay on the second start"
wait_until 20 sh -c "xdotool search --class '^purrwick-tray\$'" || true
sleep 2  # the settings window would have opened by now
window_exists '^Purrwick — Settings$' && bad "the settings window opened without being asked for" ||
  ok "a later start opens no settings window"
hitbox=$(xdotool search --class '^PurrwickHitbox$' | head -n1)
# With the version check of WebKit's backing-store tap failed on purpose, the overlay's view is
# composited, and the drag below must come out as clean that way too.
if [ "${PURRWICK_WEBKIT_UNPROVEN:-0}" != 0 ]; then
  grep -q "pixel tap is off by PURRWICK_WEBKIT_UNPROVEN: its view is composited" "$work/second.log" &&
    ok "the tap's version check failed: the overlay's view is composited" ||
    bad "the tap's version check did not fail with PURRWICK_WEBKIT_UNPROVEN set (log: $(cat "$work/second.log"))"
fi
drag_leaves_no_trail host-drag
# Sitting, the cat is drawn again over the same place many times a second: its soft shadow
# keeps its shade instead of darkening with every frame (its darkest ink, the face's, is 58).
sleep 3
import -window root "$work/sitting.png"
IFS=, read -r hx hy hw hh <<<"$(geometry "$hitbox")"
darkest=$(convert "$work/sitting.png" -crop "$((hw + 80))x$((hh + 40))+$((hx - 40))+$((hy - 20))" \
  -depth 8 txt:- | awk -F'[(),]' 'NR > 1 { v = $3; if ($4 > v) v = $4; if ($5 > v) v = $5
    if (min == "" || v < min) min = v } END { print min }')
if [ "${darkest:-0}" -ge 30 ]; then
  ok "the sitting cat's shadow keeps its shade (darkest channel $darkest)"
else
  cp "$work/sitting.png" "$artifacts/e2e-host-sitting.png"
  bad "the sitting cat's shadow darkened to $darkest (see tests/artifacts/e2e-host-sitting.png)"
fi
# Hidden and shown again, the cat is drawn whole where it sits.
call() { node "$(dirname "$0")/invoke.mjs" "$inspector" /pet.html "$@" >/dev/null; }
cat_drawn() {
  local png="$work/shown.png"
  import -window root "$png"
  [ "$(coat_share "$png" "$(geometry "$hitbox")")" -ge $min_coat_share ]
}
if call set_cat_visible '{"visible": false}' && sleep 1 && call set_cat_visible '{"visible": true}' &&
  wait_until 10 cat_drawn; then
  ok "hidden and shown again, the cat is drawn whole"
else
  cp "$work/shown.png" "$artifacts/e2e-host-shown.png" 2>/dev/null || true
  bad "hidden and shown again, the cat is not drawn (see tests/artifacts/e2e-host-shown.png)"
fi
kill "$prog"

mkdir -p "$work/third/config"
cp -r "$work/first/config/app.purrwick.desktop" "$work/third/config/"
start_program third --settings
wait_until 20 window_exists '^Purrwick — Settings$' && ok "--settings opens the settings window" ||
  bad "--settings did not open the settings window"
kill "$prog"

finish
