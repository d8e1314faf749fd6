#!/usr/bin/env bash
# End-to-end test of the chat on a throw-away desktop (run it through scripts/desktop-session):
# through the command bridge, as the chat box calls it, "battery?", "disk?", "memory?" and
# "uptime?" answer this machine's true figures, "/timer 25" starts a session that `status`
# shows, "/remind stretch at" two minutes ahead lands in config.json, and a thousand random
# lines each get a whole answer and leave config.json readable. With no way out (every HTTPS
# request goes to a closed proxy port), "weather?" for a saved place answers its unreachable
# line within the request cap while other commands keep answering.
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
call() {
  local try out err="$work/invoke.$BASHPID.err"
  for try in 1 2 3; do
    if out=$(node "$here/invoke.mjs" "$inspector" /settings.html "$@" 2>"$err"); then
      printf '%s\n' "$out"
      return 0
    fi
    grep -q 'no answer' "$err" || break
  done
  cat "$err" >&2
  return 1
}
ask() { call ask "$(node -e 'console.log(JSON.stringify({ text: process.argv[1] }))' "$1")"; }

# The settings page answers once it has loaded.
reply=
deadline=$((SECONDS + 40))
while [ $SECONDS -lt $deadline ]; do
  set +e
  reply=$(node "$here/invoke.mjs" "$inspector" /settings.html status 2>"$work/invoke.err")
  rc=$?
  set -e
  [ $rc = 2 ] || [ $rc = 1 ] || break
  sleep 0.2
done
[ -n "$reply" ] || die "the settings page did not answer: $(cat "$work/invoke.err"; cat "$work/chat.log")"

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

finish
