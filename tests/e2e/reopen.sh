#!/usr/bin/env bash
# A spent page that comes back meets the cat again, the cat closes only the page it was sent
# for, and the cat's own popup never sets it off, end to end on a throw-away desktop (run it
# through scripts/desktop-session). The real program watches a page served on 127.0.0.1 with a
# budget of 0 minutes. In close mode, in Chromium and then in Firefox ESR: a switch to the other
# tab during the countdown saves it, and the spent tab is closed when the user comes back to
# it; Ctrl+Shift+T brings it straight back, and the cat closes it again once the pause after its
# first close is over. In nag mode: the cat asks once about the watched tab in front; the note
# popup opened over it by a double click on the cat and closed with Escape brings no second
# question. In close mode again, in both browsers: a second window on the first one's page (in
# Chromium it opens right over the first) that is moved elsewhere and goes on to the watched page
# is judged by its own address and only its tab is closed; a private window on the watched page
# is read by its address and closed.
#
#   reopen.sh PURRWICK BROWSER_TOOL
set -euo pipefail

bin=$(realpath "$1")
tool=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$here/common.sh"

showing() { title_of "$1" | grep -q "^Watched $2"; }
box_ready() {
  [ "$(node "$here/invoke.mjs" "$inspector" /note.html --eval \
    "document.activeElement && document.activeElement.id" 2>/dev/null)" = '"text"' ]
}
start_browser_tool

# ---- the program: close mode, a five-second countdown, the cat staying where it is ------------
phase "the program"
write_config reopen Again '{
  "mode": "close", "countdownSeconds": 5, "snoozeMinutes": 5,
  "pollMs": 1000, "urlPollMs": 1500,
  "sites": [{"url": "127.0.0.1:'"$port"'/watched", "minutes": 0, "enabled": true}],
  "bedtime": {"enabled": false, "from": "23:00", "to": "05:00"}
}'
inspector="127.0.0.1:$(free_port)"
WEBKIT_INSPECTOR_HTTP_SERVER=$inspector start_program reopen
hitbox=$(window_of_class 30 PurrwickHitbox) || die "no hit-box window"
wait_until 60 still || bad "the cat did not come to rest after its greeting"

# A visible window showing that page that is not one of the windows already known.
known=()
new_window() {
  local w k
  for w in $(xdotool search --onlyvisible --name "^Watched $1" 2>/dev/null); do
    for k in "${known[@]}"; do [ "$k" = "$w" ] && continue 2; done
    echo "$w"
    return 0
  done
  return 1
}

# close_and_reopen KIND X: a browser of that kind at X with the other tab in front and the
# watched one behind it. The watched tab to the front and, once the cat is sent, back to the
# other tab: that tab stays; back on the watched tab, which the cat closes. Reopened, it is
# closed again.
close_and_reopen() {
  local kind=$1 x=$2 window closed_at again
  phase "$kind"
  echo "$kind --window-position=$x,80 --window-size=800,600 {server}/other {server}/watched" \
    >&"${BROWSERS[1]}"
  read -r -t 30 -u "${BROWSERS[0]}" _ _ || die "no $kind started"
  wait_until 120 new_window /other || die "no $kind window"
  window=$(new_window /other)
  known+=("$window")
  xdotool windowmove "$window" "$x" 80 >/dev/null 2>&1 || true
  sleep 2  # the first paint and the accessibility tree
  local closes busts
  closes=$(trail_count closed)
  busts=$(trail_count "time up")
  xdotool windowactivate --sync "$window" key --clearmodifiers ctrl+Next
  wait_until 10 showing "$window" /watched || die "$kind: the watched tab did not come to the front"
  wait_until 20 more_than "time up" "$busts" || die "$kind: the cat was not sent to the watched tab"
  xdotool windowactivate --sync "$window" key --clearmodifiers ctrl+Prior
  wait_until 5 showing "$window" /other || die "$kind: the other tab did not come back to the front"
  sleep 7  # the countdown and the strike
  showing "$window" /other && [ "$(trail_count closed)" = "$closes" ] &&
    ok "$kind: the tab switched to during the countdown stays open" ||
    bad "$kind: the cat closed a tab after the switch ($(title_of "$window"))"
  xdotool windowactivate --sync "$window" key --clearmodifiers ctrl+Next
  wait_until 10 showing "$window" /watched || die "$kind: the watched tab is gone"
  if wait_until 60 showing "$window" /other; then
    closed_at=$SECONDS
    ok "$kind: the cat closes the watched tab when the user comes back to it"
  else
    bad "$kind: the watched tab stayed open ($(title_of "$window"))"
    return
  fi
  xdotool windowactivate --sync "$window" key --clearmodifiers ctrl+shift+t
  wait_until 10 showing "$window" /watched && ok "$kind: Ctrl+Shift+T brings the tab back" ||
    { bad "$kind: Ctrl+Shift+T did not bring the tab back ($(title_of "$window"))"; return; }
  if wait_until 60 showing "$window" /other; then
    again=$((SECONDS - closed_at))
    # The pause after a close is 12 s; the second close cannot come before it is over.
    [ "$again" -ge 11 ] && ok "$kind: the cat closes the reopened tab again, ${again}s after the first close" ||
      bad "$kind: the reopened tab closed after only ${again}s, inside the pause"
  else
    bad "$kind: the reopened tab stayed open ($(title_of "$window"))"
  fi
  local now
  now=$(trail_count closed)
  [ "$now" = $((closes + 2)) ] && ok "$kind: the trail holds both closes" ||
    bad "$kind: the trail holds $((now - closes)) closes instead of 2"
  alive "$prog" || die "the program ended (log: $(cat "$work/reopen.log"))"
}

