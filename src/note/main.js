// The note and chat popup: one box for a note to keep, a question for the cat or an order.
// The window lives on between openings (the host only hides it), so every close resets the
// conversation and "note-open" readies the box for the next one.
import { hasHost, invoke, listen, spawn, errorText } from '../lib/host.js';
import { QUICK, REMIND_HELP, askText, hintFor, kindOf } from './lines.js';
import { answer, chip, helpList, question } from './log.js';
import { limitPaste } from '../settings/format.js';

const AUTO_CLOSE_MS = 5000;
const DEMO_KEY_MS = 70;
const DEMO_PAUSE_MS = 500;
const ASK_FAILED = { title: 'Something went wrong asking that.', lines: [] };
const NOTED = { title: 'Noted.', lines: [] };
// A note keeps at most this many characters (the store's limit): a paste is cut to it.
const NOTE_MAX = 4000;
const PASTE_CUT = {
  title: 'The paste was cut: a note keeps at most 4,000 characters.',
  lines: ['What did not fit was left out.'],
};
const NOTE_CUT = {
  title: 'Noted, but cut: a note keeps at most 4,000 characters.',
  lines: ['The rest of what you wrote was not kept.'],
};

const $ = (id) => document.getElementById(id);
const body = document.body;
const card = document.querySelector('.card');
const log = $('log');
const chips = $('chips');
const box = $('text');
const hint = $('hint');
const bar = document.querySelector('.bar');
const helpButton = $('help');
const askButton = $('ask');
const saveButton = $('save');

let shown = true;         // the window is open (set again by "note-open")
let closing = false;      // a close is under way until close_note settles
let saving = false;       // an add_note is on its way
let saveNext = false;     // Enter was pressed again meanwhile, on the line typed since
let conversation = 0;     // changes at every close: answers of an older one are dropped
let autoClose = null;     // the timer of the close after an order was carried out
let help = null;          // the help list of this conversation, built at most once
let demo = 0;             // the running demo typing, by number
let composing = false;    // an input method is composing in the box

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Shows what Enter will do with the box's line: the hint and which button is filled. */
function reflect() {
  const { kind, text } = hintFor(box.value);
  hint.textContent = text;
  hint.className = kind === 'note' ? 'hint' : 'hint ' + kind;
  askButton.textContent = kind === 'do' ? 'Run' : 'Ask';
  askButton.className = kind === 'do' ? 'do' : kind === 'ask' ? '' : 'ghost';
  saveButton.className = kind === 'note' ? '' : 'ghost';
}

function emptyBox() {
  box.value = '';
  reflect();
}

function cancelAutoClose() {
  if (autoClose === null) return;
  clearTimeout(autoClose);
  autoClose = null;
  reflect();
}

// Whatever the box holds, blanks and a word an input method is still composing included, is
// the user's: such a box never closes by itself.
const boxHoldsText = () => box.value !== '' || composing;

function armAutoClose() {
  if (autoClose !== null) clearTimeout(autoClose);
  autoClose = null;
  // A line still being written (typed while the answer was on its way, or beside a chip)
  // keeps the popup open: then the close is not promised at all.
  if (boxHoldsText()) return;
  hint.textContent = 'Done — closing in 5 s';
  hint.className = 'hint do';
  autoClose = setTimeout(() => {
    autoClose = null;
    if (!boxHoldsText()) spawn(close);
    else reflect();
  }, AUTO_CLOSE_MS);
}

/**
 * Asks the window for just the height of its content, the whole log included. Where a small
 * window does not even hold the card's chrome, what sticks out is asked for too.
 */
function fit() {
  const style = getComputedStyle(card);
  const end = bar.getBoundingClientRect().bottom + parseFloat(style.paddingBottom) +
    parseFloat(style.borderBottomWidth);
  const chromeShort = Math.max(0, end - card.getBoundingClientRect().bottom);
  const height = window.innerHeight + chromeShort - log.clientHeight + log.scrollHeight + 2;
  invoke('size_note', { height }).catch(() => {});
}

/** Shows the log (the first time the box shrinks to make room for it) and fits the window. */
function growLog() {
  if (log.hidden) {
    log.hidden = false;
    body.classList.add('has-log');
  }
  fit();
}

function scrollLogToEnd() {
  log.scrollTop = log.scrollHeight;
}

function addAnswer(reply) {
  log.append(answer(reply));
  growLog();
  scrollLogToEnd();
}

function addTurn(sent, reply) {
  log.append(question(sent));
  addAnswer(reply);
}

/**
 * Asks the chip's text, or else the box's line (and empties the box); a chip leaves what the
 * user was writing where it is. Answers of a closed conversation are dropped.
 */
async function ask(chipText) {
  cancelAutoClose();
  const fromBox = chipText === undefined;
  const text = askText(fromBox ? box.value : chipText);
  if (fromBox) emptyBox();
  if (!text) return;
  const mine = conversation;
  let reply;
  try {
    reply = await invoke('ask', { text });
  } catch (_) {
    reply = ASK_FAILED;
  }
  if (mine !== conversation) return;
  addTurn(text, reply);
  box.focus();
  if (reply && reply.did === true) armAutoClose();
}

/** Runs an order chip; a reminder needs the user's own words, so it is set up in the box. */
function runChip(command) {
  if (!command.startsWith('/remind')) {
    spawn(ask, command);
    return;
  }
  cancelAutoClose();
  addAnswer(REMIND_HELP);
  box.value = '/remind ';
  box.setSelectionRange(box.value.length, box.value.length);
  reflect();
  box.focus();
}

function showHelp() {
  if (!help) {
    help = helpList((text) => spawn(ask, text), runChip);
    log.append(help);
    body.classList.add('helping');
    growLog();
  }
  log.scrollTop = help.offsetTop;
  box.focus();
}

