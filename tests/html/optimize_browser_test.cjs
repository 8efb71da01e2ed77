// optimize.html in a real browser: headless Chromium, network off, driven over the DevTools
// protocol.  The page of an `albedra optimize` run must load with no console error and no
// request leaving the file, both charts must have drawn, and the best design shown must be
// that of best.json.  A full-page screenshot is saved beside the test output.  Exit 77
// (skipped) without a browser.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const {spawnSync} = require('node:child_process');
const {openBrowser, INK_OF} = require('./devtools.cjs');

const BIN = process.env.ALBEDRA_BIN, CHROMIUM = process.env.CHROMIUM, WEB = process.env.ALBEDRA_WEB;
const OUT = process.env.ALBEDRA_TEST_OUT;
if (!CHROMIUM || CHROMIUM.endsWith('NOTFOUND') || !fs.existsSync(CHROMIUM)) {
  console.log('no Chromium (Debian: chromium): skipped');
  process.exit(77);
}
const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); return ok; };

fs.rmSync(OUT, {recursive: true, force: true});
fs.mkdirSync(OUT, {recursive: true});
// thirty days of a synthetic year: a quick search
const weather = path.join(OUT, 'synth.dat');
const plant = path.join(OUT, 'short.plant');
fs.writeFileSync(plant, 'THIRTY DAYS\n' + ['NMLGEN', 'NMLLOC', 'NMLCOEF', 'NMLCOLF', 'NMLRCVR', 'NMLPIPE', 'NMLTRBN', 'NMLSTRG',
  'DISPATCH', 'PRNTOUT', 'PRSTIC'].map((g) => '&' + g + (g === 'PRNTOUT' ? ' NDAL = 30' : '') + ' /').join('\n') + '\n');
spawnSync(process.env.ALBEDRA_WEATHER_BIN, ['synth', '--alat', '34.897', '--along', '117.022', '--zone', '8', '--year', '1977', '-o', weather]);
const dir = path.join(OUT, 'search');
const run = spawnSync(BIN, ['optimize', '--vary', 'EMAX=0:2000', '--vary', 'RS=250:600', '--plant', plant, '--weather', weather,
  '--out', dir, '-q'], {encoding: 'utf8'});
check(run.status === 0, `albedra optimize: exit ${run.status}: ${run.stderr}`);
const page = path.join(dir, 'optimize.html');
const best = JSON.parse(fs.readFileSync(path.join(dir, 'best.json'), 'utf8'));

const PROBE = `(() => {
  ${INK_OF}
  const out = {ready: !!window.albedraReady, charts: {}, cards: {}};
  if (!out.ready) return JSON.stringify(out);
  for (const [name, c] of Object.entries(window.albedraCharts)) {
    const canvas = c.getDom().querySelector('canvas');
    const info = {points: (c.getOption().series || []).map((s) => (s.data || []).length)};
    Object.assign(info, inkOf(canvas));
    out.charts[name] = info;
  }
  for (const e of document.querySelectorAll('#headline [data-key]')) out.cards[e.dataset.key] = Number(e.dataset.value);
  out.firstRow = [...document.querySelectorAll('#best-table tr:nth-child(2) td')].map((td) => td.textContent);
  return JSON.stringify(out);
})()`;

async function main() {
  const {send, listeners, close} = await openBrowser({chromium: CHROMIUM, web: WEB, out: OUT, flags: [
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--proxy-server=127.0.0.1:9',
    '--proxy-bypass-list=<-loopback>']});
  const problems = [];
  listeners.push((m) => {
    const p = m.params;
    if (m.method === 'Runtime.exceptionThrown') problems.push('exception: ' + JSON.stringify(p.exceptionDetails.exception?.description || p.exceptionDetails.text));
    if (m.method === 'Runtime.consoleAPICalled' && p.type === 'error') problems.push('console.error: ' + JSON.stringify(p.args.map((a) => a.value ?? a.description)));
    if (m.method === 'Network.requestWillBeSent' && !/^(file|data|blob|about):/.test(p.request.url)) problems.push('request off the page: ' + p.request.url);
  });
  try {
    const {targetId} = await send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await send('Target.attachToTarget', {targetId, flatten: true});
    const s = (m, p) => send(m, p, sessionId);
    await s('Network.enable');
    await s('Network.emulateNetworkConditions', {offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1});
    await s('Runtime.enable');
    await s('Emulation.setDeviceMetricsOverride', {width: 1400, height: 1000, deviceScaleFactor: 1, mobile: false});
    await s('Page.navigate', {url: 'file://' + page});
    let probe = {ready: false};
    for (let i = 0; i < 200 && !probe.ready; i++) {
      await new Promise((r) => setTimeout(r, 50));
      const res = await s('Runtime.evaluate', {expression: PROBE, returnByValue: true});
      probe = JSON.parse(res.result.value || '{"ready":false}');
    }
    await new Promise((r) => setTimeout(r, 300));
    const res = await s('Runtime.evaluate', {expression: PROBE, returnByValue: true});
    probe = JSON.parse(res.result.value || '{"ready":false}');
    check(probe.ready, 'the page did not finish drawing');
    check(problems.length === 0, 'browser problems: ' + problems.join('; '));
    for (const n of ['landscape', 'progress']) {
      const ch = (probe.charts || {})[n];
      if (!check(ch, `chart ${n} missing`)) continue;
      check(ch.inked > 0.01 && ch.colours >= 5, `chart ${n}: canvas blank (inked ${ch.inked}, ${ch.colours} colours)`);
    }
    const land = probe.charts.landscape;
    check(land && land.points[0] === 121, `landscape of ${land && land.points[0]} cells, expected 11 x 11`);
    check(probe.cards.value === best.value, `best value shown ${probe.cards.value}, best.json ${best.value}`);
    check(probe.cards.axis0 === best.design.EMAX && probe.cards.axis1 === best.design.RS,
        `best design shown ${probe.cards.axis0}, ${probe.cards.axis1}; best.json ${JSON.stringify(best.design)}`);
    check(probe.firstRow && probe.firstRow[0] === String(best.evaluation), `the table's first row is evaluation ${probe.firstRow && probe.firstRow[0]}, best.json ${best.evaluation}`);
    const metrics = await s('Page.getLayoutMetrics');
    const size = metrics.cssContentSize || metrics.contentSize;
    const shot = await s('Page.captureScreenshot', {format: 'png', captureBeyondViewport: true,
      clip: {x: 0, y: 0, width: size.width, height: size.height, scale: 1}});
    const png = path.join(OUT, 'optimize.png');
    fs.writeFileSync(png, Buffer.from(shot.data, 'base64'));
    console.log(`optimize.html: ${(fs.statSync(page).size / 1e6).toFixed(2)} MB; screenshot ${png}`);
  } finally {
    await close();
  }
}

main().then(() => {
  if (failures.length) {
    for (const f of failures) console.error('FAIL ' + f);
    process.exit(1);
  }
  console.log('all checks passed');
}, (e) => {
  console.error('FAIL ' + (e && e.stack || e));
  process.exit(1);
});