# ---- close mode: a reopened tab is closed again ----------------------------------------------
close_and_reopen chromium 700
close_and_reopen firefox 760

# ---- nag mode: the cat's own popup over a spent tab brings no second nag ----------------------
phase "nag mode and the popup"
set_mode nag
# The Chromium of the first round, whose watched tab the cat closed twice: opened once more.
nag_window=${known[0]}
nags=$(trail_count "time up")
xdotool windowactivate --sync "$nag_window" key --clearmodifiers ctrl+shift+t
wait_until 10 showing "$nag_window" /watched || die "the watched tab did not come back in Chromium"
wait_until 60 more_than "time up" "$nags" || true
nagged=$(trail_count "time up")
[ "$nagged" = $((nags + 1)) ] && ok "nag mode: the cat asks once about the spent tab" ||
  bad "nag mode: $((nagged - nags)) busts for the spent tab instead of 1 (trail: $(trail_tail 6))"
sleep 4  # the question's bubble goes, the cat sits again
wait_until 30 still || bad "the cat did not come to rest after nagging"
if cat_opens '^Purrwick — Note$'; then
  ok "a double click on the cat opens the note popup over the spent tab"
  # Escape reaches the popup once its page has loaded and its box holds the focus.
  wait_until 20 box_ready || bad "the popup's box never took the focus"
  sleep 2  # ticks with the popup in front
  xdotool key Escape
  wait_until 10 sh -c "! xdotool search --onlyvisible --name '^Purrwick — Note\$' | grep -q ." ||
    bad "Escape did not close the popup"
  wait_until 5 sh -c "[ \"\$(xprop -root _NET_ACTIVE_WINDOW | awk '{print \$NF}')\" = $(printf '0x%x' "$nag_window") ]" ||
    bad "the focus did not go back to Chromium (active $(active_window))"
  sleep 4  # several ticks with the spent tab in front again
  after=$(trail_count "time up")
  [ "$after" = "$nagged" ] && ok "closing the popup brings no second nag" ||
    bad "closing the popup brought $((after - nagged)) more busts"
  showing "$nag_window" /watched && ok "nag mode leaves the tab open" ||
    bad "nag mode closed the tab ($(title_of "$nag_window"))"
else
  bad "no note popup opened"
fi

# ---- close mode: another window of the same browser, and a private window -------------------
# The status reply's foreground: the window the watcher last looked at, and the address it read.
reads_in() {
  status_js 'const f = s.foreground;
    process.exit(f && f.hwnd === Number(a[0]) && f.url.includes(a[1]) ? 0 : 1);' "$(($1))" "$2"
}
# The address the watcher last read for WINDOW in front (empty when it was not known); fails when
# another window was the last one looked at.
front_url() {
  status_js 'const f = s.foreground; if (!f || f.hwnd !== Number(a[0])) process.exit(1); console.log(f.url);' "$(($1))"
}
# other_windows KIND [second]: a fresh browser of that kind on the unwatched page. With
# "second", a second window of it on the same page (the same title) is moved elsewhere and goes
# on to the watched page by itself: it is judged by its own address, and its tab is closed, not
# the first window's. Then a private window on the watched page: read by its address too, and
# closed.
other_windows() {
  local kind=$1 first closes
  phase "$kind: other windows"
  echo "$kind --window-position=700,80 --window-size=800,600 {server}/other" >&"${BROWSERS[1]}"
  read -r -t 30 -u "${BROWSERS[0]}" _ _ || die "no $kind started"
  wait_until 120 new_window /other || die "no $kind window"
  first=$(new_window /other)
  known+=("$first")
  xdotool windowmove "$first" 700 80 >/dev/null 2>&1 || true
  sleep 2  # the first paint and the accessibility tree
  closes=$(trail_count closed)
  if [ "${2:-}" = second ]; then second_window "$kind" "$first" "$closes"; fi
  private_window "$kind" "$first"
}

