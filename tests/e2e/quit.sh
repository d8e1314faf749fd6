#!/usr/bin/env bash
# A session's end in the real program, on a throw-away desktop (run it through
# scripts/desktop-session, as root: the disk fault is a read-only mount over the config folder).
# A chat note kept in memory while config.json could not be written is on
# disk after a SIGTERM, a SIGINT or a SIGHUP sent the moment the fault lifted, and after the
# display the program runs on went away; a settings edit still inside its pause is saved by a
# SIGTERM; a quit while the fault lasts says on standard error what is lost. Each ends with 0.
#
#   quit.sh PURRWICK
set -euo pipefail

bin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$here/common.sh"

# A shell's background job starts with SIGINT ignored, which the program keeps ignored (as it
# keeps a SIGHUP that nohup ignores): it is started with the signal's default, as from a terminal.
printf '#!/bin/sh\nexec env --default-signal=INT "%s" "$@"\n' "$bin" >"$work/purrwick"
chmod +x "$work/purrwick"
bin=$work/purrwick

mounts=()
unmount_all() {
  local m
  for m in "${mounts[@]}"; do umount -l "$m" 2>/dev/null || true; done
}
trap 'unmount_all; cleanup' EXIT

# fresh NAME: $name's config folder, where the program makes its config.json; sets $folder and
# $config.
fresh() {
  folder="$work/$1/config/app.purrwick.desktop"
  config="$folder/config.json"
  mkdir -p "$folder"
}
# The fault: a read-only tmpfs mounted over the folder, so that nothing can be made there (a
# full tmpfs lets a retry through a moment later: its count of free pages is approximate). The
# lock file the program holds stays open underneath.
fill() {
  mount -t tmpfs -o ro,size=4k tmpfs "$folder" || die "cannot mount a tmpfs (not root?)"
  mounts+=("$folder")
}
lift() { umount "$folder"; }
# has KEY VALUE: config.json holds a note of that text (KEY note) or that countdown.
has() {
  node -e '
    const c = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    const [key, value] = process.argv.slice(2);
    process.exit(key === "note" ? ((c.notes || []).some((n) => n.text === value) ? 0 : 1)
                                : (String(c.countdownSeconds) === value ? 0 : 1));
  ' "$config" "$1" "$2" 2>/dev/null
}
ask() { call ask "$(node -e 'console.log(JSON.stringify({ text: process.argv[1] }))' "$1")"; }
# launch NAME: the program on $DISPLAY with its commands reachable; waits for its pet page.
launch() {
  inspector="127.0.0.1:$(free_port)"
  WEBKIT_INSPECTOR_HTTP_SERVER=$inspector start_program "$1"
  wait_until 40 call get_config || die "$1: the pet page never answered"
}
# kept NAME: a chat note made during the fault, kept in memory, and the fault lifted.
kept() {
  fill
  ask "note for $1" | grep -q "keep it for now" || bad "$1: the chat did not say it keeps the note"
  has note "note for $1" && bad "$1: the note reached the disk during the fault"
  lift
}
# ends_with NAME CODE: the program ends within 10 s with that exit code.
ends_with() {
  local code=0
  wait_until 10 ended "$prog" || { bad "$1: still running 10 s later"; return 1; }
  wait "$prog" || code=$?
  [ "$code" = "$2" ] || { bad "$1: exit code $code, not $2 ($(tail -n3 "$work/$1.log" | tr '\n' ' '))"; return 1; }
}

# ---- each signal, the moment the fault lifts ---------------------------------------------
for sig in TERM INT HUP; do
  name=sig$sig
  phase "SIG$sig with a note kept"
  fresh "$name"
  launch "$name"
  kept "$name"
  kill -s "$sig" "$prog"
  ends_with "$name" 0 && {
    has note "note for $name" && ok "SIG$sig: the kept note is on disk" ||
      bad "SIG$sig: the kept note was lost"
  }
done

# ---- a settings edit inside its pause ------------------------------------------------------
phase "SIGTERM with a settings edit waiting"
fresh edit
launch edit
call open_settings >/dev/null
settings_page() { node "$here/invoke.mjs" "$inspector" /settings.html "$@"; }
loaded() { [ "$(settings_page --eval "document.getElementById('countdown').value !== ''")" = true ]; }
wait_until 30 loaded || die "the settings page never loaded"
settings_page --eval "(() => { const f = document.getElementById('countdown'); f.value = '9';
  f.dispatchEvent(new Event('input', { bubbles: true })); return true; })()" >/dev/null
kill -TERM "$prog"
ends_with edit 0 && {
  has countdown 9 && ok "SIGTERM: the settings edit inside its pause is on disk" ||
    bad "SIGTERM: the settings edit was lost"
}

# ---- a quit while the fault lasts ----------------------------------------------------------
phase "SIGTERM while the fault lasts"
fresh full
launch full
fill
ask "note for full" | grep -q "keep it for now" || bad "full: the chat did not say it keeps the note"
kill -TERM "$prog"
ends_with full 0 && {
  grep -q "purrwick: quitting without saving: config.json could not be written (" "$work/full.log" &&
    ok "a quit that cannot write tells it on standard error" ||
    bad "a quit that cannot write said nothing: $(cat "$work/full.log")"
}

# ---- the display going away ----------------------------------------------------------------
phase "the display goes away"
exec 3>"$work/displayfd"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
pids+=("$xvfb")
wait_until 10 grep -q . "$work/displayfd" || die "the second X server did not start"
fresh display
DISPLAY=":$(head -n1 "$work/displayfd")" launch display
kept display
kill -TERM "$xvfb"
ends_with display 0 && {
  has note "note for display" && ok "the display gone: the kept note is on disk" ||
    bad "the display gone: the kept note was lost"
}

finish
