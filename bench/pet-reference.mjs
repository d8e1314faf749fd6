// The pet page outside the program, for the idle benchmark's reference: src/ served from
// 127.0.0.1 the way the host serves its page store (same policy header, the animation kit
// under /lib), with a stand-in __HOST__ that answers the few commands the idle cat asks and
// delivers the events this server is told to send.
//
//   node pet-reference.mjs     prints "server http://127.0.0.1:PORT" and serves until stopped
//   POST /bench-emit           with the body [NAME, PAYLOAD]: delivers that event to every page
//                              open; answers with their number
import http from 'node:http';
import { assetResponse } from '../tests/pages/harness.mjs';

// The idle cat's configuration, as the bench's program run has it.
const CAT = {
  scale: 1, speed: 1, wander: false, sleepy: false, typeAlong: false, follow: false,
  greetingName: 'Bench', coat: 'cream',
};

const standIn = `(() => {
  'use strict';
  const answers = ${JSON.stringify({ get_config: { cat: CAT }, greeting_name: 'Bench', promo_intro: '' })};
  const listeners = new Map();
  // The pointer as the page sees it move over its window, which covers the screen from 0, 0.
  let cursor = null;
  addEventListener('mousemove', (e) => { cursor = [e.screenX * devicePixelRatio, e.screenY * devicePixelRatio]; });
  const copy = (v) => (v === undefined ? null : JSON.parse(JSON.stringify(v)));
  Object.defineProperty(window, '__HOST__', {
    value: Object.freeze({
      core: Object.freeze({
        invoke: (name) => Promise.resolve(name === 'cursor' ? cursor : copy(answers[name])),
      }),
      event: Object.freeze({
        listen(name, fn) {
          if (!listeners.has(name)) listeners.set(name, []);
          listeners.get(name).push(fn);
          return Promise.resolve(() => {});
        },
      }),
    }),
  });
  new EventSource('/bench-events').onmessage = (e) => {
    const [name, payload] = JSON.parse(e.data);
    for (const fn of listeners.get(name) || []) fn({ event: name, id: 0, payload: copy(payload) });
  };
})();
`;

const streams = new Set();

const server = http.createServer(async (req, res) => {
  const key = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
  if (key === '/bench-host.js') {
    res.writeHead(200, { 'content-type': 'text/javascript; charset=utf-8' });
    return res.end(standIn);
  }
  if (key === '/bench-emit' && req.method === 'POST') {
    let text = '';
    for await (const chunk of req) text += chunk;
    const [name, payload] = JSON.parse(text);
    const data = JSON.stringify([String(name), payload === undefined ? null : payload]);
    for (const s of streams) s.write(`data: ${data}\n\n`);
    res.writeHead(200, { 'content-type': 'text/plain' });
    return res.end(String(streams.size));
  }
  if (key === '/bench-events') {
    res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache' });
    res.write(': open\n\n');
    streams.add(res);
    req.on('close', () => streams.delete(res));
    return undefined;
  }
  const answer = await assetResponse(key);
  let { body } = answer;
  if (key === '/pet.html' && answer.status === 200) {
    // The stand-in goes first, as the host's user script runs before the page's own.
    body = Buffer.from(body.toString('utf8').replace('<script ', '<script src="/bench-host.js"></script>\n<script '));
  }
  res.writeHead(answer.status, answer.headers);
  return res.end(body);
});

server.listen(0, '127.0.0.1', () => {
  console.log(`server http://127.0.0.1:${server.address().port}`);
});
