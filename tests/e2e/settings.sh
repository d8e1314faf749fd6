#!/usr/bin/env bash
# The settings window end to end on a throw-away desktop (run it through
# scripts/desktop-session): the real program on its first start, with a standalone tray and a
# real Chromium. Every panel is photographed into tests/artifacts/; the sidebar cat is drawn; a
# countdown typed into the page lands in config.json within a second; a watched site added
# through the page and then brought to the front in Chromium ends in the cat's intervention
# ("time up" in the trail); the tray's patrol switch followed by an edit in the page keeps the
# tray's choice; an edit right before the window closes is not lost.
#
#   settings.sh PURRWICK BROWSER_TOOL
set -euo pipefail

bin=$(realpath "$1")
tool=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$here/common.sh"

phase() { echo "-- ${SECONDS}s: $*"; }

# Runs a JavaScript expression in the settings page (through WebKit's remote inspector, as
# invoke.mjs calls commands) and prints its value as JSON.
cat >"$work/page-eval.mjs" <<'JS'
import { createRequire } from 'node:module';
const require = createRequire(process.argv[2] + '/');
const { ws: WebSocket } = require('playwright-core/lib/utilsBundle');
const [, , , server, wanted, expression] = process.argv;
const html = await (await fetch(`http://${server}/`)).text();
let socket = null;
for (const [, url, s] of html.matchAll(/class="targeturl">([^<]*)<[\s\S]*?(\/socket\/\d+\/\d+\/WebPage)/g)) {
  if (new URL(url).pathname === wanted) socket = s;
}
if (!socket) { console.error(`no page ${wanted}`); process.exit(2); }
const ws = new WebSocket(`ws://${server}${socket}`);
const timer = setTimeout(() => { console.error('no answer'); process.exit(1); }, 20000);
let target = null;
ws.on('message', (data) => {
  const m = JSON.parse(String(data));
  if (m.method === 'Target.targetCreated' && m.params.targetInfo.type === 'page' && !target) {
    target = m.params.targetInfo.targetId;
    const message = JSON.stringify({ id: 1, method: 'Runtime.evaluate',
      params: { expression: `JSON.stringify((() => { ${expression} })())`, returnByValue: true } });
    ws.send(JSON.stringify({ id: 1, method: 'Target.sendMessageToTarget', params: { targetId: target, message } }));
  } else if (m.method === 'Target.dispatchMessageFromTarget') {
    const inner = JSON.parse(m.params.message);
    if (inner.id !== 1) return;
    clearTimeout(timer);
    ws.close();
    const r = inner.result || {};
    if (inner.error || r.wasThrown) { console.error(JSON.stringify(inner)); process.exit(1); }
    console.log(r.result.value);
  }
});
JS
repo=$(cd "$here/../.." && pwd)
page() { node "$work/page-eval.mjs" "$repo" "$inspector" /settings.html "$1"; }
settings_call() { node "$here/invoke.mjs" "$inspector" /settings.html "$@"; }
# cfg EXPRESSION: the expression over config.json `c`, printed.
cfg() { node -e "const c = JSON.parse(require('fs').readFileSync('$config', 'utf8')); console.log($1)"; }
cfg_is() { [ "$(cfg "$1" 2>/dev/null)" = "$2" ]; }
page_is() { [ "$(page "return $1" 2>/dev/null)" = "$2" ]; }

# ---- the desktop: a tray, and a Chromium with a page to watch behind another -------------------
phase "the tray and the browser"
trayer --edge top --align right --widthtype pixel --width 120 --height 24 \
  --SetDockType true --SetPartialStrut true >"$work/trayer.log" 2>&1 &
