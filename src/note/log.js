// The pieces of the popup's mark-up that the script builds: chips, the turns of the
// conversation and the help list. Every text from outside goes in as plain text.
import { QUESTIONS, COMMANDS } from './lines.js';

function el(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

/** A chip: a button with its text as label and `tip` as tooltip; orders are green. */
export function chip(label, tip, order, onClick) {
  const b = el('button', order ? 'chip do' : 'chip', label);
  b.type = 'button';
  b.title = tip;
  b.addEventListener('click', onClick);
  return b;
}

/** A line the user sent: "you" and the text. */
export function question(text) {
  const q = el('div', 'q');
  q.append(el('span', 'who', 'you'), document.createTextNode(text));
  return q;
}

/**
 * An answer: its title as heading, its lines as a bullet list. Anything that is not a list
 * of lines shows no list; a missing title an empty heading.
 */
export function answer(reply) {
  const r = reply && typeof reply === 'object' ? reply : {};
  const a = el('div', 'a');
  a.append(el('div', 'title', typeof r.title === 'string' ? r.title : ''));
  if (Array.isArray(r.lines) && r.lines.length > 0) {
    const ul = el('ul');
    for (const line of r.lines) ul.append(el('li', '', String(line)));
    a.append(ul);
  }
  return a;
}

/**
 * The help list: every question and every order with what it does, each chip live.
 * `ask(text)` asks a question chip, `run(text)` runs an order chip.
 */
export function helpList(ask, run) {
  const a = el('div', 'a help');
  a.append(el('div', 'title', 'Ask with a ? or tell me with a /'));
  const section = (heading, table, order, act) => {
    a.append(el('div', 'head', heading));
    for (const [text, what] of table) {
      const row = el('div', 'row');
      row.append(chip(text, what, order, () => act(text)), el('span', 'what', what));
      a.append(row);
    }
  };
  section('Ask me', QUESTIONS, false, ask);
  section('Tell me', COMMANDS, true, run);
  a.append(el('div', 'foot', 'Anything else is saved as a note.'));
  return a;
}
