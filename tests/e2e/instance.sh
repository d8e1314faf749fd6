#!/usr/bin/env bash
# One program per config folder, end to end on a throw-away desktop (run it through
# scripts/desktop-session): with the cat running, a second start with "--settings" ends with
# exit code 0 and leaves one cat and one tray icon, and the running program's settings window
# comes to the front, also from minimised; a settings window another program destroyed is
# forgotten and the program lives on; a start on another display ends at once, naming the
# display where the cat runs; after the running program is killed (SIGKILL, so it leaves its
# lock and socket behind) a new start comes up as the program; and a start made while the
# chat's quit pauses before the program ends says so, waits for it and is the next cat.
#
#   instance.sh PURRWICK
set -euo pipefail

bin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$here/common.sh"

settings_title='^Purrwick — Settings$'
count_class() { xdotool search --class "$1" 2>/dev/null | wc -l; }
count_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l; }
# The overlays: the windows named "Purrwick" but for the tray icon, which bears that title too.
count_overlays() {
  local w n=0
  for w in $(xdotool search --onlyvisible --name '^Purrwick$' 2>/dev/null); do
    xprop -id "$w" WM_CLASS 2>/dev/null | grep -q '"purrwick-tray"' || n=$((n + 1))
  done
  echo "$n"
}
settings_in_front() {
  local w
  w=$(visible_window "$settings_title")
  [ -n "$w" ] && [ "$(active_window)" = "$(printf '0x%x' "$w")" ]
}
# A later start of the same user, with the same folders: its exit code (it must not linger).
later_start() {
  local rc=0
  HOME="$work/one" XDG_CONFIG_HOME="$work/one/config" timeout 40 "$bin" "$@" \
    >>"$work/later.log" 2>&1 || rc=$?
  echo "$rc"
}

# A standalone tray, to count the icons in.
trayer --edge top --align right --widthtype pixel --width 120 --height 24 \
  --SetDockType true --SetPartialStrut true >"$work/trayer.log" 2>&1 &
pids+=("$!")
wait_until 10 sh -c 'xprop -root _NET_WORKAREA | grep -q ", 24, "' || die "trayer did not start"

# A config of its own, so that the first start is not a first run (no settings window).
write_config one One
start_program one
first=$prog
window_of_class 30 PurrwickHitbox >/dev/null || die "no hit-box window"
window_of_class 20 purrwick-tray >/dev/null || die "no tray icon"
sleep 2  # the settings window would have opened by now
[ "$(count_named "$settings_title")" = 0 ] || bad "a settings window opened without being asked for"

# ---- a second start with --settings -----------------------------------------------------------
xmessage -geometry +40+120 "a plain window" >/dev/null 2>&1 &
pids+=("$!")
wait_until 10 sh -c 'xdotool search --onlyvisible --class Xmessage' || die "no plain window"
xdotool windowactivate --sync "$(xdotool search --onlyvisible --class Xmessage | head -n1)" \
  >/dev/null 2>&1 || true
rc=$(later_start --settings)
[ "$rc" = 0 ] && ok "a second start with --settings ends with exit code 0" ||
  bad "a second start with --settings ended with $rc (log: $(cat "$work/later.log"))"
wait_until 20 settings_in_front &&
  ok "the running program's settings window is in front" ||
  bad "no settings window in front (active $(active_window), settings windows: $(count_named "$settings_title"))"
sleep 1  # a second cat or icon would be up by now
n_hitbox=$(count_class '^PurrwickHitbox$')
n_tray=$(count_class '^purrwick-tray$')
n_pet=$(count_overlays)
n_settings=$(count_named "$settings_title")
[ "$n_hitbox,$n_tray,$n_pet,$n_settings" = "1,1,1,1" ] &&
  ok "one cat, one tray icon, one settings window" ||
  bad "hit-boxes $n_hitbox, tray icons $n_tray, overlays $n_pet, settings windows $n_settings"
alive "$first" || die "the running program ended (log: $(cat "$work/one.log"))"

# Minimised, the settings window comes back in front on the next request.
xdotool windowminimize --sync "$(visible_window "$settings_title")" >/dev/null 2>&1 || true
wait_until 5 sh -c "! xdotool search --onlyvisible --name '$settings_title' | grep -q ." || true
rc=$(later_start --settings)
[ "$rc" = 0 ] && wait_until 20 settings_in_front &&
  ok "a minimised settings window comes back in front" ||
  bad "after minimising, exit code $rc and active window $(active_window)"
# Without --settings a later start asks nothing of the running program, and still ends.
rc=$(later_start)
[ "$rc" = 0 ] && [ "$(count_class '^PurrwickHitbox$')" = 1 ] &&
  ok "a plain second start ends with 0 and adds nothing" ||
  bad "a plain second start ended with $rc, hit-boxes $(count_class '^PurrwickHitbox$')"

# ---- another program destroys the settings window --------------------------------------------
# (XDestroyWindow from another client, as `xdotool windowclose` sends it): the program lives on,
# the window is forgotten as if closed, and the next request opens a new one.
gone_settings=$(visible_window "$settings_title")
xdotool windowclose "$gone_settings" >/dev/null 2>&1 || true
sleep 2  # GTK's requests for the lost window have met their errors by now
alive "$first" && ok "the program lives on when another program destroys its settings window" ||
  die "the program ended when its settings window was destroyed (log: $(tail -n 5 "$work/one.log"))"
