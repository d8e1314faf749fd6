# Helpers of the end-to-end scripts, sourced by each (they run through scripts/desktop-session):
# a scratch folder and the processes to stop, the pass/fail count, polling, and looking at
# windows with xwininfo, xprop and xdotool.
artifacts=${PURRWICK_ARTIFACTS:-"$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tests/artifacts"}
mkdir -p "$artifacts"
work=$(mktemp -d /tmp/purrwick-e2e.XXXXXX)
# The program tells what it would otherwise drop (exceptions it swallows, the pages' log lines) on
# standard error, which start_program keeps in $work/NAME.log; the logs go to the artifacts,
# e2e-SCRIPT-NAME.log, when the script ends.
export PURRWICK_DEBUG=1
script=$(basename "$0" .sh)
pids=()
# A helper that does not end on SIGTERM would keep the script (and the test) waiting for good:
# it is told and killed after 10 s.
cleanup() {
  local p log deadline=$((SECONDS + 10))
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do
    while ! ended "$p" && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
    ended "$p" || { echo "cleanup: $(ps -o args= -p "$p") did not end on SIGTERM" >&2; kill -KILL "$p" 2>/dev/null || true; }
  done
  wait 2>/dev/null || true
  for log in "$work"/*.log; do
    [ -f "$log" ] && cp "$log" "$artifacts/e2e-$script-$(basename "$log")"
  done
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
ok() { echo "ok: $*"; passed=$((passed + 1)); }
bad() { echo "FAILED: $*"; failed=$((failed + 1)); }
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
  exit $?
}
die() { bad "$*"; finish; }
# phase WHAT: marks in the log where a script's next part begins, with the seconds so far.
phase() { echo "-- ${SECONDS}s: $*"; }
# title_of WINDOW: the window's title as the window manager shows it.
title_of() { xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/.*= "\(.*\)"$/\1/p'; }

# wait_until SECONDS COMMAND...: polls every 100 ms until the command succeeds.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

# window_of_class SECONDS CLASS: waits for a window of that class (the whole name) and prints
# the first one found; fails when none came in time.
window_of_class() {
  wait_until "$1" sh -c "xdotool search --class '^$2\$'" || return 1
  xdotool search --class "^$2\$" | head -n1
}

visible_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }
window_exists() { [ -n "$(visible_window "$1")" ]; }
active_window() { xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | awk '{print $NF}'; }
# An empty id would make xwininfo wait for a click on a window, which hangs the script: a window
# not found yet has no geometry.
geometry() { [ -n "$1" ] || return 1; xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x","y","w","h}'; }
alive() { kill -0 "$1" 2>/dev/null; }
gone() { ! kill -0 "$1" 2>/dev/null; }
# Whether a child has ended (a child that nobody waited for yet still answers kill -0).
ended() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 0
  [[ $state == Z* ]]
}

root=$(xwininfo -root | awk '/Window id:/ {print $4}')

# The hit-box window ($hitbox, found by each script): its geometry as "x y w h", parked off
# screen (the cat hidden or climbing), or still for half a second where the cat rests.
hitbox_at() { geometry "$hitbox" | tr , ' '; }
parked() { [ "$(geometry "$hitbox")" = "-10000,-10000,1,1" ]; }
still() {
  local a b
  a=$(geometry "$hitbox")
  sleep 0.5
  b=$(geometry "$hitbox")
  [ "$a" = "$b" ] && ! parked
}

# The overlay: the override-redirect window named "Purrwick" (the tray icon bears that name too).
overlay_window() {
  local w
  for w in $(xdotool search --name '^Purrwick$' 2>/dev/null); do
    xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' && { echo "$w"; return 0; }
  done
  return 1
}
# The root child (frame) that holds a window.
frame_of() {
  local w=$1 parent
  while :; do
    parent=$(xwininfo -tree -id "$w" | awk '/Parent window id:/ {print $4}')
    [ "$parent" = "$root" ] && { printf '0x%x\n' "$((w))"; return; }
    w=$parent
  done
}

top_level_order() { xwininfo -root -children | awk '/^     0x/ {print $1}'; }
# Whether window A is stacked above window B (both root children): xwininfo lists top first.
above() {
  local a b i=0 ia=-1 ib=-1
  a=$(printf '0x%x' "$(($1))")
  b=$(printf '0x%x' "$(($2))")
  for w in $(top_level_order); do
    [ "$w" = "$a" ] && ia=$i
    [ "$w" = "$b" ] && ib=$i
    i=$((i + 1))
  done
  [ $ia -ge 0 ] && [ $ib -ge 0 ] && [ $ia -lt $ib ]
}

# A local TCP port that was free a moment ago (for WebKit's remote inspector).
free_port() {
  node -e '
    const s = require("net").createServer().listen(0, "127.0.0.1", () => {
      console.log(s.address().port); s.close(); });'
}

# The coat's fur colour (src/lib/cat.css, "cream"): the cat is drawn where it shows.
fur='#f7f2e7'
# count_colour PNG WxH+X+Y COLOUR: how many pixels of the region have exactly that colour.
count_colour() {
  convert "$1" -crop "$2" +repage -fill black +opaque "$3" -fill white -opaque "$3" \
    -format '%[fx:round(mean*w*h)]' info:
}

# cat_opens TITLE: a double click on the cat where the hit-box stands, until a window of that
# title shows. A loaded machine can stretch the double click past the double-click time, so it
# is tried twice (a broken one fails both).
cat_opens() {
  local hx hy hw hh try
  IFS=, read -r hx hy hw hh <<<"$(geometry "$hitbox")"
  for try in 1 2; do
    xdotool mousemove $((hx + hw / 2)) $((hy + hh / 2)) click --repeat 2 --delay 100 1
    wait_until 10 window_exists "$1" && return 0
  done
  return 1
}

# popup_above_cat WINDOW: the note popup (340 x 200) stands above the cat where the caller read
# the hit-box ($hx $hy $hw $hh): its bottom edge between 160 px above the cat and the cat's
# middle, across the cat's centre, inside the work area's top-left corner. Sets popup_at to
# where it is, for the message.
popup_above_cat() {
  local nx ny nw nh wl wt cx
  IFS=, read -r nx ny nw nh <<<"$(geometry "$1")"
  # (sway's XWayland names no work area: the screen's corner then)
  read -r wl wt _ < <(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= //; s/,/ /gp')
  wl=${wl:-0} wt=${wt:-0}
  popup_at="$nx,$ny ${nw}x$nh"
  cx=$((hx + hw / 2))
  [ "$nw,$nh" = "340,200" ] && [ $((ny + nh)) -le $((hy + hh / 2)) ] &&
    [ $((ny + nh)) -ge $((hy - 160)) ] && [ "$nx" -le "$cx" ] && [ $((nx + nw)) -ge "$cx" ] &&
    [ "$nx" -ge "$wl" ] && [ "$ny" -ge "$wt" ]
}

# start_program NAME [args]: a fresh run with its config folder under $work/NAME.
start_program() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  HOME="$work/$name" XDG_CONFIG_HOME="$work/$name/config" "$bin" "$@" \
    >"$work/$name.log" 2>&1 &
  prog=$!
  pids+=("$prog")
}

# write_config NAME GREETING [FIELDS]: a whole config.json for the run NAME (start_program's
# folder), written before the program starts: patrol on in nag mode, no sites, a cat in cream
# that stays where it is and greets GREETING, with the JSON object FIELDS laid over that (its
# "cat" over the cat's fields).
write_config() {
  mkdir -p "$work/$1/config/app.purrwick.desktop"
  node -e '
    const fields = JSON.parse(process.argv[2]);
    const cat = { scale: 1, speed: 1, wander: false, sleepy: false, typeAlong: false,
                  follow: false, greetingName: process.argv[1], coat: "cream", ...fields.cat };
    console.log(JSON.stringify({ enabled: true, mode: "nag", sites: [], ...fields, cat }, null, 2));
  ' "$2" "${3:-"{}"}" >"$work/$1/config/app.purrwick.desktop/config.json"
}

# start_browser_tool [VAR=VALUE...]: the browser tool ($tool) as the coprocess BROWSERS, with
# those variables in its environment; its page server's address in $base, the port in $port.
start_browser_tool() {
  coproc BROWSERS { exec env "$@" "$tool"; }
  pids+=("$BROWSERS_PID")
  read -r -t 30 -u "${BROWSERS[0]}" _ base || die "the page server did not start"
  port=${base##*:}
}

# The program's commands as its pet page calls them, through WebKit's remote inspector: the
# program is started with WEBKIT_INSPECTOR_HTTP_SERVER=$inspector. A script may define its own
# `call` (another page, quieter), which the helpers below then use.
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
call() { node "$e2e_dir/invoke.mjs" "$inspector" /pet.html "$@"; }
# status_js JS [ARG...]: runs the script JS on the program's status, `s`, with the arguments
# in `a`; what JS prints, and how it exits, are the answer.
status_js() {
  local js=$1
  shift
  call status 2>/dev/null | node -e '
    const s = JSON.parse(require("fs").readFileSync(0, "utf8"));
    const a = process.argv.slice(1);
    '"$js" -- "$@"
}
# How many trail entries of a kind the program holds ("time up" for each bust, "closed").
trail_count() { status_js 'console.log(s.trail.filter((e) => e.event === a[0]).length);' "$1"; }
more_than() { [ "$(trail_count "$1")" -gt "$2" ]; }
# The newest trail entries, for a failure's message.
trail_tail() {
  status_js 'console.log(s.trail.slice(-a[0]).map((e) => `${e.at} ${e.event}: ${e.detail}`).join("; "));' "$1"
}
# set_mode MODE: the program's config with its mode changed ("close", "nag"), saved as the
# settings page saves it.
set_mode() {
  local cfg
  cfg=$(call get_config) || die "get_config failed"
  cfg=$(node -e 'const c = JSON.parse(process.argv[1]); c.mode = process.argv[2]; console.log(JSON.stringify(c));' "$cfg" "$1")
  call save_config "{\"cfg\": $cfg}" >/dev/null || die "save_config failed"
}
