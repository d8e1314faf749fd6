#!/usr/bin/env bash
# The overlay's daily life, end to end on a throw-away desktop (run it through
# scripts/desktop-session): the real program with a reminder due a minute after its start
# written into config.json beforehand. The reminder's card comes up and goes on a click on the
# cat; a one-minute focus session shows the placard counting and then the session-done card,
# which also goes on a click; with following switched on, moving the pointer along the floor
# brings the cat under it. Screenshots of each are kept in tests/artifacts/.
#
#   daily.sh PURRWICK
set -euo pipefail

bin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$here/common.sh"

read -r wl wt ww wh _ < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,/ /g')
bottom=$((wt + wh))

# ---- the program, with a reminder due one minute from now ----------------------------------------
phase "the program"
due=$(date -d '+1 minute' +%Y-%m-%dT%H:%M)
write_config daily Daily '{
  "mode": "close", "countdownSeconds": 3, "snoozeMinutes": 5,
  "pollMs": 1000, "urlPollMs": 1500, "cat": {"wander": true},
  "reminders": [{"text": "Stretch your legs", "at": "'"$due"'"}],
  "bedtime": {"enabled": false, "from": "23:00", "to": "05:00"}
}'
inspector="127.0.0.1:$(free_port)"
WEBKIT_INSPECTOR_HTTP_SERVER=$inspector start_program daily
peek() { node "$here/invoke.mjs" "$inspector" /pet.html --eval "$1"; }
card_up() { [ "$(peek "!document.getElementById('announce').hidden")" = true ]; }
card_gone() { [ "$(peek "document.getElementById('announce').hidden")" = true ]; }
card_head() { peek "document.getElementById('announceHead').textContent"; }

hitbox=$(window_of_class 30 PurrwickHitbox) || die "no hit-box window"
wait_until 30 call status || die "the pet page does not answer"
click_cat() {
  local x y w h
  read -r x y w h < <(hitbox_at)
  xdotool mousemove $((x + w / 2)) $((y + h * 2 / 3)) click 1
}
# near PNG WxH+X+Y COLOUR: how many pixels of the region are within 6 % of the colour.
near() {
  convert "$1" -crop "$2" +repage -fuzz 6% -fill black +opaque "$3" -fill white -opaque "$3" \
    -format '%[fx:round(mean*w*h)]' info:
}
# The card's cream about the middle of the screen.
card_pixels() { near "$1" "600x300+$((ww / 2 - 300))+$((wt + wh * 36 / 100 - 150))" '#f8f3e8'; }
# In the page is not yet on the screen: the card must be drawn where it stands, away from the cat.
card_drawn() {
  [ "$1" -gt 20000 ] && ok "the card is drawn ($1 pixels of it)" ||
    bad "the card is in the page but not on the screen ($1 pixels of it)"
}

# ---- the resting cat: a small view, drawn where the cat is ---------------------------------------
phase "the resting cat"
wait_until 30 still || bad "the cat did not come to rest after its greeting"
sleep 2  # the greeting's bubble has gone: the view shrinks to the cat's surroundings
view=$(peek "innerWidth + 'x' + innerHeight" | tr -d '"')
if [ "${view%x*}" -lt $((ww / 2)) ] && [ "${view#*x}" -lt $((wh / 2)) ]; then
  ok "the resting cat's view is $view, a part of the ${ww}x$wh work area"
else
  bad "the resting cat's view is $view (work area ${ww}x$wh)"
fi
import -window root "$work/resting.png"
read -r x y w h < <(hitbox_at)
n=$(count_colour "$work/resting.png" "${w}x$h+$x+$y" "$fur")
[ "$n" -gt 2000 ] && ok "the cat is drawn where it sits ($n fur pixels under the hit-box)" ||
  bad "the cat is not drawn where it sits ($n fur pixels under the hit-box)"

# ---- the reminder -------------------------------------------------------------------------------
phase "the reminder (due $due)"
if wait_until 150 card_up; then
  sleep 1.5  # the card's arrival and the walk under it
  import -window root "$artifacts/e2e-daily-reminder.png"
  head=$(card_head)
  n=$(card_pixels "$artifacts/e2e-daily-reminder.png")
  [ "$head" = '"Stretch your legs"' ] &&
    ok "the reminder's card is up with its text (kept as tests/artifacts/e2e-daily-reminder.png)" ||
    bad "the reminder's card says $head"
  card_drawn "$n"
  wait_until 20 still || bad "the cat did not come to rest under the card"
  click_cat
  wait_until 10 card_gone && ok "a click on the cat takes the card away" ||
    bad "the card stayed after the click"
else
  bad "no reminder card within 150 s"
fi