rc=$(later_start --settings)
[ "$rc" = 0 ] && wait_until 20 settings_in_front &&
  [ "$(visible_window "$settings_title")" != "$gone_settings" ] &&
  ok "and the next request opens a new settings window" ||
  bad "no new settings window after the destroyed one (exit code $rc, active $(active_window))"

# The same user on another display (one that needs no server: the start ends before it would
# open it) is told where the cat runs, at once and with a failure.
rc=0
out=$(DISPLAY=:4242 HOME="$work/one" XDG_CONFIG_HOME="$work/one/config" timeout 20 "$bin" 2>&1) ||
  rc=$?
[ "$rc" = 1 ] && grep -qF "already running on display $DISPLAY " <<<"$out" &&
  [ "$(count_class '^PurrwickHitbox$')" = 1 ] &&
  ok "a start on another display ends with 1, naming the cat's display" ||
  bad "a start on another display: exit code $rc, said: $out"

# ---- the first killed: its lock and socket stay behind, and block nothing ----------------------
kill -KILL "$first"
wait_until 10 gone "$first" || die "the program did not die"
wait_until 10 sh -c "[ \"\$(xdotool search --class '^PurrwickHitbox\$' | wc -l)\" = 0 ]" ||
  bad "the killed program's hit-box stayed"
ls "$XDG_RUNTIME_DIR"/purrwick/instance-*.socket >/dev/null 2>&1 &&
  ok "the killed program left its socket behind" || echo "note: no socket left behind"
start_program one
window_of_class 30 PurrwickHitbox >/dev/null &&
  ok "a new start after the kill comes up as the program" ||
  bad "no hit-box after the kill (log: $(cat "$work/one.log"))"
sleep 2
alive "$prog" && ok "and it keeps running" || bad "the new start ended (log: $(cat "$work/one.log"))"
rc=$(later_start --settings)
[ "$rc" = 0 ] && wait_until 20 settings_in_front &&
  ok "and it takes the next start's --settings" ||
  bad "the new program did not take --settings (exit code $rc, active $(active_window))"

# ---- a start while the chat's quit pauses ------------------------------------------------------
hitboxes() { [ "$(count_class '^PurrwickHitbox$')" = "$1" ]; }
kill "$prog"
wait_until 10 ended "$prog" && wait_until 10 hitboxes 0 || die "the program did not end"
# The chat's quit replies, then the program ends 800 ms later. Stopped (SIGSTOP) as soon as the
# reply is in, the quitting program stays in that pause for as long as the check needs; a start
# made then must not be handed to it, but wait for it to go and be the next cat. Tried again
# when the reply came too late to catch the pause (a loaded machine).
quit_race() {
  local try
  for try in 1 2 3; do
    inspector="127.0.0.1:$(free_port)"
    WEBKIT_INSPECTOR_HTTP_SERVER=$inspector start_program one
    ending=$prog
    wait_until 40 node "$here/invoke.mjs" "$inspector" /pet.html status ||
      die "the pet page did not answer (log: $(cat "$work/one.log"))"
    rm -f "$work/reply"
    mkfifo "$work/reply"
    node "$here/invoke.mjs" "$inspector" /pet.html ask '{"text":"/quit"}' >"$work/reply" &
    read -r reply <"$work/reply" || true
    kill -STOP "$ending" 2>/dev/null && ! ended "$ending" && return 0
    echo "note: the pause was over before the quitting program could be held in it ($reply)"
    wait_until 10 ended "$ending" && wait_until 10 hitboxes 0 || die "the quit did not end it"
  done
  return 1
}
quit_race || die "the quit's pause was never caught"
HOME="$work/one" XDG_CONFIG_HOME="$work/one/config" "$bin" >"$work/in-the-pause.log" 2>&1 &
next=$!
pids+=("$next")
sleep 2  # a handed-over start would have ended by now
alive "$next" && ! ended "$next" && ok "a start during the quit's pause waits for the quitting program" ||
  bad "a start during the quit's pause ended (log: $(cat "$work/in-the-pause.log"))"
grep -q "the running program is quitting; waiting up to" "$work/in-the-pause.log" &&
  ok "and says that it waits for it" || bad "the waiting start said nothing ($(cat "$work/in-the-pause.log"))"
kill -CONT "$ending"
wait_until 10 ended "$ending" && ok "the quitting program ended" || bad "the quit did not end it"
wait_until 30 hitboxes 1 && sleep 2 && alive "$next" && ! ended "$next" && hitboxes 1 &&
  ok "the start made during the quit's pause is the next cat" ||
  bad "no cat after the quit (the start's log: $(cat "$work/in-the-pause.log"))"
rc=$(later_start --settings)
[ "$rc" = 0 ] && wait_until 20 settings_in_front &&
  ok "and it takes the next start's --settings" ||
  bad "the cat after the quit did not take --settings (exit code $rc)"

kill "$next"
finish
