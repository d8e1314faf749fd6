#!/usr/bin/env bash
# Where a sitting cat's frames go: the program on a throw-away desktop with a compositing
# manager, the cat sitting, measured four ways while the animation kit ticks at the resting
# rate as always:
#   drawn    the cat as it is, breathing, blinking, its tail swaying;
#   unseen   the cat moving as ever but not shown (hidden by its style);
#   still    every tween of the page paused (the kit's timeline), so that its ticks draw nothing:
#            what the page, the watcher and the processes cost without frames;
#   square   still, plus a 2x2 square on the cat changing colour at every tick: the least a
#            frame can be through WebKit.
# Each way starts from the cat as it is, so the ways follow one another in one run (by default
# drawn, still, square, drawn, unseen, drawn: the cat drawn between the others shows how much
# one row of it differs from the next). For each row: the group's CPU (and the X server's and
# the compositing manager's), the kit's ticks a second, and what a tick costs beyond "still" in
# milliseconds of CPU. PURRWICK_BENCH_SECONDS is a row's length (20), PURRWICK_BENCH_WAYS the
# rows, PURRWICK_BENCH_ROUNDS the number of runs of the program (1).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${PURRWICK_DESKTOP_DIR:-}" ]; then
  exec "$here/../scripts/desktop-session" -- "$0" "$@"
fi

seconds=${PURRWICK_BENCH_SECONDS:-20}
rounds=${PURRWICK_BENCH_ROUNDS:-1}
# shellcheck source=idle-desktop
. "$here/idle-desktop"

# The page's side of each way, evaluated in the overlay page through WebKit's remote inspector:
# each way starts from the cat as it is, so that the ways can follow one another in any order.
setup='(() => {
  window.benchTicks = 0;
  gsap.ticker.add(() => { window.benchTicks++; });
  const square = document.createElement("div");
  square.hidden = true;
  document.body.appendChild(square);
  let k = 0;
  gsap.ticker.add(() => { if (!square.hidden) square.style.background = (k++ & 1) ? "red" : "blue"; });
  window.benchWay = (way) => {
    const pet = document.getElementById("pet");
    pet.style.visibility = way === "unseen" ? "hidden" : "";
    if (way === "still" || way === "square") gsap.globalTimeline.pause();
    else gsap.globalTimeline.resume();
    const r = pet.getBoundingClientRect();
    square.style.cssText = `position:fixed;left:${Math.round(r.left) + 4}px;` +
      `top:${Math.round(r.top) + 4}px;width:2px;height:2px;background:red`;
    square.hidden = way !== "square";
    return way;
  };
  return 1; })()'
ways=${PURRWICK_BENCH_WAYS:-drawn still square drawn unseen drawn}

# ev EXPRESSION: its value in the overlay page of the program running now.
ev() { node "$here/../tests/e2e/invoke.mjs" "$inspector" /pet.html --eval "$1"; }
rows=()
for round in $(seq "$rounds"); do
  start_resting_cat
  ev "$setup" >/dev/null
  for way in $ways; do
    ev "benchWay('$way')" >/dev/null
    sleep 3  # the inspector's connection closed, the new way settled
    before=$(ev 'window.benchTicks')
    t0=$(date +%s.%N)
    r=$(node "$here/idle-sample.mjs" "$prog" "$seconds" "$xserver" "$compositor")
    t1=$(date +%s.%N)
    after=$(ev 'window.benchTicks')
    tps=$(node -e 'console.log(((+process.argv[2] - +process.argv[1]) / (+process.argv[4] - +process.argv[3])).toFixed(1))' \
      "$before" "$after" "$t0" "$t1")
    rows+=("$round|$way|$tps|$r")
    echo "  round $round, $way: $tps ticks/s, $r" >&2
  done
  kill "$prog"
  wait "$prog" 2>/dev/null || true
done

node -e '
  const rows = process.argv.slice(1).map((s) => {
    const [round, way, tps, json] = s.split("|");
    return { round, way, tps: Number(tps), ...JSON.parse(json) };
  });
  const pad = (s, n) => String(s).padStart(n);
  console.log("round  way        ticks/s   group %  X server %  compositor %   ms a tick beyond still");
  for (const r of rows) {
    const still = rows.find((q) => q.round === r.round && q.way === "still");
    const beyond = r.way === "still" || !still ? "" : (((r.cpu - still.cpu) * 10) / r.tps).toFixed(2);
    console.log(`${pad(r.round, 5)}  ${r.way.padEnd(9)} ${pad(r.tps.toFixed(1), 8)} ${pad(r.cpu.toFixed(1), 9)}` +
      ` ${pad(r.desktop[0].toFixed(1), 11)} ${pad(r.desktop[1].toFixed(1), 13)}   ${pad(beyond, 10)}`);
  }
  console.log("CPU in per cent of one core; a tick beyond still: the group'"'"'s CPU above the still row, per tick.");
' "${rows[@]}"
