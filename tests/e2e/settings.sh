#!/usr/bin/env bash
# The settings window end to end on a throw-away desktop (run it through
# scripts/desktop-session): the real program on its first start, with a standalone tray and a
# real Chromium. Every panel is photographed into tests/artifacts/; the sidebar cat is drawn; a
# countdown typed into the page lands in config.json within a second; a watched site added
# through the page and then brought to the front in Chromium ends in the cat's intervention
# ("time up" in the trail); the tray's patrol switch followed by an edit in the page keeps the
# tray's choice, and the page's own switch then turns patrol back on; a reminder the chat sets
# while the user types survives the page's saves; an edit right before the window closes is not
# lost; what was kept while config.json could not be written is in it after the quit.
#
#   settings.sh PURRWICK BROWSER_TOOL
set -euo pipefail

bin=$(realpath "$1")
tool=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$here/common.sh"


# Runs JavaScript in the settings page through WebKit's remote inspector (as invoke.mjs calls
# commands), one connection for the whole run: each line read is a function body, each line
# written its value as JSON, or "!" and the error.
cat >"$work/page-eval.mjs" <<'JS'
import { createRequire } from 'node:module';
import readline from 'node:readline';
const require = createRequire(process.argv[2] + '/');
const { ws: WebSocket } = require('playwright-core/lib/utilsBundle');
const [, , , server, wanted] = process.argv;
let conn = null;
let nextId = 1;
const waiting = new Map();

async function connect() {
  const html = await (await fetch(`http://${server}/`)).text();
  let socket = null;
  for (const [, url, s] of html.matchAll(/class="targeturl">([^<]*)<[\s\S]*?(\/socket\/\d+\/\d+\/WebPage)/g)) {
    if (new URL(url).pathname === wanted) socket = s;
  }
  if (!socket) throw new Error(`no page ${wanted}`);
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`ws://${server}${socket}`);
    const c = { ws, target: null };
    ws.on('error', reject);
    ws.on('close', () => { if (conn === c) conn = null; });
    ws.on('message', (data) => {
      const m = JSON.parse(String(data));
      if (m.method === 'Target.targetCreated' && m.params.targetInfo.type === 'page' && !c.target) {
        c.target = m.params.targetInfo.targetId;
        resolve(c);
      } else if (m.method === 'Target.dispatchMessageFromTarget') {
        const inner = JSON.parse(m.params.message);
        const done = waiting.get(inner.id);
        if (!done) return;
        waiting.delete(inner.id);
        const r = inner.result || {};
        if (inner.error || r.wasThrown) done('!' + JSON.stringify(inner.error || r.result));
        else done(String(r.result.value));
      }
    });
  });
}

async function run(body) {
  if (!conn) conn = await connect();
  const id = nextId++;
  const expression = `JSON.stringify((() => { ${body} })())`;
  return new Promise((resolve) => {
    waiting.set(id, resolve);
    const message = JSON.stringify({ id, method: 'Runtime.evaluate', params: { expression, returnByValue: true } });
    conn.ws.send(JSON.stringify({ id, method: 'Target.sendMessageToTarget', params: { targetId: conn.target, message } }));
    setTimeout(() => { if (waiting.delete(id)) resolve('!no answer'); }, 20000);
  });
}

const lines = readline.createInterface({ input: process.stdin });
for await (const line of lines) {
  let out;
  try { out = await run(line); } catch (e) { conn = null; out = '!' + e.message; }
  process.stdout.write(out.replace(/\n/g, ' ') + '\n');
}
process.exit(0);
JS
repo=$(cd "$here/../.." && pwd)
# page BODY: the value that the function body returns in the page, as JSON (fails on an error).
page() {
  local out
  printf '%s\n' "${1//$'\n'/ }" >&7
  read -r -t 40 -u 8 out || return 1
  printf '%s\n' "$out"
  [ "${out:0:1}" != '!' ]
}
settings_call() { node "$here/invoke.mjs" "$inspector" /settings.html "$@"; }
# cfg EXPRESSION: the expression over config.json `c`, printed.
cfg() { node -e "const c = JSON.parse(require('fs').readFileSync('$config', 'utf8')); console.log($1)"; }
cfg_is() { [ "$(cfg "$1" 2>/dev/null)" = "$2" ]; }
page_is() { [ "$(page "return $1" 2>/dev/null)" = "$2" ]; }

# type_into SELECTOR TEXT: types TEXT over the field's selected text with real keys, until the
# field shows exactly it. The keys reach the page some time after xdotool has sent them, and on
# a loaded machine a key held past the server's repeat delay types twice: then it types again.
type_into() {
  local try
  for try in 1 2 3; do
    focus_field "$1"
    xdotool type --delay 40 "$2"
    wait_until 10 page_is "document.querySelector('$1').value" "\"$2\"" && return 0
  done
  bad "the field $1 shows $(page "return document.querySelector('$1').value") instead of $2"
  return 1
}

