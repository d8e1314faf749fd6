#!/usr/bin/env bash
# The note and chat popup in the real program, on a throw-away desktop (run it through
# scripts/desktop-session): a double click on the cat opens the popup above it with the keyboard
# focus; a note typed there and Enter is stored in config.json, and the focus goes back to the
# window that had it; a question shows its answer in the popup's log; leaving the popup with a
# note typed keeps the note; the popup never leaves the work area. Screenshots of the popup are
# kept in tests/artifacts/.
#
#   note.sh PURRWICK
set -euo pipefail

bin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$here/common.sh"

read -r wl wt ww wh _ < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,/ /g')
title='^Purrwick — Note$'
hidden() { ! window_exists "$title"; }
# notes: the texts of the stored notes, one a line.
notes() {
  node -e '
    const c = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    for (const n of c.notes || []) console.log(n.text);
  ' "$config" 2>/dev/null
}
has_note() { notes | grep -qx "$1"; }
note_page() { node "$here/invoke.mjs" "$inspector" /note.html "$@"; }
log_text() { note_page --eval "document.getElementById('log').innerText" 2>/dev/null; }
# The page has loaded and its box holds the focus (the first opening loads the page).
box_ready() { [ "$(note_page --eval "document.activeElement && document.activeElement.id" 2>/dev/null)" = '"text"' ]; }

# A double click on the resting cat.
open_popup() {
  wait_until 30 still || { bad "the cat did not come to rest (hit-box at $(geometry "$hitbox"))"; return 1; }
  IFS=, read -r hx hy hw hh <<<"$(geometry "$hitbox")"
  cat_opens "$title" || return 1
  wait_until 20 box_ready || bad "the popup's box never took the focus"
  return 0
}

# ---- the first showing after a start, typed at within 100 ms of the double click, 10 starts ----
# Each start is a program of its own on a config folder of its own, a plain window in front: the
# popup it shows is its first, and the line is typed from 50 ms after the second click, at the
# pace of a slow typist (the popup comes well after the first keys).
xmessage -geometry +40+120 "a plain window" >/dev/null 2>&1 &
pids+=("$!")
wait_until 10 sh -c 'xdotool search --onlyvisible --class Xmessage' || die "no plain window"
plain=$(xdotool search --onlyvisible --class Xmessage | head -n1)
plain_id=$(printf '0x%x' "$plain")
phase "first showings, typed at once"
first_line='this note is typed slowly'
lost=0
for start in 1 2 3 4 5 6 7 8 9 10; do
  config="$work/first$start/config/app.purrwick.desktop/config.json"
  write_config "first$start" Note
  xdotool windowactivate --sync "$plain" >/dev/null 2>&1 || true
  start_program "first$start"
  hitbox=$(window_of_class 30 PurrwickHitbox) || die "start $start: no hit-box window"
  wait_until 30 sh -c "[ \"\$(xwininfo -id $hitbox | awk '/Width:/ {print \$2}')\" != 1 ]" ||
    die "start $start: the hit-box window never left its parking place"
  wait_until 30 still || die "start $start: the cat did not come to rest"
  IFS=, read -r hx hy hw hh <<<"$(geometry "$hitbox")"
  # One xdotool: the typing starts 50 ms after the second click, whatever the popup does.
  xdotool mousemove $((hx + hw / 2)) $((hy + hh / 2)) click --repeat 2 --delay 100 1 \
    sleep 0.05 type --delay $((60 + start * 20)) "$first_line"
  xdotool key Return
  if ! wait_until 10 has_note "$first_line"; then
    lost=$((lost + 1))
    bad "start $start: typed from 50 ms after the double click, the first popup stored \"$(notes | tr '\n' '|')\""
  fi
  kill "$prog"
  wait "$prog" 2>/dev/null || true
done
[ "$lost" = 0 ] &&
  ok "10 starts in a row: typed from 50 ms after the double click, the first popup keeps every key"

# ---- the program, with a plain window in front ---------------------------------------------
config="$work/note/config/app.purrwick.desktop/config.json"
write_config note Note
inspector="127.0.0.1:$(free_port)"
WEBKIT_INSPECTOR_HTTP_SERVER=$inspector start_program note

xdotool windowactivate --sync "$plain" >/dev/null 2>&1 || true

hitbox=$(window_of_class 30 PurrwickHitbox) || die "no hit-box window"
wait_until 30 sh -c "[ \"\$(xwininfo -id $hitbox | awk '/Width:/ {print \$2}')\" != 1 ]" ||
  die "the hit-box window never left its parking place"

# ---- the first opening: keys typed the moment the popup shows all reach its box ---------------
# The window is built on first use; what is typed as soon as it is on screen is not lost to a
# page still loading.
wait_until 30 still || die "the cat did not come to rest (hit-box at $(geometry "$hitbox"))"
IFS=, read -r hx hy hw hh <<<"$(geometry "$hitbox")"
cat_opens "$title" || die "a double click on the cat opened no popup (log: $(cat "$work/note.log"))"
xdotool type --delay 20 'buy milk'
xdotool key Return
wait_until 10 has_note 'buy milk' &&
  ok "keys typed as soon as the popup first shows reach its box (\"buy milk\" stored)" ||
  bad "typed at once into the new popup, \"buy milk\" was lost (notes: $(notes | tr '\n' '|'))"
