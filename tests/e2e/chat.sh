#!/usr/bin/env bash
# End-to-end test of the chat on a throw-away desktop (run it through scripts/desktop-session):
# through the command bridge, as the chat box calls it, "battery?", "disk?", "memory?" and
# "uptime?" answer this machine's true figures, "/timer 25" starts a session that `status`
# shows, "/remind stretch at" two minutes ahead lands in config.json, and a thousand random
# lines each get a whole answer and leave config.json readable. With no way out (every HTTPS
# request goes to a closed proxy port), "weather?" for a saved place answers its unreachable
# line within the request cap while other commands keep answering. Then every other order:
# snooze, wake, stop, help and hide answer; from the chat popup, with the settings window closed,
# "/settings" and "settings?" open it and the program lives on; "/quit" and, in a second run,
# "/bye" end it with exit code 0 once the reply has reached the popup.
#
#   chat.sh PURRWICK
set -euo pipefail

bin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$here/common.sh"

inspector="127.0.0.1:$(free_port)"
# libcurl takes the proxy from the environment: a closed port stands for a machine without a
# network, whatever this one has.
# A place remembered from an earlier run: only the chat's weather answer stores one, and no
# place can be looked up here. "--settings" opens the settings window, whose page the calls use.
config="$work/chat/config/app.purrwick.desktop/config.json"
mkdir -p "$(dirname "$config")"
printf '%s' '{"enabled":true,"mode":"close","countdownSeconds":3,"snoozeMinutes":5,"pollMs":1000,
  "urlPollMs":1500,"weatherPlace":{"name":"Paris, France","lat":48.85,"lon":2.35}}' >"$config"
HTTPS_PROXY=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9 \
  WEBKIT_INSPECTOR_HTTP_SERVER=$inspector start_program chat --settings
# One call; tried again when no answer came (on a loaded machine the inspector can miss a
# connection that follows the last one closely).
# Each call has its own error file: two calls at once (one in the background) must not read
# each other's.
# Calls go from the settings page until it is closed, then from the chat popup ($page).
page=/settings.html
call() {
  local try out err="$work/invoke.$BASHPID.err"
  for try in 1 2 3; do
    if out=$(node "$here/invoke.mjs" "$inspector" "$page" "$@" 2>"$err"); then
      printf '%s\n' "$out"
      return 0
    fi
    grep -q 'no answer' "$err" || break
  done
  cat "$err" >&2
  return 1
}
ask() { call ask "$(node -e 'console.log(JSON.stringify({ text: process.argv[1] }))' "$1")"; }

# page_answers PAGE: waits until the page has loaded and answers a call (true), or 40 s.
page_answers() {
  local reply= rc deadline=$((SECONDS + 40))
  while [ $SECONDS -lt $deadline ]; do
    set +e
    reply=$(node "$here/invoke.mjs" "$inspector" "$1" status 2>"$work/invoke.err")
    rc=$?
    set -e
    [ $rc = 2 ] || [ $rc = 1 ] || break
    sleep 0.2
  done
  [ -n "$reply" ]
}
# The settings page answers once it has loaded.
page_answers /settings.html ||
  die "the settings page did not answer: $(cat "$work/invoke.err"; cat "$work/chat.log")"

