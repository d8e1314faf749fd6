// The in-memory stand-in for the program, used when the page is opened on its own (in a plain
// browser, while it is being designed): every command answers from sample data.
import { clampNum, toValue } from './format.js';

function atNine(dayOffset) {
  const d = new Date();
  d.setDate(d.getDate() + dayOffset);
  d.setHours(9, 0, 0, 0);
  return toValue(d);
}

const clone = (v) => (v === undefined ? null : JSON.parse(JSON.stringify(v)));

/** A fresh sample back end: `invoke(name, args)` answers a promise like the host's. */
export function createSampleBackend() {
  let config = {
    enabled: true,
    mode: 'close',
    countdownSeconds: 3,
    snoozeMinutes: 5,
    pollMs: 1000,
    urlPollMs: 1500,
    sites: [
      { url: 'youtube.com/shorts', minutes: 20, enabled: true },
      { url: 'instagram.com/reels', minutes: 20, enabled: true },
    ],
    cat: {
      scale: 1, speed: 1, wander: true, sleepy: true, typeAlong: false, follow: false,
      greetingName: '', coat: 'cream',
    },
    reminders: [
      { text: 'Mail the invoice', at: atNine(1), enabled: true, done: false },
      { text: 'Call the bank', at: atNine(-1), enabled: true, done: true },
    ],
    water: { enabled: true, everyMinutes: 60 },
    bedtime: { enabled: true, from: '23:00', to: '05:00' },
    usage: { enabled: true, lastPing: '', days: 0 },
    session: { minutes: 25, chime: true },
  };
  let notes = [
    { text: 'Ask Dovra about the deploy window', at: '2026-09-14T10:12' },
    { text: 'Groceries:\noat milk, rice, limes', at: '2026-09-14T12:40' },
    {
      text: 'Retro notes.\n\nWhat went well: the release went out on the day we said, and ' +
        'nobody had to stay late for it. The new checklist caught two things before they ' +
        'reached anyone.\n\nWhat to change: the review queue still piles up on Fridays; ' +
        'try splitting reviews across the week and see whether that holds for a month.',
      at: '2026-09-14T16:05',
    },
  ];
  let autostart = false;
  let deadline = null;

  const sessionMinutes = () =>
    clampNum(config.session && config.session.minutes, 1, 600, 25);

  const handlers = {
    get_config: () => config,
    save_config: (a) => { config = clone(a.cfg); return null; },
    list_notes: () => notes,
    add_note: (a) => {
      notes.push({ text: String(a.text || ''), at: '2026-09-14T18:00' });
      return { notes, cut: false };
    },
    delete_note: (a) => {
      const i = notes.findIndex((n) => n.at === a.at && n.text === a.text);
      if (i >= 0) notes.splice(i, 1);
      return notes;
    },
    app_version: () => '0.1.0',
    latest_version: () => ({ version: '0.1.1', url: 'https://purrwick.app/', newer: true }),
    memory_by_app: () => {
      const gb = 1024 ** 3;
      const mb = 1024 ** 2;
      return {
        totalBytes: 16 * gb,
        availableBytes: 6.5 * gb,
        apps: [
          { name: 'Chromium', bytes: 3.1 * gb, processes: 14 },
          { name: 'Code', bytes: 1.4 * gb, processes: 6 },
          { name: 'Slack', bytes: 820 * mb, processes: 4 },
          { name: 'Spotify', bytes: 460 * mb, processes: 3 },
          { name: 'Files', bytes: 210 * mb, processes: 1 },
          { name: 'Terminal', bytes: 150 * mb, processes: 2 },
          { name: 'Purrwick', bytes: 120 * mb, processes: 3 },
          { name: 'Mail', bytes: 96 * mb, processes: 1 },
        ],
        otherBytes: 1.2 * gb,
        otherProcesses: 212,
      };
    },
    autostart_get: () => autostart,
    autostart_set: (a) => { autostart = a.on === true; return autostart; },
    start_session: (a) => {
      const minutes = a.minutes === undefined ? sessionMinutes() : clampNum(a.minutes, 1, 600, 25);
      deadline = Date.now() + minutes * 60000;
      return minutes;
    },
    stop_session: () => { deadline = null; return null; },
    status: () => {
      const left = deadline === null ? 0 : Math.max(0, (deadline - Date.now()) / 1000);
      if (deadline !== null && left <= 0) deadline = null;
      const site = config.sites && config.sites[0] ? config.sites[0].url : 'youtube.com/shorts';
      // Patrol as the sample was last saved: a page that switched it off sees it stay off.
      return {
        enabled: config.enabled !== false,
        mode: config.mode === 'close' ? 'close' : 'nag',
        snoozing: false,
        snoozeSecondsLeft: 0,
        foreground: {
          hwnd: 1, pid: 4242, proc: 'chromium', title: 'Shorts - Chromium', url: site,
        },
        matched: site,
        remaining: 512,
        notes: [],
        trail: [
          { event: 'settings', rule: '', detail: 'saved', at: '+0:04' },
          { event: 'closed', rule: '', detail: 'tab', at: '+2:31' },
        ],
        session: deadline === null ? null
          : { running: true, remaining: Math.round(left), total: sessionMinutes() * 60 },
      };
    },
  };

  return {
    invoke(name, args) {
      const fn = handlers[name];
      try {
        return Promise.resolve(fn ? clone(fn(args || {})) : null);
      } catch (e) {
        return Promise.reject(String(e));
      }
    },
  };
}