wait_until 10 hidden || { bad "the popup stayed open after Enter"; xdotool key Escape; }
xdotool windowactivate --sync "$plain" >/dev/null 2>&1 || true

# ---- a double click opens the popup above the cat, with the focus -------------------------
if open_popup; then
  ok "a double click on the cat opens the window \"Purrwick — Note\""
else
  die "a double click on the cat opened no popup (log: $(cat "$work/note.log"))"
fi
note=$(visible_window "$title")
note_id=$(printf '0x%x' "$note")
if popup_above_cat "$note"; then
  ok "the popup stands above the cat ($popup_at, cat at $hx,$hy ${hw}x$hh)"
else
  bad "the popup is at $popup_at, the cat at $hx,$hy ${hw}x$hh"
fi
wait_until 5 sh -c "[ \"\$(xprop -root _NET_ACTIVE_WINDOW | awk '{print \$NF}')\" = $note_id ]" &&
  ok "the popup takes the keyboard focus" || bad "the active window is $(active_window), not the popup"

# ---- the popup stands above the cat, the cat above every other window ------------------------
pet=$(visible_window '^Purrwick$')
note_frame=$(frame_of "$note")
if wait_until 5 above "$note_frame" "$hitbox" && above "$hitbox" "$pet" &&
  above "$pet" "$(frame_of "$plain")"; then
  ok "the popup is stacked above the hit-box and the overlay, these above the plain window"
else
  bad "stacking, top first: $(top_level_order | tr '\n' ' ') (popup $note_frame, hit-box $(printf 0x%x "$hitbox"), overlay $(printf 0x%x "$pet"))"
fi
# Nothing restacks the managed windows over and over to get there.
restacks=$(timeout 2 xev -root -event substructure 2>/dev/null | grep -c 'override NO' || true)
[ "$restacks" -le 20 ] && ok "the stacking holds still ($restacks managed-window changes in 2 s)" ||
  bad "$restacks managed-window changes in 2 s with the popup shown"

# ---- a note typed there and Enter: stored, closed, the focus handed back ----------------------
xdotool type --delay 40 'buy eggs'
sleep 0.5  # the page draws the typed line
import -window root "$artifacts/e2e-note.png"
ok "screenshot kept as tests/artifacts/e2e-note.png"
xdotool key Return
wait_until 10 has_note 'buy eggs' && ok "Enter stores the note in config.json" ||
  bad "config.json holds no note \"buy eggs\" (notes: $(notes | tr '\n' '|'))"
wait_until 10 hidden && ok "the popup closes after saving" || bad "the popup stayed open"
wait_until 5 sh -c "[ \"\$(xprop -root _NET_ACTIVE_WINDOW | awk '{print \$NF}')\" = $plain_id ]" &&
  ok "the focus goes back to the window that had it" ||
  bad "after the popup closed the active window is $(active_window), not the plain window"

# ---- a question: its answer shows in the log -------------------------------------------------
if open_popup; then
  xdotool type --delay 40 'memory?'
  xdotool key Return
  wait_until 20 sh -c "[ -n \"\$(node '$here/invoke.mjs' '$inspector' /note.html --eval \"document.getElementById('log').innerText\" 2>/dev/null | tr -d '\"')\" ]" || true
  answer=$(log_text)
  # A program without the chat answers "Command ask not found", and the popup shows its failure
  # line; with the chat the answer tells how much memory is in use.
  if note_page ask '{"text": "timer?"}' >/dev/null 2>"$work/ask.err"; then
    want='in use' what="the answer to \"memory?\""
  else
    grep -q 'Command ask not found' "$work/ask.err" || bad "ask failed: $(cat "$work/ask.err")"
    want='Something went wrong asking that.' what="the chat's failure line (no chat in this build)"
  fi
  case "$answer" in
    *'memory?'*"$want"*) ok "$what shows in the log ($(tr '\n' '|' <<<"$answer"))" ;;
    *) bad "the log shows ${answer:-nothing} after \"memory?\", not $what" ;;
  esac
  note=$(visible_window "$title")
  IFS=, read -r _ _ _ nh <<<"$(geometry "$note")"
  [ "$nh" -gt 200 ] && ok "the popup grew for its log (${nh} px high)" ||
    bad "the popup is still $nh px high with its log shown"
  import -window root "$artifacts/e2e-note-ask.png"
  # The help list is long: the popup grows to its tallest and the log takes all of it.
  note_page --eval "(document.getElementById('help').click(), true)" >/dev/null 2>&1 || true
  tallest() { IFS=, read -r _ _ _ nh <<<"$(geometry "$(visible_window "$title")")"; [ "$nh" -ge 420 ]; }
  wait_until 10 tallest || true
  sleep 0.5
  log_h=$(note_page --eval "document.getElementById('log').clientHeight" 2>/dev/null || echo 0)
  IFS=, read -r _ _ _ nh <<<"$(geometry "$(visible_window "$title")")"
  [ "$nh" -ge 420 ] && [ "${log_h%.*}" -ge 250 ] &&
    ok "with the help list the popup is $nh px high and its log $log_h px" ||
    bad "with the help list the popup is $nh px high and its log only $log_h px"
  import -window root "$artifacts/e2e-note-help.png"
  xdotool key Escape
  wait_until 10 hidden && ok "Escape closes the popup" || bad "Escape left the popup open"
  has_note 'memory?' && bad "the question was stored as a note" || true