# ---- a one-minute focus session -----------------------------------------------------------------
phase "the session"
sleep 2
call start_session '{"minutes": 1}' >/dev/null || bad "start_session failed"
placard_up() {
  [ "$(peek "!document.getElementById('placard').hidden && getComputedStyle(document.getElementById('placard')).opacity > 0.9")" = true ]
}
clock() { peek "document.getElementById('placardMin').textContent + ':' + document.getElementById('placardSec').textContent"; }
if wait_until 30 placard_up; then
  first=$(clock)
  sleep 3
  import -window root "$artifacts/e2e-daily-placard.png"
  second=$(clock)
  # "M:SS" in whole seconds; the card counts down from 1:00.
  secs() { local t=${1//\"/}; echo $((10#${t%%:*} * 60 + 10#${t##*:})); }
  if [[ $first =~ ^\"[0-9]+:[0-5][0-9]\"$ && $second =~ ^\"[0-9]+:[0-5][0-9]\"$ ]] &&
     [ "$(secs "$first")" -le 60 ] && [ "$(secs "$second")" -lt "$(secs "$first")" ]; then
    ok "the placard counts down ($first, then $second; kept as tests/artifacts/e2e-daily-placard.png)"
  else
    bad "the placard shows $first, then $second"
  fi
  n=$(near "$artifacts/e2e-daily-placard.png" "400x300+$((ww / 2 - 200))+$((bottom - 300))" '#e8354f')
  [ "$n" -gt 1500 ] && ok "the placard is drawn over the cat's head ($n red pixels)" ||
    bad "only $n red pixels where the placard should be"

  # A dock that appears along the bottom while the cat holds the card, and goes again: the cat
  # holds it at the peek line of each work area (68 of its 137 units to the floor line below
  # the work area's bottom edge, at scale 1), in the overlay's own coordinates.
  held_at_peek() {
    local h
    h=$(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,/ /g' | awk '{print $4}')
    [ "$h" = "$1" ] && [ "$(peek "Math.abs(gsap.getProperty(document.getElementById('pet'), 'y') - ($1 - 69)) < 1 && !document.getElementById('placard').hidden")" = true ]
  }
  trayer --edge bottom --align left --widthtype percent --width 100 --height 150 \
    --SetDockType true --SetPartialStrut true >"$work/trayer.log" 2>&1 &
  dock=$!
  pids+=("$dock")
  wait_until 20 held_at_peek $((wh - 150)) &&
    ok "a dock that appears during the session: the cat holds the placard above it" ||
    bad "with a 150 px dock the cat stands at $(peek "gsap.getProperty(document.getElementById('pet'), 'y')"), work area $(xprop -root _NET_WORKAREA)"
  kill "$dock" 2>/dev/null || true
  wait_until 20 held_at_peek "$wh" &&
    ok "the dock goes: the cat holds the placard at the screen's edge again" ||
    bad "without the dock the cat stands at $(peek "gsap.getProperty(document.getElementById('pet'), 'y')"), work area $(xprop -root _NET_WORKAREA)"
else
  bad "no placard"
fi
if wait_until 90 card_up; then
  sleep 1.5
  import -window root "$artifacts/e2e-daily-session-done.png"
  label=$(peek "document.getElementById('announceLabel').textContent")
  [ "$label" = '"Session complete · 1 minute"' ] &&
    ok "the session-done card follows ($label; kept as tests/artifacts/e2e-daily-session-done.png)" ||
    bad "the session-done card says $label"
  card_drawn "$(card_pixels "$artifacts/e2e-daily-session-done.png")"
  wait_until 20 still || bad "the cat did not come to rest under the session-done card"
  click_cat
  wait_until 10 card_gone && ok "a click takes the session-done card away" || bad "the session-done card stayed"
else
  bad "no session-done card"
fi

# ---- following the pointer ----------------------------------------------------------------------
phase "following"
cfg=$(call get_config)
cfg=$(node -e 'const c = JSON.parse(process.argv[1]); c.cat.follow = true; console.log(JSON.stringify(c));' "$cfg")
call save_config "{\"cfg\": $cfg}" >/dev/null || bad "save_config failed"
sleep 1
wait_until 20 still || true
read -r hx _ hw _ < <(hitbox_at)
start_mid=$((hx + hw / 2))
# Well to one side, high enough over the floor that the cat walks rather than pounces.
target=$((start_mid > ww / 2 ? 300 : ww - 300))
py=$((bottom - 300))
for i in $(seq 0 10); do
  xdotool mousemove $((start_mid + (target - start_mid) * i / 10)) $py
  sleep 0.1
done
under() {
  local x y w h mid
  read -r x y w h < <(hitbox_at)
  mid=$((x + 100))  # the middle of the cat's box (the hit-box starts 30 px into it)
  xdotool mousemove $target $((py + (SECONDS % 2) * 14))
  mid=$((mid - target))
  [ "${mid#-}" -lt 60 ]
}
if wait_until 40 under; then
  import -window root "$artifacts/e2e-daily-follow.png"
  read -r hx _ hw _ < <(hitbox_at)
  ok "the cat came under the pointer (from $start_mid to $((hx + 100)), pointer at $target; kept as tests/artifacts/e2e-daily-follow.png)"
else
  read -r hx _ hw _ < <(hitbox_at)
  bad "the cat did not come under the pointer (at $((hx + 100)), pointer at $target)"
fi

alive "$prog" || die "the program ended (log: $(cat "$work/daily.log"))"
kill "$prog"
finish