/**
 * Stores the box's line as a note and closes. The line leaves the box as it goes to the store,
 * so that what is typed meanwhile is the start of the next line, which keeps the popup open.
 * When storing fails the line comes back, ahead of that, and the popup says why; when the store
 * kept only the start of a long note, the popup says that and stays for it to be read.
 */
async function save() {
  if (closing) return;
  if (saving) {
    saveNext = true;
    return;
  }
  cancelAutoClose();
  const text = box.value.trim();
  if (!text) {
    await close();
    return;
  }
  saving = true;
  const mine = conversation;
  emptyBox();
  let reply;
  try {
    reply = await invoke('add_note', { text });
  } catch (e) {
    saving = false;
    saveNext = false;
    if (mine !== conversation) return;
    box.value = box.value.trim() === '' ? text : text + '\n' + box.value;
    addAnswer({ title: 'That note was not saved; it is still in the box.', lines: [errorText(e)] });
    reflect();
    box.focus();
    return;
  }
  saving = false;
  if (mine !== conversation) return;
  const again = saveNext;
  saveNext = false;
  if (reply && reply.cut === true) {
    addAnswer(NOTE_CUT);
  } else if (boxHoldsText()) {
    addAnswer(NOTED);
  } else {
    await close();
    return;
  }
  box.focus();
  if (again && boxHoldsText()) await save();
}

/** Ends the conversation and hides the window; the next opening starts clean. */
async function close() {
  if (closing) return;
  closing = true;
  shown = false;
  saving = false;
  saveNext = false;
  conversation += 1;
  demo += 1;
  if (autoClose !== null) clearTimeout(autoClose);
  autoClose = null;
  emptyBox();
  log.textContent = '';
  log.hidden = true;
  help = null;
  body.classList.remove('has-log', 'helping');
  // The box keeps the focus through the hide: the next showing types into it from its first
  // key, before the page has even heard that it is shown again.
  box.focus();
  invoke('size_note', { height: 0 }).catch(() => {});
  try {
    await invoke('close_note', {});
  } catch (_) {
    // The window is the host's: a failed hide leaves nothing for the page to undo.
  }
  closing = false;
}

/** Leaving the window keeps a half-typed note and drops a half-typed question or order. */
function onWindowBlur(e) {
  if (e.target !== window || !shown || closing || saving) return;
  if (box.value.trim() !== '' && kindOf(box.value) === 'note') spawn(save);
  else spawn(close);
}

/** A key that types a character (not a shortcut, not a key that only moves or shifts). */
const typesText = (e) => typeof e.key === 'string' && [...e.key].length === 1 && !e.ctrlKey &&
  !e.metaKey && !e.altKey;

/**
 * A key typed while the focus is elsewhere in the popup (a chip or a button after a click, the
 * log after a selection) goes into the box, and so cancels a pending close like any typing.
 */
function onPageKey(e) {
  if (e.target === box || !typesText(e) || closing) return;
  box.focus();
  box.setSelectionRange(box.value.length, box.value.length);
  cancelAutoClose();
}

// Only a key that changes the box's text cancels a pending close (see the "input" listener):
// Shift, the arrows or a shortcut alone leave it armed.
function onKey(e) {
  if (e.key === 'Enter' && !e.shiftKey) {
    // The input method takes this Enter to finish its word: the line is not done yet.
    if (composing || e.isComposing || e.keyCode === 229) return;
    e.preventDefault();
    if (box.value.trim() === '') return;
    if (kindOf(box.value) === 'note') spawn(save);
    else spawn(ask);
  } else if (e.key === 'Escape') {
    e.preventDefault();
    spawn(close);
  }
}

/** Types the text into the box as a user would, then asks it. */
async function typeDemo(text) {
  const mine = ++demo;
  cancelAutoClose();
  emptyBox();
  for (const ch of text) {
    await sleep(DEMO_KEY_MS);
    if (mine !== demo) return;
    box.value += ch;
    reflect();
  }
  await sleep(DEMO_PAUSE_MS);
  if (mine === demo) await ask();
}

function start() {
  for (const c of QUICK) {
    const run = c.order ? () => runChip(c.text) : () => spawn(ask, c.text);
    chips.append(chip(c.label, c.tip, c.order, run));
  }
  askButton.addEventListener('click', () => spawn(ask));
  saveButton.addEventListener('click', () => spawn(save));
  helpButton.addEventListener('click', showHelp);
  box.addEventListener('keydown', onKey);
  limitPaste(box, NOTE_MAX, () => addAnswer(PASTE_CUT));
  box.addEventListener('input', () => {
    cancelAutoClose();
    reflect();
  });
  box.addEventListener('compositionstart', () => {
    composing = true;
    cancelAutoClose();
  });
  box.addEventListener('compositionend', () => { composing = false; });
  document.addEventListener('keydown', onPageKey, true);
  window.addEventListener('blur', onWindowBlur);

  // Every close empties the box, so what it holds when the window shows again was typed since:
  // keys that reached it before this event are the start of the user's line, not a leftover.
  listen('note-open', () => {
    shown = true;
    reflect();
    if (document.activeElement !== box) {
      box.focus();
      box.setSelectionRange(box.value.length, box.value.length);
    }
  });
  listen('note-demo', (p) => {
    if (!p || typeof p !== 'object') return undefined;
    if (p.action === 'close') return close();
    if (p.action === 'type' && typeof p.text === 'string') return typeDemo(p.text);
    return undefined;
  });

  reflect();
  box.focus();
}

// Opened outside the program the page stays as its mark-up draws it: nothing answers.
if (hasHost) start();
