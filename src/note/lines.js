// What a line in the box is (a note to keep, a question, an order) and what the cat
// understands, as the chips and the help list show it.

/** The hint for each kind of line: what Enter will do with it. */
export const HINTS = {
  note: 'Enter saves a note',
  ask: 'Enter asks the cat',
  do: 'Enter runs the command',
};

// The end of a word in any script: what follows is not a letter, a digit or a joining mark
// ("stopé" and "snoozed" are words of their own, "stop!" is "stop").
const WORD_END = '(?![\\p{L}\\p{M}\\p{N}_])';
const WORD_START = '(?<![\\p{L}\\p{M}\\p{N}_])';

/** A line that starts with an order word, without its slash ("snooze 30", not "snoozed"). */
export const ORDER = new RegExp(`^(?:remind|snooze|timer|hide|stop|wake|settings|quit)${WORD_END}`, 'iu');

/** A bare greeting, which nobody means as a note to keep. */
export const GREETING = new RegExp(
  '^(?:hi|hello|hey|hiya|yo|hola|namaste|vanakkam|good (?:morning|afternoon|evening|night))' +
  '(?: (?:there|cat|kitty|purrwick|dear|again))?[\\s!.,]*$', 'i');

/**
 * A line that ends in a question mark of any script: "?", the Arabic "؟", the full-width "？",
 * the Greek, Armenian, Ethiopic, Limbu, Vai, Bamum and Chakma ones, the reversed, small and
 * vertical forms, "⁇" and its two mixed forms with "!" (the chat takes the same ones).
 */
export const QUESTION_END =
  /[?\u037E\u055E\u061F\u1367\u1945\u2047-\u2049\u2E2E\uA60F\uA6F7\uFE16\uFE56\uFF1F\u{11143}]$/u;

/** A reminder order, with or without its slash. */
export const REMIND = new RegExp(`^\\/?remind${WORD_END}`, 'iu');

/** A clock time somewhere in the line: "5", "17:30", "5.30", "5pm", "5 am". */
export const HAS_TIME = new RegExp(
  `${WORD_START}\\d{1,2}(?:[:.]\\d{2})?(?:\\s*(?:am|pm))?${WORD_END}`, 'iu');

/** The hint while a reminder still lacks its time. */
export const REMIND_HINT = 'e.g. call Pell at 5pm';

/** The questions the cat answers, with what each one tells. */
export const QUESTIONS = [
  ['memory?', 'which programs are using it, biggest first'],
  ['battery?', 'level and time left'],
  ['weather?', "where you are, now and today's high and low; or weather in Chennai?"],
  ['disk?', 'free space on each drive'],
  ['cpu?', 'how busy the processor is, and by what'],
  ['uptime?', 'time since the last restart'],
  ['internet?', 'online or not'],
  ['time on youtube?', "today's minutes on a watched site"],
  ['what did I close?', "today's closed tabs"],
  ['timer?', 'is a focus session running'],
  ['notes?', 'how many, and the last one'],
];

/** The orders the cat carries out, with what each one does. */
export const COMMANDS = [
  ['/timer 25', 'start a focus session'],
  ['/snooze 30', 'patrol off for a while'],
  ['/remind call Pell at 5pm', 'a one-off reminder; the time can go anywhere'],
  ['/hide', 'hide me (tray menu shows me again)'],
  ['/stop', 'end the focus session'],
  ['/wake', 'end a snooze early'],
  ['/settings', 'open settings'],
  ['/quit', 'quit Purrwick'],
];

const described = (table, text) => table.find(([t]) => t === text)[1];

/**
 * The quick row above the box: {label, text, tip, order}. `text` is what a click sends or
 * runs; the "/remind…" chip runs "/remind", which asks the user for the rest.
 */
export const QUICK = [
  { label: 'battery?', text: 'battery?', tip: described(QUESTIONS, 'battery?'), order: false },
  { label: 'memory?', text: 'memory?', tip: described(QUESTIONS, 'memory?'), order: false },
  { label: 'weather?', text: 'weather?', tip: described(QUESTIONS, 'weather?'), order: false },
  { label: 'closed today?', text: 'closed today?', tip: described(QUESTIONS, 'what did I close?'),
    order: false },
  { label: '/timer 25', text: '/timer 25', tip: described(COMMANDS, '/timer 25'), order: true },
  { label: '/snooze 30', text: '/snooze 30', tip: described(COMMANDS, '/snooze 30'), order: true },
  { label: '/remind…', text: '/remind', tip: described(COMMANDS, '/remind call Pell at 5pm'),
    order: true },
];

/** The reminder help, shown when a reminder chip needs the user's own words. */
export const REMIND_HELP = {
  title: 'Tell me what, and when',
  lines: [
    'remind me to call Pell at 5 am',
    '/remind call Pell at 5pm',
    '/remind 17:30 call Pell',
    'The time can go anywhere. Today, or tomorrow if that time has passed.',
  ],
};

/** "do" for an order, "ask" for a question or a bare greeting, else "note". */
export function kindOf(line) {
  const t = String(line).trim();
  if (t.startsWith('/') || ORDER.test(t)) return 'do';
  if (QUESTION_END.test(t) || GREETING.test(t)) return 'ask';
  return 'note';
}

/**
 * The text that goes to the chat for a line (trimmed), or '' for an empty one: a line that
 * is neither a slash command nor ends with "?" is asked as a question.
 */
export function askText(line) {
  const t = String(line).trim();
  if (!t) return '';
  return t.startsWith('/') || QUESTION_END.test(t) ? t : t + '?';
}

/** What the hint says for the box's text: {kind, text}. */
export function hintFor(line) {
  const kind = kindOf(line);
  const t = String(line).trim();
  if (kind === 'do' && REMIND.test(t) && !HAS_TIME.test(t)) return { kind, text: REMIND_HINT };
  return { kind, text: HINTS[kind] };
}