# ---- the desktop: a tray, and a Chromium with a page to watch behind another -------------------
phase "the tray and the browser"
trayer --edge top --align right --widthtype pixel --width 120 --height 24 \
  --SetDockType true --SetPartialStrut true >"$work/trayer.log" 2>&1 &
pids+=("$!")
wait_until 10 sh -c 'xprop -root _NET_WORKAREA | grep -q ", 24, "' || die "trayer did not start"
start_browser_tool
echo "chromium --window-position=40,60 --window-size=900,700 {server}/other {server}/watched" \
  >&"${BROWSERS[1]}"
read -r -t 30 -u "${BROWSERS[0]}" _ browser || die "no browser started"
wait_until 60 window_exists '^Watched /other' || die "no browser window"
browser_window=$(visible_window '^Watched /other')

# ---- the first start opens the settings window --------------------------------------------------
phase "the program"
inspector="127.0.0.1:$(free_port)"
WEBKIT_INSPECTOR_HTTP_SERVER=$inspector start_program first
mkfifo "$work/eval.in" "$work/eval.out"
node "$work/page-eval.mjs" "$repo" "$inspector" /settings.html <"$work/eval.in" >"$work/eval.out" &
pids+=("$!")
exec 7>"$work/eval.in" 8<"$work/eval.out"
config="$work/first/config/app.purrwick.desktop/config.json"
wait_until 20 window_exists '^Purrwick — Settings$' || die "no settings window (log: $(cat "$work/first.log"))"
win=$(visible_window '^Purrwick — Settings$')
wait_until 20 test -s "$config" || die "no config.json"
# Loaded: the form is painted once the status poll has filled the live lines.
wait_until 30 page_is 'document.getElementById("sessionState").textContent' '"not running"' ||
  die "the settings page did not load"
ok "the settings window opens on the first start and loads"

# ---- every panel, photographed at the smallest and at the usual size ---------------------------
phase "the panels"
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
# clipped: what of the panel shown is cut off, one item a line ("" when nothing): a field or
# button whose content is wider than its box, or anything standing past the panel area's edge.
clipped_js='const area = document.getElementById("panels").getBoundingClientRect();
  const edge = area.left + document.getElementById("panels").clientWidth;
  const out = [];
  for (const n of document.querySelectorAll(".panel.is-on input, .panel.is-on button, .panel.is-on label, .panel.is-on .kv")) {
    const r = n.getBoundingClientRect();
    if (!r.width || n.closest("[hidden]")) continue;
    const name = n.id || n.className || n.tagName;
    const text = n.type === "text" || n.type === "number" || n.type === "time";
    if (!text && n.scrollWidth > n.clientWidth + 1) out.push(name + " cut inside");
    if (r.right > edge + 0.5) out.push(name + " past the edge by " + Math.round(r.right - edge));
  }
  return out.join("; ")'
for size in 720x520 940x700; do
  xdotool windowsize --sync "$win" "${size%x*}" "${size#*x}" >/dev/null 2>&1 ||
    xdotool windowsize "$win" "${size%x*}" "${size#*x}"
  wait_until 10 page_is 'innerWidth + "x" + innerHeight' "\"$size\"" ||
    bad "the page is $(page 'return innerWidth + "x" + innerHeight') instead of $size"
  IFS=, read -r sx sy sw sh <<<"$(geometry "$win")"
  for panel in patrol focus session reminders notes cat startup activity about; do
    # Photographed once the page has drawn two frames of the panel, and the server had a moment.
    page "document.querySelector('.nav[data-panel=\"$panel\"]').click(); window.__painted = false;
          requestAnimationFrame(() => requestAnimationFrame(() => { window.__painted = true; }));
          return true" >/dev/null
    wait_until 10 page_is 'window.__painted' true || bad "the $panel panel was never drawn"
    sleep 0.5
    import -window root -crop "${sw}x${sh}+$sx+$sy" +repage "$artifacts/e2e-settings-$panel-$size.png"
    # A panel taller than the window is photographed at its end too.
    if [ "$(page 'const m = document.getElementById("panels"); return m.scrollHeight > m.clientHeight')" = true ]; then
      page 'const m = document.getElementById("panels"); m.scrollTop = m.scrollHeight; window.__painted = false;
            requestAnimationFrame(() => requestAnimationFrame(() => { window.__painted = true; }));
            return true' >/dev/null
      wait_until 10 page_is 'window.__painted' true || true
      sleep 0.5
      import -window root -crop "${sw}x${sh}+$sx+$sy" +repage "$artifacts/e2e-settings-$panel-$size-end.png"
      page 'document.getElementById("panels").scrollTop = 0; return true' >/dev/null
    fi
    cut=$(page "$clipped_js")
    [ "$cut" = '""' ] || bad "at $size the $panel panel has something cut off: $cut"
  done
  shown=$(page 'return document.querySelector(".panel.is-on").dataset.panel')
  [ "$shown" = '"about"' ] &&
    ok "every panel shown at $size and kept as tests/artifacts/e2e-settings-*-$size.png" ||
    bad "the last panel shown at $size is $shown"