# check NAME REPLY SCRIPT: runs the script on the reply (as `r`); it prints a problem or nothing.
check() {
  local name=$1 json=$2 problem
  problem=$(node -e "
    const r = JSON.parse(process.argv[1]);
    const fs = require('fs');
    const bytes = (n) => n < 2 ** 30 ? Math.round(n / 2 ** 20) + ' MB' : (n / 2 ** 30).toFixed(1) + ' GB';
    const size = (t) => { const [v, u] = t.split(' '); return Number(v) * (u === 'GB' ? 2 ** 30 : 2 ** 20); };
    (() => { $3 })();" "$json" 2>&1) || problem="check failed: $problem"
  if [ -z "$problem" ]; then ok "$name: $(node -e 'const r = JSON.parse(process.argv[1]); console.log([r.title ?? "", ...(r.lines || [])].join(" | "))' "$json")"; else bad "$name: $problem ($json)"; fi
}

check "battery?" "$(ask 'battery?')" '
  const dir = "/sys/class/power_supply";
  const read = (p) => { try { return fs.readFileSync(p, "utf8").trim(); } catch { return ""; } };
  const batteries = (fs.existsSync(dir) ? fs.readdirSync(dir) : []).filter((d) =>
    read(`${dir}/${d}/type`) === "Battery" && read(`${dir}/${d}/scope`) !== "Device");
  if (batteries.length === 0) {
    if (r.title !== "No battery here \u2014 this is a desktop, or it is not reporting one.") console.log("expected no battery");
  } else if (!r.title.startsWith("Battery ")) {
    console.log("expected a battery level");
  } else {
    const capacity = read(`${dir}/${batteries[0]}/capacity`);
    if (batteries.length === 1 && capacity && !r.title.startsWith(`Battery ${capacity}%`)) console.log(`capacity is ${capacity}%`);
  }'

# Free is what the user can still write, df's "avail" (blocks kept for root are not free).
df_line=$(df -B1 --output=size,avail / | tail -n1)
check "disk?" "$(ask 'disk?')" "
  const [total, free] = '$df_line'.trim().split(/\s+/).map(Number);
  const texts = [r.title, ...r.lines];
  const root = texts.map((t) => t.match(/^\/: +(?:\u2014 +)?(\S+ [MG]B) free of (\S+ [MG]B) \((\d+)%\)/)).find(Boolean);
  if (!root) { console.log('no line for /'); return; }
  if (root[2] !== bytes(total)) console.log('total ' + root[2] + ', df says ' + bytes(total));
  if (Math.abs(size(root[1]) - free) > total / 200 + 2 ** 27) console.log('free ' + root[1] + ', df says ' + bytes(free));
"

check "memory?" "$(ask 'memory?')" '
  const info = Object.fromEntries(fs.readFileSync("/proc/meminfo", "utf8").split("\n")
    .map((l) => l.match(/^(\w+):\s+(\d+) kB/)).filter(Boolean).map((m) => [m[1], Number(m[2]) * 1024]));
  const m = r.lines[0].match(/^(\S+ [MG]B) of (\S+ [MG]B) in use \((\d+)%\)$/);
  if (!m) { console.log("no usage line"); return; }
  if (m[2] !== bytes(info.MemTotal)) console.log("total " + m[2] + ", meminfo says " + bytes(info.MemTotal));
  const pct = (info.MemTotal - info.MemAvailable) * 100 / info.MemTotal;
  if (Math.abs(Number(m[3]) - pct) > 1.5) console.log("in use " + m[3] + "%, meminfo says " + pct.toFixed(1) + "%");'

check "uptime?" "$(ask 'uptime?')" '
  const up = Number(fs.readFileSync("/proc/uptime", "utf8").split(" ")[0]);
  const t = r.title;
  let s = null, m;
  if ((m = t.match(/^Up for (\d+) days? (\d+)h$/))) s = m[1] * 86400 + m[2] * 3600;
  else if ((m = t.match(/^Up for (\d+)h (\d+)m$/))) s = m[1] * 3600 + m[2] * 60;
  else if ((m = t.match(/^Up for (\d+) min$/))) s = m[1] * 60;
  if (s === null) { console.log("not an uptime"); return; }
  const grain = up >= 86400 ? 3600 : 60;
  if (!(s <= up + 5 && up - s < grain + 120)) console.log("says " + s + " s, /proc/uptime " + up + " s");'

check "/timer 25" "$(ask '/timer 25')" '
  if (r.title !== "Focus session started, 25 min" || !r.did) console.log("not started");'
check "status after /timer 25" "$(call status)" '
  if (!r.session || !r.session.running || r.session.total !== 1500 || !(r.session.remaining > 1400)) console.log("no 25-minute session");'

at=$(date -d '+2 min' +%H:%M)
check "/remind stretch at $at" "$(ask "/remind stretch at $at")" "
  if (r.title !== 'I will remind you at $at: stretch' || !r.did) console.log('not stored');
  const c = JSON.parse(fs.readFileSync('$config', 'utf8'));
  const last = c.reminders[c.reminders.length - 1];
  if (!last || last.text !== 'stretch' || !last.at.endsWith('T$at') || !last.enabled || last.done) console.log('config.json: ' + JSON.stringify(c.reminders));
"

# The weather for the saved place (no position here) needs the forecast service, which cannot
# be reached; the question runs on the task runner, and the program answers others meanwhile.
# Both commands go from the page in one call: the inspector serves one connection at a time and
# may never answer one that comes while another waits, which made two calls at once the test's
# own delay. The times are the page's, round each command.
both=$(call --eval "(async () => { const t0 = performance.now();
  const weather = Promise.resolve(__HOST__.core.invoke('ask', { text: 'weather?' }));
  const status = await __HOST__.core.invoke('status', {});
  const statusMs = Math.round(performance.now() - t0);
  const v = await weather;
  return { status, statusMs, weather: { ...v, took: Math.round((performance.now() - t0) / 1000) } }; })()")