else
  bad "the popup did not open a second time"
fi

# ---- leaving the popup with a note typed keeps the note ----------------------------------------
if open_popup; then
  xdotool type --delay 40 'buy bread'
  sleep 0.3
  IFS=, read -r px py _ _ <<<"$(geometry "$plain")"
  xdotool mousemove $((px + 10)) $((py + 10)) click 1
  wait_until 10 has_note 'buy bread' && ok "clicking outside the popup saves the note typed there" ||
    bad "config.json holds no note \"buy bread\" after leaving the popup"
  wait_until 10 hidden && ok "leaving the popup closes it" || bad "the popup stayed open after leaving it"
else
  bad "the popup did not open a third time"
fi

# ---- every later showing keeps the keys typed at once, a card up in one of them ----------------
# The popup is built by now and only shown again: a double click and the user's line typed at
# once, several times over. In one of them the card of a focus session's end is up: it stays
# through the double click (its clicks are no acknowledgement) until a click of its own.
phase "later showings, typed at once"
pet_peek() { node "$here/invoke.mjs" "$inspector" /pet.html --eval "$1" 2>/dev/null; }
card_up() { [ "$(pet_peek "!document.getElementById('announce').hidden")" = true ]; }
card_gone() { [ "$(pet_peek "document.getElementById('announce').hidden")" = true ]; }
double_click_cat() {
  IFS=, read -r hx hy hw hh <<<"$(geometry "$hitbox")"
  xdotool mousemove $((hx + hw / 2)) $((hy + hh / 2)) click --repeat 2 --delay 100 1
}
for round in 1 2 3 4; do
  line="quick note $round"
  if [ "$round" = 3 ]; then
    # A focus session of one minute ends with its card.
    if note_page start_session '{"minutes": 1}' >/dev/null 2>"$work/session.err" && wait_until 100 card_up; then
      line="note with a card up"
      sleep 2  # the card has arrived and the cat stands under it
    else
      bad "round 3: no session card came ($(cat "$work/session.err"))"
    fi
  fi
  wait_until 30 still || { bad "round $round: the cat did not come to rest"; continue; }
  double_click_cat
  xdotool type --delay 20 "$line"
  xdotool key Return
  if wait_until 10 has_note "$line"; then
    ok "round $round: typed the moment the popup shows again, \"$line\" is stored whole"
  else
    bad "round $round: typed at once, \"$line\" was not stored (notes: $(notes | tr '\n' '|'))"
  fi
  wait_until 10 hidden || { bad "round $round: the popup stayed open after Enter"; xdotool key Escape; }
  if [ "$line" = "note with a card up" ]; then
    card_up && ok "the card is still up after the double click and the note" ||
      bad "the double click took the card away"
    wait_until 20 still || true
    IFS=, read -r hx hy hw hh <<<"$(geometry "$hitbox")"
    xdotool mousemove $((hx + hw / 2)) $((hy + hh * 2 / 3)) click 1
    wait_until 10 card_gone && ok "a click of its own takes the card away" || bad "the card stayed after its click"
  fi
  xdotool windowactivate --sync "$plain" >/dev/null 2>&1 || true
done

# ---- never off the work area -------------------------------------------------------------------
# The cat's page asks for the popup at points near the edges; the program keeps it inside.
inside_at() {
  local want=$1 g
  g=$(geometry "$(visible_window "$title")" 2>/dev/null) || return 1
  [ "$g" = "$want" ]
}
for point in "5 5 $wl,$wt" "$((ww + 400)) $((wh + 400)) $((wl + ww - 340)),$((wt + wh - 200))"; do
  read -r x y want <<<"$point"
  if note_page open_note "{\"x\": $x, \"y\": $y}" >/dev/null 2>"$work/invoke.err" &&
    wait_until 10 inside_at "$want,340,200"; then
    ok "asked for at $x,$y the popup stays inside the work area ($want)"
  else
    bad "asked for at $x,$y the popup is at $(geometry "$(visible_window "$title")" 2>/dev/null) $(cat "$work/invoke.err")"
  fi
done
xdotool key Escape
wait_until 10 hidden || bad "Escape left the popup open"

alive "$prog" || die "the program ended (log: $(cat "$work/note.log"))"
kill "$prog"
finish