pids+=("$!")
wait_until 10 sh -c 'xprop -root _NET_WORKAREA | grep -q ", 24, "' || die "trayer did not start"
coproc BROWSERS { exec "$tool"; }
pids+=("$BROWSERS_PID")
read -r -t 30 -u "${BROWSERS[0]}" _ base || die "the page server did not start"
port=${base##*:}
echo "chromium --window-position=40,60 --window-size=900,700 {server}/other {server}/watched" \
  >&"${BROWSERS[1]}"
read -r -t 30 -u "${BROWSERS[0]}" _ browser || die "no browser started"
wait_until 60 window_exists '^Watched /other' || die "no browser window"
browser_window=$(visible_window '^Watched /other')

# ---- the first start opens the settings window --------------------------------------------------
phase "the program"
inspector="127.0.0.1:$(free_port)"
WEBKIT_INSPECTOR_HTTP_SERVER=$inspector start_program first
config="$work/first/config/app.purrwick.desktop/config.json"
wait_until 20 window_exists '^Purrwick — Settings$' || die "no settings window (log: $(cat "$work/first.log"))"
win=$(visible_window '^Purrwick — Settings$')
wait_until 20 test -s "$config" || die "no config.json"
# Loaded: the form is painted once the status poll has filled the live lines.
wait_until 30 page_is 'document.getElementById("sessionState").textContent' '"not running"' ||
  die "the settings page did not load"
ok "the settings window opens on the first start and loads"

# ---- every panel, photographed ------------------------------------------------------------------
phase "the panels"
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
IFS=, read -r sx sy sw sh <<<"$(geometry "$win")"
for panel in patrol focus session reminders notes cat startup activity about; do
  page "document.querySelector('.nav[data-panel=\"$panel\"]').click(); return true" >/dev/null
  sleep 0.4
  import -window root -crop "${sw}x${sh}+$sx+$sy" +repage "$artifacts/e2e-settings-$panel.png"
done
shown=$(page 'return document.querySelector(".panel.is-on").dataset.panel')
[ "$shown" = '"about"' ] && ok "every panel shown and kept as tests/artifacts/e2e-settings-*.png" ||
  bad "the last panel shown is $shown"
# The brand cat sits in the sidebar's top-left corner, 54 x 41 px, in the cream coat.
n=$(count_colour "$artifacts/e2e-settings-patrol.png" 90x70+0+0 "$fur")
[ "$n" -gt 150 ] && ok "the sidebar cat is drawn ($n pixels of fur)" ||
  bad "only $n pixels of fur where the sidebar cat sits"
page 'document.querySelector(".nav[data-panel=\"patrol\"]").click(); return true' >/dev/null

# ---- a typed countdown lands in config.json within a second -------------------------------------
phase "the countdown"
# focus_field SELECTOR: the field takes the keyboard focus with its text selected.
focus_field() {
  page "const n = document.querySelector('$1'); n.focus(); n.select && n.select(); return !!n" >/dev/null
  xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
}
focus_field '#countdown'
xdotool type --delay 40 7
# Counted from the key's arrival in the page: a loaded machine can hold the key back first.
wait_until 10 page_is 'document.getElementById("countdown").value' '"7"' || bad "the 7 did not arrive"
wait_until 1 cfg_is c.countdownSeconds 7 &&
  ok "a countdown typed into the page is in config.json within a second" ||
  bad "config.json holds countdownSeconds $(cfg c.countdownSeconds) a second after the page showed 7"

# ---- a watched site added through the page, then brought to the front ---------------------------
phase "a watched site"
site="127.0.0.1:$port/watched"
page 'document.querySelector(".nav[data-panel=\"reminders\"]").click();
      document.getElementById("bedtimeEnabled").checked && document.getElementById("bedtimeEnabled").click();
      document.querySelector(".nav[data-panel=\"focus\"]").click();
      document.getElementById("addSite").click(); return true' >/dev/null
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
xdotool type --delay 30 "$site"
# The keys reach the page after xdotool has sent them: the field shows them all before the
# keyboard focus moves on.
wait_until 10 page_is 'document.querySelector(".site:last-child .site-url").value' "\"$site\"" ||
  bad "the address field shows $(page 'return document.querySelector(".site:last-child .site-url").value')"
focus_field '.site:last-child .site-min'
xdotool type --delay 40 0
wait_until 5 cfg_is "JSON.stringify(c.sites.at(-1))" "{\"url\":\"$site\",\"minutes\":0,\"enabled\":true}" &&
  ok "the site typed into a new row is saved with 0 minutes" ||
  bad "config.json sites: $(cfg 'JSON.stringify(c.sites)')"
cfg_is c.bedtime.enabled false || bad "bedtime is still on: $(cfg 'JSON.stringify(c.bedtime)')"
xdotool windowactivate --sync "$browser_window" key --clearmodifiers ctrl+2
wait_until 10 sh -c "xprop -id $browser_window _NET_WM_NAME | grep -q '\"Watched /watched'" ||
  bad "the watched tab did not come to the front"
trail_has() {
  settings_call status | node -e '
    const s = JSON.parse(require("fs").readFileSync(0, "utf8"));
    process.exit(s.trail.some((e) => e.event === process.argv[1]) ? 0 : 1);' "$1"
}
if wait_until 30 trail_has "time up"; then
  ok "bringing the watched site to the front ends in the cat's intervention (\"time up\")"
  wait_until 30 trail_has closed && ok "and the cat closed the tab" ||
    echo "note: no \"closed\" entry within 30 s"
else
  bad "no \"time up\" in the trail: $(settings_call status)"
fi

# ---- the tray's patrol switch, then an edit in the page -----------------------------------------
phase "the tray's patrol switch"
wait_until 10 sh -c "xdotool search --class '^purrwick-tray\$'" || die "no tray icon"
icon=$(xdotool search --class '^purrwick-tray$' | head -n1)
IFS=, read -r ix iy iw ih <<<"$(geometry "$icon")"
# The menu takes its keyboard grab a moment after it is mapped: try again when the switch stays.
patrol_off_from_tray() {
  [ "${1:-}" = again ] && xdotool key Escape
  xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) click 3
  sleep 0.8
  xdotool key Down Down Return
  wait_until 5 cfg_is c.enabled false
}
if patrol_off_from_tray || patrol_off_from_tray again || patrol_off_from_tray again; then
  ok "the tray's \"On patrol\" switches patrol off"