done
# The brand cat sits in the sidebar's top-left corner, 54 x 41 px, in the cream coat.
n=$(count_colour "$artifacts/e2e-settings-patrol-940x700.png" 90x70+0+0 "$fur")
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
# Counted from the key's arrival in the page (a loaded machine can hold a key back before
# that) to config.json's last write, both on the same clock.
page 'window.__typedAt = 0;
      document.getElementById("countdown").addEventListener("input",
        () => { window.__typedAt = Date.now(); }, { once: true }); return true' >/dev/null
type_into '#countdown' 7 || true
wait_until 5 cfg_is c.countdownSeconds 7 || true
typed_at=$(page 'return window.__typedAt')
written_at=$(node -e "console.log(Math.round(require('fs').statSync('$config').mtimeMs))")
took=$((written_at - typed_at))
cfg_is c.countdownSeconds 7 && [ "$took" -ge 0 ] && [ "$took" -lt 1000 ] &&
  ok "a countdown typed into the page is in config.json within a second ($took ms)" ||
  bad "countdown $(cfg c.countdownSeconds) in config.json, written $took ms after the key"

# ---- a long reminder from the chat stays whole through an Apply on the page -----------------------
phase "a long reminder"
long='call the landlord about the boiler, the leaking tap and the window that will not shut'
page 'document.querySelector(".nav[data-panel=\"reminders\"]").click(); return true' >/dev/null
# Asked as the chat asks it, from the page (the inspector serves one connection at a time).
page "window.__asked = '';
      __HOST__.core.invoke('ask', { text: '/remind 23:58 $long' })
        .then(() => { window.__asked = 'ok'; }, (e) => { window.__asked = String(e && e.message || e); });
      return true" >/dev/null
asked() { [ "$(page 'return window.__asked')" != '""' ]; }
wait_until 20 asked || true
[ "$(page 'return window.__asked')" = '"ok"' ] || bad "the chat's reminder was refused: $(page 'return window.__asked')"
has_long() { cfg_is "c.reminders.some((r) => r.text === '$long')" true; }
wait_until 10 has_long || bad "config.json does not hold the chat's reminder: $(cfg 'JSON.stringify(c.reminders)')"
wait_until 10 page_is "Array.from(document.querySelectorAll('.rrow input[type=text]')).some((n) => n.value === '$long')" true ||
  bad "the page does not show the chat's reminder"
page 'document.getElementById("addReminder").click(); return true' >/dev/null
type_into '.rrow:last-child input[type=text]' 'water the plants' || true
page 'document.getElementById("applyReminders").click(); return true' >/dev/null
wait_until 5 cfg_is "c.reminders.some((r) => r.text === 'water the plants')" true ||
  bad "Apply did not store the new reminder: $(cfg 'JSON.stringify(c.reminders)')"
has_long && ok "a reminder of ${#long} characters from the chat stays whole through an Apply on the page" ||
  bad "after Apply config.json holds $(cfg 'JSON.stringify(c.reminders.map((r) => r.text))')"

# ---- a watched site added through the page, then brought to the front ---------------------------
phase "a watched site"
site="127.0.0.1:$port/watched"
page 'document.querySelector(".nav[data-panel=\"reminders\"]").click();
      document.getElementById("bedtimeEnabled").checked && document.getElementById("bedtimeEnabled").click();
      document.querySelector(".nav[data-panel=\"focus\"]").click();
      document.getElementById("addSite").click(); return true' >/dev/null
type_into '.site:last-child .site-url' "$site" || true
type_into '.site:last-child .site-min' 0 || true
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
top_level_count() { xwininfo -root -children | awk '/^     0x/' | wc -l; }
patrol_off_from_tray() {
  local before
  [ "${1:-}" = again ] && xdotool key Escape  # a menu left open by the try before
  before=$(top_level_count)
  xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) click 3
  wait_until 5 sh -c "[ \$(xwininfo -root -children | awk '/^     0x/' | wc -l) -gt $before ]" || true
  sleep 1
  xdotool key Down Down Return
  wait_until 5 cfg_is c.enabled false
}
if patrol_off_from_tray || patrol_off_from_tray again || patrol_off_from_tray again; then
  ok "the tray's \"On patrol\" switches patrol off"
else
  xdotool key Escape
  bad "the tray's \"On patrol\" did not switch patrol off"
fi
wait_until 5 page_is 'document.getElementById("enabled").checked' false ||
  bad "the page's patrol switch did not follow the tray"