check "status while the weather is asked" "$both" '
  if (!r.status || typeof r.status !== "object" || !("session" in r.status)) console.log("no status");
  if (!(r.statusMs < 2000)) console.log("status took " + r.statusMs + " ms");'
check "weather? with no way out" "$(node -e 'console.log(JSON.stringify(JSON.parse(process.argv[1]).weather))' "$both")" "
  if (r.title !== 'I could not reach the weather service.') console.log('title: ' + r.title);
  if (!(r.took <= 25)) console.log('took ' + r.took + ' s, more than the request cap');"

if out=$(node "$here/ask_lines.mjs" "$inspector" /settings.html 1000 2>"$work/lines.err"); then
  ok "a thousand random lines each got a whole answer ($out)"
else
  bad "random lines: $out $(head -c 2000 "$work/lines.err")"
fi
node -e 'JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"))' "$config" &&
  ok "config.json is still readable" || bad "config.json is not JSON any more"
alive "$prog" && ok "the program is still running" || bad "the program ended"

# ---- the other orders, the ones that act later included ----------------------------------------
check "/snooze 5" "$(ask '/snooze 5')" '
  if (r.title !== "Snoozing for 5 min. No tabs closed till then." || !r.did) console.log("not snoozed");'
check "/wake" "$(ask '/wake')" '
  if (r.title !== "Awake. Back on patrol." || !r.did) console.log("still snoozing");'
check "/timer 5" "$(ask '/timer 5')" '
  if (r.title !== "Focus session started, 5 min" || !r.did) console.log("not started");'
check "/stop" "$(ask '/stop')" '
  if (r.title !== "Focus session stopped." || !r.did) console.log("not stopped");'
check "/help" "$(ask '/help')" '
  if (r.title !== "Ask with a ? or tell me with a /" || r.lines.length === 0) console.log("no help");'
check "hide?" "$(ask 'hide?')" '
  if (r.title !== "Hiding. The tray menu brings me back." || !r.did) console.log("not hidden");'
call set_cat_visible '{"visible":true}' >/dev/null || bad "the cat did not come back"

# The chat popup, as the cat's click opens it; from here on the calls go from there.
call open_note '{"x":600,"y":600}' >/dev/null || bad "open_note failed"
page_answers /note.html || die "the chat popup did not answer: $(cat "$work/invoke.err")"
page=/note.html
settings_window='^Purrwick — Settings$'
xdotool windowactivate --sync "$(visible_window "$settings_window")" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
wait_until 10 sh -c "! xdotool search --onlyvisible --name '$settings_window' >/dev/null" ||
  bad "the settings window did not close"
for order in /settings settings?; do
  check "$order" "$(ask "$order")" '
    if (r.title !== "Opening settings." || !r.did) console.log("no opening");'
  wait_until 20 window_exists "$settings_window" && ok "$order opened the settings window" ||
    bad "$order opened no settings window"
  sleep 1
  alive "$prog" && ok "the program lives on after $order" || bad "the program ended after $order"
done

# quits ORDER: the reply reaches the popup, then the program ends with exit code 0.
quits() {
  local rc
  check "$1" "$(ask "$1")" '
    if (r.title !== "Bye. Quitting now." || !r.did) console.log("no goodbye");'
  if wait_until 10 ended "$prog"; then
    set +e
    wait "$prog"
    rc=$?
    set -e
    [ "$rc" = 0 ] && ok "$1 ended the program with exit code 0" || bad "$1: exit code $rc"
  else
    bad "$1 did not end the program"
  fi
}
quits /quit

inspector="127.0.0.1:$(free_port)"
WEBKIT_INSPECTOR_HTTP_SERVER=$inspector start_program chat-bye
page=/settings.html
page_answers /settings.html || die "the second run did not answer: $(cat "$work/chat-bye.log")"
call open_note '{"x":600,"y":600}' >/dev/null || bad "open_note failed"
page_answers /note.html || die "the chat popup did not answer: $(cat "$work/invoke.err")"
page=/note.html
quits /bye

finish
