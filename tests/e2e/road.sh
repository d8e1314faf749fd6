#!/usr/bin/env bash
# The intervention's whole road, end to end on a throw-away desktop (run it through
# scripts/desktop-session): the real program with a config whose one watched site (0 minutes,
# close mode) is a page served on 127.0.0.1, open in a real Chromium with a second tab. The cat
# greets, walks to the browser window when the watched tab comes to the front, climbs to the
# tab and swipes (a watched address typed into the other page's address bar without Enter
# matches nothing before); the watched tab closes while the browser and its other tab stay, and the
# trail that the settings page reads holds "time up" and "closed". Screenshots of the greeting
# and of the swipe are kept in tests/artifacts/.
#
#   road.sh PURRWICK BROWSER_TOOL FRAME_GRABBER
set -euo pipefail

bin=$(realpath "$1")
tool=$(realpath "$2")
grabber=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$here/common.sh"

# differing PNG PNG WxH+X+Y: how many pixels of the region differ between the two pictures.
differing() {
  convert "$1" -crop "$3" +repage "$work/differing-a.png"
  convert "$2" -crop "$3" +repage "$work/differing-b.png"
  compare -metric AE -fuzz 2% "$work/differing-a.png" "$work/differing-b.png" null: 2>&1 || true
}

# Where the time goes on a slow machine: each step with the seconds since the start.

read -r wl wt ww wh _ < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,/ /g')
bottom=$((wt + wh))

# ---- the browser: the other tab in front, the watched one behind it -----------------------------
phase "the browser"
start_browser_tool
# Clear of the cat's greeting (bottom centre), but a short walk away from it.
bx=700 by=80 bw=900 bh=700
echo "chromium --window-position=$bx,$by --window-size=$bw,$bh {server}/other {server}/watched" \
  >&"${BROWSERS[1]}"
read -r -t 30 -u "${BROWSERS[0]}" _ browser || die "no browser started"
wait_until 60 window_exists '^Watched /other' || die "no browser window"
browser_window=$(visible_window '^Watched /other')
IFS=, read -r fx fy fw fh <<<"$(geometry "$(frame_of "$browser_window")")"
centre=$((fx + fw / 2))
# The browser as it looks once it has settled (its bars may still come in after the first paint).
settled() {
  import -window root "$work/before.png"
  sleep 0.5
  import -window root "$work/again.png"
  [ "$(differing "$work/before.png" "$work/again.png" "${fw}x${fh}+$fx+$fy")" = 0 ]
}
wait_until 30 settled || bad "the browser window never settled"

# ---- the program, with its config written beforehand --------------------------------------------
phase "the program"
site="127.0.0.1:$port/watched"
write_config road Road '{
  "mode": "close", "countdownSeconds": 3, "snoozeMinutes": 5,
  "pollMs": 1000, "urlPollMs": 1500, "cat": {"wander": true},
  "sites": [{"url": "'"$site"'", "minutes": 0, "enabled": true}],
  "bedtime": {"enabled": false, "from": "23:00", "to": "05:00"}
}'
# The settings page is reached the way WebKit's own remote inspector reaches any page.
inspector="127.0.0.1:$(free_port)"
WEBKIT_INSPECTOR_HTTP_SERVER=$inspector start_program road
settings_call() { node "$here/invoke.mjs" "$inspector" /settings.html "$@"; }

# ---- the greeting -------------------------------------------------------------------------------
phase "the greeting"
hitbox=$(window_of_class 30 PurrwickHitbox) || die "no hit-box window"
# Landed with the bubble over its head: taller than the cat alone, its feet on the floor.
greeting() {
  local x y w h
  read -r x y w h < <(hitbox_at)
  [ "$h" -gt 140 ] && [ $((y + h)) -le $((bottom + 20)) ] && [ $((y + h)) -ge $((bottom - 20)) ]
}
if wait_until 60 greeting; then
  read -r gx gy gw gh < <(hitbox_at)
  import -window root "$artifacts/e2e-road-greeting.png"
  ok "the cat greets on the floor with its bubble (kept as tests/artifacts/e2e-road-greeting.png)"
  n=$(count_colour "$artifacts/e2e-road-greeting.png" "${gw}x${gh}+$gx+$gy" "$fur")
  [ "$n" -gt 2000 ] && ok "the greeting cat is drawn in its coat ($n pixels of fur)" ||
    bad "only $n pixels of fur where the cat greets"
  # Over the browser window the overlay lets everything through.
  d=$(differing "$work/before.png" "$artifacts/e2e-road-greeting.png" "${fw}x${fh}+$fx+$fy")
  [ "$d" -lt 200 ] && ok "the overlay is transparent over the browser ($d pixels changed)" ||
    bad "$d pixels of the browser window changed under the overlay"
else
  bad "no greeting (hit-box at $(hitbox_at))"
fi

# ---- the watched address typed into the other page's address bar, without Enter ---------------
# A text being typed is no page's address: the page in front stays unmatched while the field holds
# it, and after the focus went back to the page with the text still in the field.
phase "the watched address typed, not entered"
xdotool windowactivate --sync "$browser_window" key --clearmodifiers ctrl+l
sleep 0.5
xdotool type --delay 20 "$site"
sleep 4
xdotool mousemove $((bx + bw / 2)) $((by + bh / 2)) click 1 mousemove $((bx + bw - 20)) $((by + 20))
sleep 4
typed=$(trail_count "time up")
case "$(title_of "$browser_window")" in
  "Watched /other"*) [ "$typed" = 0 ] && ok "the typed address matched nothing (no \"time up\")" ||
    bad "the typed address was taken for the page's: $typed \"time up\"" ;;
  *) bad "the page in front went: $(title_of "$browser_window")" ;;