# Asks the running browser for one more window (VERB "window" or "private") on URL and sets
# `opened` to it once a window not known yet shows PATH. LABEL names it in a failure.
further_window() {
  local kind=$1 label=$2 verb=$3 url=$4 path=$5
  echo "$verb {server}$url" >&"${BROWSERS[1]}"
  wait_until 30 new_window "$path" || die "$kind: no $label window"
  opened=$(new_window "$path")
  known+=("$opened")
  # The browser may hand the asking process its answer only after the window shows.
  read -r -t 40 -u "${BROWSERS[0]}" _ || die "$kind: no $label window asked for"
}

second_window() {
  local kind=$1 first=$2 closes=$3 second busts
  busts=$(trail_count "time up")
  further_window "$kind" second window /other?next=watched /other
  second=$opened
  # Chromium opens it right over the first with the same title, and nothing tells the two
  # windows' frames apart until it moves: meanwhile it must not be read by the first one's
  # address (its own, or none).
  wait_until 6 front_url "$second" >/dev/null || bad "$kind: the second window was never looked at"
  local misread="" url
  for _ in 1 2 3 4; do
    url=$(front_url "$second") || continue
    case $url in */other) misread=$url ;; esac
    sleep 0.5
  done
  [ -z "$misread" ] && ok "$kind: the second window over the first is not read by the first one's address" ||
    bad "$kind: the second window over the first read the first one's address $misread"
  xdotool windowmove "$second" 40 240 windowactivate --sync "$second" >/dev/null 2>&1 || true
  wait_until 6 reads_in "$second" "next=watched" &&
    ok "$kind: the second window on the first one's page is read by its own address" ||
    bad "$kind: the second window's address was not its own ($(call status | head -c 400))"
  wait_until 20 showing "$second" /watched || die "$kind: the second window did not go on"
  wait_until 20 more_than "time up" "$busts" &&
    ok "$kind: the second window is met on the watched page" ||
    bad "$kind: the watched page in the second window was never met"
  # The cat may walk across the screen to the window's tab strip before it strikes.
  wait_until 60 sh -c "! xprop -id $second _NET_WM_NAME 2>/dev/null | grep -q 'Watched /watched'" &&
    ok "$kind: the cat closes the second window's spent tab" ||
    bad "$kind: the second window's spent tab stayed open ($(title_of "$second"))"
  showing "$first" /other && [ "$(trail_count closed)" = $((closes + 1)) ] &&
    ok "$kind: the first window keeps its tab" ||
    bad "$kind: the first window shows '$(title_of "$first")', $(($(trail_count closed) - closes)) closes"
}

private_window() {
  local kind=$1 first=$2 private busts
  busts=$(trail_count "time up")
  further_window "$kind" private private /watched /watched
  private=$opened
  # The pause after the second window's close comes first.
  wait_until 30 more_than "time up" "$busts" &&
    ok "$kind: the private window is read by its address and met" ||
    bad "$kind: the private window was never met ($(call status | head -c 400))"
  wait_until 60 sh -c "! xprop -id $private _NET_WM_NAME 2>/dev/null | grep -q 'Watched /watched'" &&
    ok "$kind: the cat closes the private window's spent tab" ||
    bad "$kind: the private window's spent tab stayed open ($(title_of "$private"))"
  showing "$first" /other || bad "$kind: the first window shows '$(title_of "$first")'"
  alive "$prog" || die "the program ended (log: $(cat "$work/reopen.log"))"
}

# The browsers go first: the spent tab left open in nag mode would be met again in close mode.
phase "close mode again"
echo stop >&"${BROWSERS[1]}"
read -r -t 60 -u "${BROWSERS[0]}" _ || die "the browsers did not stop"
known=()  # their windows are gone, and a new browser's may come back under the same ids
set_mode close
other_windows chromium second
other_windows firefox second

alive "$prog" || die "the program ended (log: $(cat "$work/reopen.log"))"
kill "$prog"
finish