page 'document.querySelector(".nav[data-panel=\"patrol\"]").click(); return true' >/dev/null
type_into '#snoozeMinutes' 9 || true
wait_until 5 cfg_is c.snoozeMinutes 9 || bad "the snooze edit was not saved"
cfg_is c.enabled false && ok "an edit in the page after the tray's switch keeps patrol off" ||
  bad "the page's save switched patrol back on"
import -window root -crop "${sw}x${sh}+$sx+$sy" +repage "$artifacts/e2e-settings-paused.png"

# ---- the page's own switch after the tray's pause ------------------------------------------------
phase "the page's switch after the tray's"
page 'document.getElementById("enabled").click(); return true' >/dev/null
if wait_until 5 cfg_is c.enabled true; then
  sleep 2  # a few status polls: the switch does not flip back
  cfg_is c.enabled true && page_is 'document.getElementById("enabled").checked' true &&
    ok "after the tray's pause the page's switch turns patrol back on, and it stays on" ||
    bad "patrol went off again: $(cfg c.enabled) in config.json"
else
  bad "the page's switch did not turn patrol back on after the tray's pause"
fi

# ---- a chat reminder while the user types in the page --------------------------------------------
phase "a chat reminder during typing"
focus_field '#snoozeMinutes'
xdotool type --delay 40 1
page "window.__asked = '';
      __HOST__.core.invoke('ask', { text: '/remind 23:57 stretch the legs' })
        .then(() => { window.__asked = 'ok'; }, (e) => { window.__asked = String(e && e.message || e); });
      return true" >/dev/null
xdotool type --delay 40 2
wait_until 20 asked || true
wait_until 10 page_is 'document.getElementById("snoozeMinutes").value' '"12"' || true
wait_until 5 cfg_is c.snoozeMinutes 12 || true
sleep 2  # every autosave of the typing has gone out
cfg_is "c.reminders.some((r) => r.text === 'stretch the legs')" true &&
  ok "a reminder the chat set while the user typed in the page survives the page's saves" ||
  bad "the chat's reminder is gone: $(cfg 'JSON.stringify(c.reminders.map((r) => r.text))')"
cfg_is c.snoozeMinutes 12 || bad "the typed snooze length is $(cfg c.snoozeMinutes), not 12"

# ---- an edit right before the window closes -----------------------------------------------------
phase "closing"
type_into '#countdown' 5 || true
xdotool key --clearmodifiers alt+F4
wait_until 10 sh -c "! xdotool search --onlyvisible --name '^Purrwick — Settings\$' >/dev/null" ||
  bad "the settings window did not close"
wait_until 3 cfg_is c.countdownSeconds 5 &&
  ok "an edit made just before the window closed is saved" ||
  bad "the edit made before closing is lost (countdown $(cfg c.countdownSeconds))"
alive "$prog" && ok "closing the window leaves the program running" || bad "the program ended"

# ---- config.json cannot be written for a while; lifted; then the program quits ------------------
phase "a disk fault, lifted, then quit"
pet_call() { node "$here/invoke.mjs" "$inspector" /pet.html "$@"; }
mv "$config" "$config.before"
mkdir "$config"  # a folder where the file goes: every write fails
said=$(pet_call ask '{"text":"buy cat food"}' || true)
case "$said" in *"not saved"*) ;; *) bad "the chat did not say the note is not saved yet: $said" ;; esac
pet_call ask '{"text":"/remind 23:56 feed the cat"}' >/dev/null || true
before=$(top_level_count)
xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) click 3
wait_until 5 sh -c "[ \$(xwininfo -root -children | awk '/^     0x/' | wc -l) -gt $before ]" || true
sleep 1
xdotool key Down Down Return
patrol_off() { pet_call status | node -e 'process.exit(JSON.parse(require("fs").readFileSync(0, "utf8")).enabled ? 1 : 0)'; }
wait_until 5 patrol_off || bad "the tray's switch did not switch patrol off"
rmdir "$config"  # lifted; nothing else writes before the quit
pet_call quit_app >/dev/null || true
wait_until 10 sh -c "! kill -0 $prog 2>/dev/null" || bad "the program did not quit"
if [ -f "$config" ]; then
  cfg_is "c.notes.some((n) => n.text === 'buy cat food')" true || bad "the chat's note is lost"
  cfg_is "c.reminders.some((r) => r.text === 'feed the cat')" true || bad "the chat's reminder is lost"
  cfg_is c.enabled false || bad "the tray's switch is lost"
  cfg_is "c.notes.some((n) => n.text === 'buy cat food') && c.reminders.some((r) => r.text === 'feed the cat') && !c.enabled" true &&
    ok "what was kept while config.json could not be written is in it after the fault and the quit"
else
  bad "no config.json after the quit"
fi
finish
