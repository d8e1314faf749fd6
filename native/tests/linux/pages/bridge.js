// Exercises __HOST__ and reports what it saw through the "report" command.
(async () => {
  const r = {};
  const host = window.__HOST__;
  r.inlineRan = window.inlineRan === true;
  r.nonced = getComputedStyle(document.getElementById('styled')).color;
  r.attribute = getComputedStyle(document.getElementById('attr')).color;
  r.hostType = typeof host;
  try { window.__HOST__ = null; } catch (e) { /* strict mode would throw */ }
  try { delete window.__HOST__; } catch (e) { /* likewise */ }
  try { host.core.invoke = null; } catch (e) { /* frozen */ }
  r.intact = window.__HOST__ === host && typeof host.core.invoke === 'function';
  r.echo = await host.core.invoke('echo', { a: 1, text: 'é"\n\u2028', list: [true, null] });
  r.noArgs = await host.core.invoke('echo');
  // A rejection is an Error with the command's text and its code.
  const failure = (e) => [e instanceof Error, e.message, e.code];
  try {
    await host.core.invoke('fails', {});
    r.failed = 'resolved';
  } catch (e) {
    r.failed = failure(e);
  }
  r.later = await host.core.invoke('later', {});
  // Straight to the native bridge, past __HOST__'s own repair: a lone surrogate in the name or
  // the arguments refuses the call instead of cutting the text short; whole pairs and NUL pass.
  const post = (m) => window.webkit.messageHandlers.purrwick.postMessage(m).then(String);
  r.straight = [
    await post({ name: 'echo\ud800junk', args: '{}' }),
    await post({ name: 'echo', args: '{"t":"a\udc00b"}' }),
    await post({ name: 'echo', args: '{"t":"\ud83d\ude3a\u0000"}' }),
  ];
  r.unanswered = await host.core.invoke('unanswered', {}).then(() => 'resolved', failure);
  r.missingScript = await new Promise((resolve) => {
    const s = document.createElement('script');
    s.src = '/missing.js';
    s.addEventListener('load', () => resolve('loaded'));
    s.addEventListener('error', () => resolve('error'));
    document.body.appendChild(s);
  });
  try {
    const miss = await fetch('/missing.js');
    r.miss = [miss.status, await miss.text()];
  } catch (e) {
    r.miss = String(e);
  }
  const got = [];
  await host.event.listen('ping', (e) => got.push([e.event, e.payload]));
  const unlisten = await host.event.listen('ping', (e) => got.push(['removed', e.payload]));
  unlisten();
  await host.event.listen('ping', () => { throw new Error('a failing handler'); });
  await host.event.listen('ping', (e) => got.push(['after a failure', e.payload]));
  const pinged = new Promise((resolve) => host.event.listen('pinged', resolve));
  await host.core.invoke('emit_pings', {});
  await pinged;
  r.got = got;
  await host.core.invoke('report', { r });
})();
