// The browser tests' driver: a headless Chromium on a fresh profile, spoken to over the
// DevTools protocol through one WebSocket.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const {spawn} = require('node:child_process');

// Starts Chromium with a fresh profile under `out` and the test's own `flags` beside the common
// ones, and connects to it.  Returns send(method, params, sessionId) (a promise of the result),
// the listeners every event is given to, and close(), which ends the browser and its profile.
async function openBrowser({chromium, web, out, flags}) {
  const WebSocket = require(path.join(web, 'node_modules', 'ws'));
  const profile = fs.mkdtempSync(path.join(out, 'chromium-profile-'));
  const browser = spawn(chromium, ['--headless', '--no-sandbox', '--disable-gpu', '--remote-debugging-port=0',
    '--user-data-dir=' + profile, '--no-first-run', '--no-default-browser-check', ...flags, '--hide-scrollbars',
    'about:blank'], {stdio: ['ignore', 'ignore', 'pipe']});
  const wsUrl = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Chromium did not start: ' + text)), 30000);
    browser.stderr.on('data', (d) => {
      text += d;
      const m = /DevTools listening on (ws:\/\/\S+)/.exec(text);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
    browser.on('exit', (code) => reject(new Error('Chromium exited ' + code + ': ' + text)));
  });
  const ws = new WebSocket(wsUrl, {perMessageDeflate: false, maxPayload: 512 * 1024 * 1024});
  await new Promise((resolve, reject) => { ws.on('open', resolve); ws.on('error', reject); });
  let nextId = 1;
  const pending = new Map();
  const listeners = [];
  ws.on('message', (data) => {
    const m = JSON.parse(data);
    if (m.id && pending.has(m.id)) {
      const {resolve, reject} = pending.get(m.id);
      pending.delete(m.id);
      if (m.error) reject(new Error(JSON.stringify(m.error))); else resolve(m.result);
    } else if (m.method) {
      for (const l of listeners) l(m);
    }
  });
  const send = (method, params, sessionId) => new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, {resolve, reject});
    ws.send(JSON.stringify({id, method, params: params || {}, sessionId}));
  });
  const close = async () => {
    ws.close();
    browser.kill('SIGTERM');
    await new Promise((r) => setTimeout(r, 300));
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return {send, listeners, close};
}

// Page-side source of inkOf(canvas): the share of sampled pixels a chart has drawn on (not blank
// or near white) and how many distinct colours they hold; {} for a canvas not laid out yet.
// A probe evaluated in the page puts ${INK_OF} before its first use.
const INK_OF = `function inkOf(canvas) {
  if (!canvas || !(canvas.width > 0 && canvas.height > 0)) return {};
  const px = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let inked = 0, total = 0;
  const colours = new Set();
  for (let i = 0; i < px.length; i += 4 * 7) {
    total++;
    if (px[i + 3] > 0 && (px[i] < 235 || px[i + 1] < 235 || px[i + 2] < 235)) {
      inked++;
      colours.add((px[i] >> 4) + ',' + (px[i + 1] >> 4) + ',' + (px[i + 2] >> 4));
    }
  }
  return {inked: inked / total, colours: colours.size};
}`;

module.exports = {openBrowser, INK_OF};
