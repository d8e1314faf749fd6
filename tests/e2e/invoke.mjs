// Calls one of the program's commands from one of its own pages, as that page's script would,
// and prints the JSON reply. It goes through WebKit's remote inspector, which the program
// serves when it was started with WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:PORT.
//
//   node invoke.mjs 127.0.0.1:PORT PAGE COMMAND [ARGS_JSON]
//
// PAGE is the page's path in the page store (/settings.html). A rejected command prints its
// error text and exits with 3; no such page (yet) exits with 2. With --eval in place of the
// command, the last argument is an expression of the page whose value is printed instead.
//
//   node invoke.mjs 127.0.0.1:PORT PAGE --eval EXPRESSION
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const require = createRequire(path.join(path.dirname(fileURLToPath(import.meta.url)), '../../'));
const { ws: WebSocket } = require('playwright-core/lib/utilsBundle');

// The target list is the server's front page: each target's address, then its socket path.
export async function socketOf(server, wanted) {
  const html = await (await fetch(`http://${server}/`)).text();
  const re = /class="targeturl">([^<]*)<[\s\S]*?(\/socket\/\d+\/\d+\/WebPage)/g;
  for (const [, url, socket] of html.matchAll(re)) {
    if (new URL(url).pathname === wanted) return socket;
  }
  return null;
}

// Runs the expression in the page and waits for the promise it gives (the inspector hands a
// promise back as an object first, then settles it on request). One call per connection: the
// inspector serves the next only once this one has closed. Another connection's messages can
// reach this one too (two calls at once, as the chat test makes them), so the ids of this
// call's messages are its own and nothing else is taken for its answer.
export function evaluate(server, socket, expression, timeoutMs = 20000) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`ws://${server}${socket}`);
    const timer = setTimeout(() => { ws.terminate(); reject(new Error('no answer')); }, timeoutMs);
    const done = (fn, v) => { clearTimeout(timer); ws.close(); fn(v); };
    let target = null;
    const evaluated = 2 * Math.floor(Math.random() * 1e9) + 1, awaited = evaluated + 1;
    const send = (id, method, params) => ws.send(JSON.stringify({
      id,
      method: 'Target.sendMessageToTarget',
      params: { targetId: target, message: JSON.stringify({ id, method, params }) },
    }));
    ws.on('error', (e) => done(reject, e));
    ws.on('message', (data) => {
      const m = JSON.parse(String(data));
      if (m.method === 'Target.targetCreated' && m.params.targetInfo.type === 'page' && !target) {
        target = m.params.targetInfo.targetId;
        send(evaluated, 'Runtime.evaluate', { expression });
      } else if (m.method === 'Target.dispatchMessageFromTarget') {
        const inner = JSON.parse(m.params.message);
        if (inner.id !== evaluated && inner.id !== awaited) return undefined;
        if (inner.error) return done(reject, new Error(inner.error.message));
        if (inner.id === evaluated) {
          const r = inner.result;
          if (r.wasThrown || !r.result.objectId) return done(reject, new Error(JSON.stringify(r)));
          send(awaited, 'Runtime.awaitPromise', { promiseObjectId: r.result.objectId, returnByValue: true });
        } else {
          done(resolve, inner.result);
        }
      }
    });
  });
}

async function main() {
  const [server, page, command, argsText = '{}'] = process.argv.slice(2);
  if (!server || !page || !command) {
    console.error('usage: invoke.mjs HOST:PORT PAGE COMMAND [ARGS_JSON]');
    process.exit(64);
  }
  const socket = await socketOf(server, page);
  if (!socket) {
    console.error(`no page ${page}`);
    process.exit(2);
  }
  const call = command === '--eval'
    ? `Promise.resolve().then(() => (${argsText}))`
    : `__HOST__.core.invoke(${JSON.stringify(command)}, ${argsText})`;
  if (command !== '--eval') JSON.parse(argsText);  // a bad argument is the caller's mistake
  const result = await evaluate(server, socket,
    `${call}.then((v) => ({ ok: true, v }), (e) => ({ ok: false, v: e instanceof Error ? e.message : String(e) }))`);
  if (result.wasThrown || !result.result || result.result.type !== 'object') {
    console.error('evaluation failed: ' + JSON.stringify(result));
    process.exit(1);
  }
  const { ok, v } = result.result.value;
  if (!ok) {
    console.error(v);
    process.exit(3);
  }
  console.log(JSON.stringify(v));
}

// Also a module: other scripts import socketOf and evaluate for longer runs in one page.
if (import.meta.url === pathToFileURL(process.argv[1]).href) await main();
