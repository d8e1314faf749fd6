// Samples what a program costs while it idles: the CPU time and the proportional set size
// (PSS) of a whole process tree, once a second for a while, from /proc.
//
//   node idle-sample.mjs PID SECONDS [DESKTOP_PID...]
//
// The tree is PID with every descendant, plus the members of its process group when PID leads
// one (helpers that detach from their parent stay in it). DESKTOP_PIDs (the X server, the
// compositing manager) are counted apart, each on its own: what drawing the program's windows
// costs them.
// Prints one JSON line: {cpu, pss, pssMax, own, processes, desktopCpu, desktop}, CPU in per cent
// of one core (desktopCpu the DESKTOP_PIDs together, desktop each of them in the order given),
// memory in MiB (the mean and the highest sample). `own` is the part of the PSS that is the
// tree's own memory (anonymous and shared-memory pages, mean): the rest is the pages of files it
// maps, its libraries' code above all, which the kernel shares out among every process mapping
// the same file, so that PSS falls by half while another program on those libraries runs.
import { readFileSync, readdirSync } from 'node:fs';
import { execFileSync } from 'node:child_process';

const [root, seconds, ...desktop] = process.argv.slice(2).map(Number);
if (!root || !seconds) {
  console.error('usage: idle-sample.mjs PID SECONDS [DESKTOP_PID...]');
  process.exit(64);
}
const TICKS = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim()) || 100;

function stat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = text.slice(text.lastIndexOf(')') + 2).split(' ');
    // After the name: state ppid pgrp ... utime (14th field of the line) stime (15th).
    return { ppid: Number(f[1]), pgrp: Number(f[2]), ticks: Number(f[11]) + Number(f[12]) };
  } catch {
    return null;
  }
}

// The PSS of one process and its own part, in KiB.
function pssKiB(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
    return { all: field('Pss'), own: field('Pss_Anon') + field('Pss_Shmem') };
  } catch {
    return { all: 0, own: 0 };
  }
}

function members() {
  const all = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const s = stat(Number(name));
    if (s) all.set(Number(name), s);
  }
  const top = all.get(root);
  const found = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, s] of all) {
      if (found.has(pid)) continue;
      if (found.has(s.ppid) || (top && top.pgrp === root && s.pgrp === root)) {
        found.add(pid);
        grew = true;
      }
    }
  }
  return new Map([...found].filter((p) => all.has(p)).map((p) => [p, all.get(p)]));
}

// CPU time is counted from the first sample for what already ran, from birth for what started
// later; a process that ends takes its last sample with it.
const first = new Map();
const last = new Map();
const desktopFirst = desktop.map((p) => (stat(p) || { ticks: 0 }).ticks);
let desktopLast = desktopFirst;
const pss = [];
const own = [];
let most = 0;
const start = process.hrtime.bigint();
for (let i = 0; ; i++) {
  const now = members();
  for (const [pid, s] of now) {
    if (!first.has(pid)) first.set(pid, i === 0 ? s.ticks : 0);
    last.set(pid, s.ticks);
  }
  desktopLast = desktop.map((p, k) => (stat(p) || { ticks: desktopLast[k] }).ticks);
  let sum = 0;
  let mine = 0;
  for (const pid of now.keys()) {
    const p = pssKiB(pid);
    sum += p.all;
    mine += p.own;
  }
  pss.push(sum);
  own.push(mine);
  most = Math.max(most, now.size);
  if (!now.has(root)) break;
  const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  if (elapsed >= seconds) break;
  await new Promise((r) => setTimeout(r, Math.min(1000, (seconds - elapsed) * 1000)));
}
const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
let ticks = 0;
for (const [pid, t] of last) ticks += t - first.get(pid);
const desktopTicks = desktopLast.reduce((a, t, k) => a + t - desktopFirst[k], 0);
const share = (t) => Math.round((t / TICKS / elapsed) * 1000) / 10;
const mib = (kib) => Math.round(kib / 102.4) / 10;
console.log(JSON.stringify({
  cpu: share(ticks),
  pss: mib(pss.reduce((a, b) => a + b, 0) / pss.length),
  pssMax: mib(Math.max(...pss)),
  own: mib(own.reduce((a, b) => a + b, 0) / own.length),
  processes: most,
  desktopCpu: share(desktopTicks),
  desktop: desktopLast.map((t, k) => share(t - desktopFirst[k])),
  seconds: Math.round(elapsed),
}));