else
  bad "the tray's \"On patrol\" did not switch patrol off"
fi
wait_until 5 page_is 'document.getElementById("enabled").checked' false ||
  bad "the page's patrol switch did not follow the tray"
page 'document.querySelector(".nav[data-panel=\"patrol\"]").click(); return true' >/dev/null
focus_field '#snoozeMinutes'
xdotool type --delay 40 9
wait_until 5 cfg_is c.snoozeMinutes 9 || bad "the snooze edit was not saved"
cfg_is c.enabled false && ok "an edit in the page after the tray's switch keeps patrol off" ||
  bad "the page's save switched patrol back on"
import -window root -crop "${sw}x${sh}+$sx+$sy" +repage "$artifacts/e2e-settings-paused.png"

# ---- an edit right before the window closes -----------------------------------------------------
phase "closing"
focus_field '#countdown'
xdotool type --delay 20 5
wait_until 10 page_is 'document.getElementById("countdown").value' '"5"' || bad "the 5 did not arrive"
xdotool key --clearmodifiers alt+F4
wait_until 10 sh -c "! xdotool search --onlyvisible --name '^Purrwick — Settings\$' >/dev/null" ||
  bad "the settings window did not close"
wait_until 3 cfg_is c.countdownSeconds 5 &&
  ok "an edit made just before the window closed is saved" ||
  bad "the edit made before closing is lost (countdown $(cfg c.countdownSeconds))"
alive "$prog" && ok "closing the window leaves the program running" || bad "the program ended"

kill "$prog"
finish