esac

# ---- the watched tab comes to the front: the cat walks to the window ---------------------------
phase "the walk"
read -r start_x _ < <(hitbox_at)
xdotool windowactivate --sync "$browser_window" key --clearmodifiers ctrl+2
wait_until 10 sh -c "xprop -id $browser_window _NET_WM_NAME | grep -q '\"Watched /watched'" ||
  die "the watched tab did not come to the front"
# Closing with a close button, the walk ends below the tab's button, inside the window's span,
# where the cat counts down; the climb then parks the hit-box.
last=""
deadline=$((SECONDS + 60))
while ! parked && [ $SECONDS -lt $deadline ]; do
  read -r hx _ hw _ < <(hitbox_at)
  [ "$hw" -gt 1 ] && last=$hx
  sleep 0.1
done
parked || die "the cat never climbed (hit-box at $(hitbox_at), last seen at x ${last:-?})"
far=$((start_x - centre))
[ "${far#-}" -gt 200 ] && [ -n "$last" ] && [ "$last" -ge $((fx - 60)) ] && [ "$last" -le $((fx + fw)) ] &&
  ok "the cat walked to the browser window (from ${far#-} px of its centre to x $last, within $fx..$((fx + fw)))" ||
  bad "the cat did not walk to the window (from ${far#-} px of its centre to x ${last:-?}, not within $fx..$((fx + fw)))"

# ---- the climb and the swipe --------------------------------------------------------------------
phase "the climb and the swipe"
# Filmed from the climb on, about the browser's top edge, until the watched tab has closed.
region_x=$((fx > 100 ? fx - 100 : 0))
region_y=0
region_w=$((fw + 200))
region_h=$((fy + 300))
mkdir "$work/frames"
"$grabber" "$browser_window" "$work/frames" $region_x $region_y $region_w $region_h 60 \
  >"$work/frames/list" 2>&1 || true
if grep -q '^changed Watched /other' "$work/frames/list"; then
  ok "the watched tab closed"
  # The strike: the paw comes down as the tab closes (act goes out on its contact frame), and
  # its print shows for a third of a second; the frame nearest 150 ms after the change.
  frame=$(awk '$1 == "frame" {d = $3 - 150; if (d < 0) d = -d; if (f == "" || d < best) {best = d; f = $2}}
               END {print f}' "$work/frames/list")
  if [ -n "$frame" ]; then
    convert "$frame" "$artifacts/e2e-road-swipe.png"
    ok "the swipe is kept as tests/artifacts/e2e-road-swipe.png"
    # Perched on the tab strip: the fur shows about the window's top edge.
    n=$(count_colour "$artifacts/e2e-road-swipe.png" "${fw}x$((fy + 100))+$((fx - region_x))+0" "$fur")
    [ "$n" -gt 2000 ] && ok "the cat swipes from the browser's tab strip ($n pixels of fur)" ||
      bad "only $n pixels of fur about the browser's tab strip"
  else
    bad "no frame of the swipe"
  fi
else
  bad "the watched tab did not close ($(tail -n1 "$work/frames/list"))"
fi

# ---- what stays ---------------------------------------------------------------------------------
phase "what stays"
alive "$browser" && window_exists '^Watched /other' &&
  ok "the browser and its other tab stay" || bad "the browser or its other tab went"
# The last tab is the other one: the watched tab is gone, not merely behind it.
xdotool windowactivate --sync "$browser_window" key --clearmodifiers ctrl+9
sleep 1  # a tab switch shows in the title well within this
case "$(title_of "$browser_window")" in
  "Watched /other"*) ok "the watched tab is gone" ;;
  *) bad "the browser still shows $(title_of "$browser_window")" ;;
esac
alive "$prog" || die "the program ended (log: $(cat "$work/road.log"))"

# ---- the trail, read by the settings page -------------------------------------------------------
phase "the trail"
# A right click on the resting cat opens the settings window.
wait_until 30 still || bad "the cat did not come to rest (hit-box at $(hitbox_at))"
read -r hx hy hw hh < <(hitbox_at)
xdotool mousemove $((hx + hw / 2)) $((hy + hh / 2)) click 3
wait_until 20 window_exists '^Purrwick — Settings$' || die "no settings window"
status=
deadline=$((SECONDS + 20))
while [ $SECONDS -lt $deadline ]; do
  set +e
  status=$(settings_call status 2>"$work/invoke.err")
  rc=$?
  set -e
  [ $rc = 2 ] || break  # 2: the page is not loaded yet
  sleep 0.2
done
[ -n "$status" ] || die "the settings page's status failed: $(cat "$work/invoke.err")"
node -e '
  const s = JSON.parse(process.argv[1]);
  const events = s.trail.map((e) => e.event);
  const up = s.trail.findIndex((e) => e.event === "time up" && e.detail.startsWith("Watched /watched"));
  const closed = s.trail.findIndex((e) => e.event === "closed");
  if (up < 0 || closed < up || s.notes.length) {
    console.error(JSON.stringify(s.trail), s.notes);
    process.exit(1);
  }
  console.log(events.join(", "), "|", s.trail[closed].detail);
' "$status" >"$work/trail.txt" 2>&1 &&
  ok "the trail holds \"time up\" and then \"closed\" ($(cat "$work/trail.txt"))" ||
  bad "the trail lacks \"time up\" or \"closed\": $(cat "$work/trail.txt")"

kill "$prog"
finish
