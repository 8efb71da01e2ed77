// report.html in a real browser: headless Chromium, network off, driven over the DevTools
// protocol.  For each run of the table below the page must load with no console error and
// no request leaving the file, every chart must exist and have drawn, and the headline
// figures must equal those of the run's summary.json.  A full-page screenshot of each page
// is saved beside the test output.  Exit 77 (skipped) without a browser.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const {spawnSync} = require('node:child_process');
const {openBrowser, INK_OF} = require('./devtools.cjs');

const BIN = process.env.ALBEDRA_BIN, WBIN = process.env.ALBEDRA_WEATHER_BIN;
const CHROMIUM = process.env.CHROMIUM, WEB = process.env.ALBEDRA_WEB, OUT = process.env.ALBEDRA_TEST_OUT;
if (!CHROMIUM || CHROMIUM.endsWith('NOTFOUND') || !fs.existsSync(CHROMIUM)) {
  console.log('no Chromium (Debian: chromium): skipped');
  process.exit(77);
}

const failures = [];
function check(ok, what) {
  if (!ok) failures.push(what);
  return ok;
}

// ---- the runs
fs.rmSync(OUT, {recursive: true, force: true});
fs.mkdirSync(OUT, {recursive: true});
const weather = path.join(OUT, 'synth1977.dat');
spawnSync(WBIN, ['synth', '--alat', '34.897', '--along', '117.022', '--zone', '8', '--year', '1977', '-o', weather]);

const GROUPS = ['NMLGEN', 'NMLLOC', 'NMLCOEF', 'NMLCOLF', 'NMLRCVR', 'NMLPIPE', 'NMLTRBN', 'NMLSTRG', 'DISPATCH', 'PRNTOUT', 'PRSTIC'];
function plantFile(name, title, given) {
  const text = title + '\n' + GROUPS.map((g) => '&' + g + ' ' + (given[g] || '') + ' /').join('\n') + '\n';
  const file = path.join(OUT, name + '.plant');
  fs.writeFileSync(file, text);
  return file;
}
function albedra(args, cwd) {
  return spawnSync(BIN, args, {cwd: cwd || OUT, encoding: 'utf8'});
}

// name, plant file, exit status expected, charts expected, the page is a component-error page
const STEP_CHARTS = ['cascade', 'monthly', 'heatmap', 'storage', 'day'];
const CASES = [
  {name: 'default', plant: plantFile('default', 'DEFAULT PLANT, SYNTHETIC 1977', {}), status: 0, charts: STEP_CHARTS.concat(['capex'])},
  // priced by its tariff periods: the page gives each period's share and value
  {name: 'value-maximizing', plant: plantFile('vm', 'VALUE-MAXIMIZING DISPATCH', {DISPATCH: 'IDISP=1'}), status: 0,
    charts: STEP_CHARTS.concat(['tariff-map', 'tariff-share', 'capex']), prices: {base_price: 95, period_factors: [2.064, 1.2, 1.0]}},
  // stops on day 1, before its first step: the page says so, with the monthly chart of nothing
  {name: 'component-error-day-1', plant: plantFile('bad', 'FIELD TABLE TOO SHORT', {NMLCOEF: 'NX = 3'}), status: 1,
    charts: ['monthly'], error: true},
  // stops in spring, when the sun first climbs above the field table: the charts up to the stop
  {name: 'component-error-spring', plant: plantFile('bad2', 'FIELD TABLE ENDS AT 50 DEG',
    {NMLCOEF: 'ELR = 0, 5, 15, 25, 35, 45, 50'}), status: 1, charts: ['monthly', 'heatmap', 'storage', 'day'], error: true},
];
for (const c of CASES) {
  c.dir = path.join(OUT, c.name);
  const extra = [];
  if (c.prices) {
    const costs = path.join(OUT, c.name + '-costs.json');
    fs.writeFileSync(costs, JSON.stringify({prices: c.prices}));
    extra.push('--costs', costs);
  }
  const r = albedra(['run', '--plant', c.plant, '--weather', weather, '--html', '--json', '--csv', '--no-legacy', '--out', c.dir].concat(extra));
  check(r.status === c.status, `${c.name}: albedra run exit ${r.status}, expected ${c.status}: ${r.stderr}`);
  c.page = path.join(c.dir, 'report.html');
}
// The page made again by `albedra report` from the files of the default run alone.
{
  const dir = path.join(OUT, 'regenerated');
  fs.mkdirSync(dir);
  for (const f of ['summary.json', 'steps.csv']) fs.copyFileSync(path.join(OUT, 'default', f), path.join(dir, f));
  const r = albedra(['report', dir]);
  check(r.status === 0, `albedra report: exit ${r.status}: ${r.stderr}`);
  CASES.push({name: 'regenerated', dir, page: path.join(dir, 'report.html'), charts: STEP_CHARTS.concat(['capex'])});
}
// A folder without a finished run: a message naming what is missing, exit 2, no page.
for (const [what, files] of [['empty', []], ['no-steps', ['summary.json']], ['no-summary', ['steps.csv']]]) {
  const dir = path.join(OUT, 'report-' + what);
  fs.mkdirSync(dir);
  for (const f of files) fs.copyFileSync(path.join(OUT, 'default', f), path.join(dir, f));
  const r = albedra(['report', dir]);
  const missing = ['summary.json', 'steps.csv'].filter((f) => !files.includes(f));
  check(r.status === 2, `albedra report on ${what} folder: exit ${r.status}, expected 2`);
  check(/^albedra: /.test(r.stderr) && r.stderr.trim().split('\n').length === 1 && missing.every((m) => r.stderr.includes(m)),
      `albedra report on ${what} folder: message "${r.stderr.trim()}" should name ${missing.join(' and ')}`);
  check(!fs.existsSync(path.join(dir, 'report.html')), `albedra report on ${what} folder wrote a page`);
}

// ---- what to compare: steps.csv read here, independently of the page
function readSteps(file) {
  const lines = fs.readFileSync(file, 'utf8').trim().split('\n');
  const names = lines[0].split(',').map((h) => h.replace(/ \[.*\]$/, ''));
  const col = (n) => names.indexOf(n);
  const rows = lines.slice(1).map((l) => l.split(',').map(Number));
  return {rows, col};
}
function bestAndWorst(steps, stepH) {
  const day = steps.col('day'), net = steps.col('net_power');
  const sums = new Map();
  for (const r of steps.rows) sums.set(r[day], (sums.get(r[day]) || 0) + r[net] * stepH);
  let best = null, worst = null;
  for (const [d, e] of sums) {
    if (best === null || e > sums.get(best)) best = d;
    if (worst === null || e < sums.get(worst)) worst = d;
  }
  return {sums, best, worst};
}
function headlineExpected(s) {
  const a = s.annual, e = s.efficiency.annual, c = s.counters;
  return {
    'net_electricity': [a.net_electricity.value, 1], 'gross_electricity': [a.gross_electricity.value, 1],
    'capacity_factor': [a.capacity_factor.value, 3],
    'efficiency.field': [e.field, 3], 'efficiency.receiver': [e.receiver, 3], 'efficiency.piping': [e.piping, 3],
    'efficiency.storage': [e.storage, 3], 'efficiency.epgs': [e.epgs, 3], 'efficiency.overall': [e.overall, 3],
    'turbine_starts': [c.turbine_starts, 0], 'receiver_starts': [c.receiver_starts, 0],
  };
}

// What the page reports about itself, evaluated in it.
const PAGE_PROBE = `(() => {
  ${INK_OF}
  const out = {ready: !!(window.albedraReport && window.albedraReport.ready), charts: {}, headline: {}};
  if (!out.ready) return JSON.stringify(out);
  out.renderMs = window.albedraReport.renderMs;
  for (const [name, c] of Object.entries(window.albedraCharts)) {
    const dom = c.getDom();
    const canvas = dom.querySelector('canvas');
    const info = {instance: echarts.getInstanceByDom(dom) === c, visible: dom.offsetWidth > 0 && dom.offsetHeight > 0};
    Object.assign(info, inkOf(canvas));
    const opt = c.getOption();
    info.points = (opt.series || []).map((s) => (s.data || []).length);
    if (name === 'tariff-share') info.pie = opt.series[0].data.map((d) => d.value);
    out.charts[name] = info;
  }
  for (const e of document.querySelectorAll('#headline [data-key]')) {
    out.headline[e.dataset.key] = {text: e.textContent, value: e.dataset.value};
  }
  out.design = {};
  for (const e of document.querySelectorAll('#design-cards [data-key]')) {
    out.design[e.dataset.key] = {text: e.textContent, value: e.dataset.value};
  }
  out.bestText = (document.getElementById('day-best') || {}).textContent;
  out.worstText = (document.getElementById('day-worst') || {}).textContent;
  const err = document.getElementById('run-error');
  out.errorText = err ? err.textContent : null;
  out.errorAtTop = err ? err.getBoundingClientRect().top < document.getElementById('headline').getBoundingClientRect().top : null;
  out.head = document.getElementById('head').textContent;
  return JSON.stringify(out);
})()`;

// ---- the browser
async function main() {
  const {send, listeners, close} = await openBrowser({chromium: CHROMIUM, web: WEB, out: OUT, flags: [
    '--proxy-server=127.0.0.1:9', '--proxy-bypass-list=<-loopback>', '--allow-file-access-from-files']});

  try {
    for (const c of CASES) await checkPage(c, send, listeners);
  } finally {
    await close();
  }
}

async function checkPage(c, send, listeners) {
  const tag = c.name + ': ';
  if (!check(fs.existsSync(c.page), tag + 'no report.html')) return;
  const size = fs.statSync(c.page).size;
  check(size <= 3 * 1024 * 1024, tag + `page of ${size} bytes, above 3 MB`);
  const summary = JSON.parse(fs.readFileSync(path.join(c.dir, 'summary.json'), 'utf8'));

  const {targetId} = await send('Target.createTarget', {url: 'about:blank'});
  const {sessionId} = await send('Target.attachToTarget', {targetId, flatten: true});
  const s = (m, p) => send(m, p, sessionId);
  const problems = [];
  let loaded = false;
  const listener = (m) => {
    if (m.sessionId !== sessionId) return;
    const p = m.params;
    if (m.method === 'Runtime.exceptionThrown') problems.push('exception: ' + JSON.stringify(p.exceptionDetails.exception?.description || p.exceptionDetails.text));
    if (m.method === 'Runtime.consoleAPICalled' && (p.type === 'error' || p.type === 'assert')) problems.push('console.' + p.type + ': ' + JSON.stringify(p.args.map((a) => a.value ?? a.description)));
    if (m.method === 'Log.entryAdded' && p.entry.level === 'error') problems.push('log error: ' + p.entry.text);
    if (m.method === 'Network.loadingFailed') problems.push('failed request: ' + p.errorText);
    if (m.method === 'Network.requestWillBeSent' && !/^(file|data|blob|about):/.test(p.request.url)) problems.push('request off the page: ' + p.request.url);
    if (m.method === 'Page.loadEventFired') loaded = true;
  };
  listeners.push(listener);
  await s('Network.enable');
  await s('Network.emulateNetworkConditions', {offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1});
  await s('Runtime.enable');
  await s('Log.enable');
  await s('Page.enable');
  await s('Emulation.setDeviceMetricsOverride', {width: 1400, height: 1000, deviceScaleFactor: 1, mobile: false});
  await s('Page.navigate', {url: 'file://' + c.page});
  let probe = {ready: false};
  for (let i = 0; i < 200 && !(loaded && probe.ready); i++) {
    await new Promise((r) => setTimeout(r, 50));
    const res = await s('Runtime.evaluate', {expression: PAGE_PROBE, returnByValue: true});
    probe = JSON.parse(res.result.value || '{"ready":false}');
  }
  check(probe.ready, tag + 'the page did not finish drawing');
  check(problems.length === 0, tag + 'browser problems: ' + problems.join('; '));

  // every chart exists and has drawn
  const names = Object.keys(probe.charts || {});
  check(c.charts.every((n) => names.includes(n)), tag + `charts ${names.join(',')}; expected ${c.charts.join(',')}`);
  for (const n of c.charts) {
    const ch = (probe.charts || {})[n];
    if (!ch) continue;
    check(ch.instance && ch.visible, tag + `chart ${n}: no live instance, or hidden`);
    check(ch.inked > 0.01 && ch.colours >= 3, tag + `chart ${n}: canvas blank (inked ${ch.inked}, ${ch.colours} colours)`);
  }

  // the headline figures are those of summary.json
  const expected = headlineExpected(summary);
  for (const [key, [value, decimals]] of Object.entries(expected)) {
    const shown = (probe.headline || {})[key];
    if (!check(shown, tag + `headline ${key} missing`)) continue;
    check(Number(shown.value) === value, tag + `headline ${key}: value ${shown.value}, summary.json ${value}`);
    const text = Number(shown.text.replace(/,/g, ''));
    check(Math.abs(text - value) <= 0.5 * Math.pow(10, -decimals) + 1e-9, tag + `headline ${key}: shows ${shown.text}, summary.json ${value}`);
  }
  // the design quantities and the cost of energy are those of summary.json
  const designWant = {'design.solar_multiple': summary.design.solar_multiple.value,
    'design.storage_hours': summary.design.storage_hours.value, 'design.mirror_area': summary.design.mirror_area.value,
    'design.specific_yield': summary.design.specific_yield.value};
  if (summary.economics) {
    designWant['economics.lcoe'] = summary.economics.lcoe;
    designWant['economics.capex'] = summary.economics.capex / 1e6;
  }
  for (const [key, value] of Object.entries(designWant)) {
    const shown = (probe.design || {})[key];
    if (!check(shown, tag + `design card ${key} missing`)) continue;
    check(value === null ? shown.value === 'null' && shown.text === 'n/a'
                         : Math.abs(Number(shown.value) - value) <= 1e-9 * Math.max(1, Math.abs(value)),
        tag + `design card ${key}: ${shown.value}, summary.json ${value}`);
  }
  check(probe.head && probe.head.includes(summary.title) && probe.head.includes(summary.weather.name) &&
      probe.head.includes(String(summary.weather.year)), tag + 'title, weather file or year missing from the head of the page');

  // the step charts carry every step of steps.csv; best and worst days are those of steps.csv
  const steps = readSteps(path.join(c.dir, 'steps.csv'));
  if (probe.charts && probe.charts.heatmap) {
    const hours = new Set(steps.rows.map((r) => r[steps.col('day')] * 24 + Math.ceil(r[steps.col('hour')] - 1e-9) - 1));
    check(probe.charts.heatmap.points[0] === hours.size, tag + `heat map of ${probe.charts.heatmap.points[0]} cells, steps.csv covers ${hours.size} hours`);
    const bw = bestAndWorst(steps, summary.weather.step_h);
    const shownBest = Number(/\((\d+)\)/.exec(probe.bestText || '')?.[1]);
    const shownWorst = Number(/\((\d+)\)/.exec(probe.worstText || '')?.[1]);
    const tol = 0.05 * 24 / summary.weather.step_h * summary.weather.step_h;  // rounding of the embedded steps
    check(bw.sums.has(shownBest) && bw.sums.get(shownBest) >= bw.sums.get(bw.best) - tol, tag + `best day shown ${shownBest}, steps.csv ${bw.best}`);
    check(bw.sums.has(shownWorst) && bw.sums.get(shownWorst) <= bw.sums.get(bw.worst) + tol, tag + `worst day shown ${shownWorst}, steps.csv ${bw.worst}`);
  }
  // the day control: the worst-day button shows that day's turbine input of steps.csv
  if (probe.charts && probe.charts.day) {
    const res = await s('Runtime.evaluate', {returnByValue: true, expression: `(() => {
      document.getElementById('day-worst').click();
      const o = albedraCharts.day.getOption();
      return JSON.stringify({day: Number(document.getElementById('day-input').value),
        turbine: o.series.find((x) => x.name === 'turbine input').data.map((p) => p[1])});
    })()`});
    const shown = JSON.parse(res.result.value);
    const day = steps.col('day'), ptt = steps.col('power_to_turbine');
    const want = steps.rows.filter((r) => r[day] === shown.day).map((r) => r[ptt]);
    check(want.length > 0 && want.length === shown.turbine.length && want.every((v, i) => Math.abs(v - shown.turbine[i]) <= 0.05 + 1e-9),
        tag + `day ${shown.day}: turbine input on the page differs from steps.csv`);
  }
  // tariff shares: the monthly sums of summary.json
  if (c.charts.includes('tariff-share') && probe.charts['tariff-share']) {
    const rows = summary.monthly.rows;
    const want = ['net_on_peak', 'net_mid_peak', 'net_off_peak'].map((k) => rows.reduce((t, r) => t + r[k], 0));
    const got = probe.charts['tariff-share'].pie;
    check(want.every((w, i) => Math.abs(w - got[i]) <= 1e-6 * Math.max(1, Math.abs(w))), tag + `tariff shares ${got}, summary.json ${want}`);
    check(want[0] > 0 && want[2] > 0, tag + 'a value-maximizing year with no on-peak or no off-peak electricity');
  }
  // how the charts read: zeros on one line, no series hidden, a heat map centred on zero by
  // month, stored energy as a daily band with the steps on zoom, a year row, plain warnings
  {
    const res = await s('Runtime.evaluate', {returnByValue: true, expression: `(() => {
      const out = {};
      const C = albedraCharts;
      if (C.day) {
        const zeros = [];
        for (const d of [1, 100, 200, Number(document.getElementById('day-input').max)]) {
          albedraShowDay(d);
          zeros.push([C.day.convertToPixel({yAxisIndex: 0}, 0), C.day.convertToPixel({yAxisIndex: 1}, 0)]);
        }
        out.zeros = zeros;
        document.getElementById('day-best').click();
        out.ownDay = Number(document.getElementById('day-input').value);
        out.ownNet = C.day.getOption().series.find((x) => x.name === 'net electric power (own loads)').data.map((p) => p[1]);
        const o = C.day.getOption();
        out.daySeries = o.series.map((x) => ({name: x.name, z: x.z, area: !!x.areaStyle,
          width: (x.lineStyle || {}).width, type: JSON.stringify((x.lineStyle || {}).type || 'solid')}));
      }
      if (C.heatmap) {
        const o = C.heatmap.getOption();
        out.scale = [o.visualMap[0].min, o.visualMap[0].max];
        const ax = o.xAxis[0];
        out.monthLabels = ax.data.filter((v, i) => ax.axisLabel.interval(i)).map((v) => ax.axisLabel.formatter(v));
        out.heatMin = Math.min(...o.series[0].data.map((c) => c[2]));
        out.lastHour = o.series[0].data.filter((c) => c[1] === 23).map((c) => [Number(ax.data[c[0]]), c[2]]);
      }
      if (C.storage) {
        const o = C.storage.getOption();
        out.band = o.series.map((x) => [x.name, (x.data || []).length]);
        albedraZoomStorage(100, 107);
        out.zoomed = C.storage.getOption().series.map((x) => [x.name, (x.data || []).length]);
        albedraZoomStorage(0, 366);  // the whole run again for the screenshot
      }
      const rows = [...document.querySelectorAll('#monthly-table tr')];
      out.head = [...rows[0].children].map((c) => c.textContent);
      out.year = [...rows[rows.length - 1].children].map((c) => c.textContent);
      out.storageNote = (document.getElementById('storage-note') || {}).textContent || '';
      out.warnings = [...document.querySelectorAll('#warnings .warn-row')].map((r) => [...r.children].map((c) => c.textContent));
      const tt = document.getElementById('tariff-table');
      out.tariff = tt ? [...tt.querySelectorAll('tr')].map((r) => [...r.children].map((c) => c.textContent)) : null;
      return JSON.stringify(out);
    })()`});
    const v = JSON.parse(res.result.value);
    if (v.zeros) {
      check(v.zeros.every(([a, b]) => Math.abs(a - b) < 0.5), tag + `day chart: the axes' zeros at ${JSON.stringify(v.zeros)} px`);
      // series that may lie on one another are told apart: a filled band under a dashed line,
      // a broad line under a dotted one
      const by = Object.fromEntries(v.daySeries.map((x) => [x.name, x]));
      const apart = (under, over) => by[under] && by[over] && by[under].z < by[over].z &&
          (by[under].area || by[under].width > by[over].width) && by[over].type !== '"solid"';
      check(apart('receiver to fluid', 'to storage') && apart('turbine input', 'from storage'),
          tag + 'day chart: series drawn on one another: ' + JSON.stringify(v.daySeries));
      check(by['net electric power (own loads)'], tag + 'day chart: no net electric power');
    }
    // the heat map and the day chart draw the step's own loads: gross less parasitic_power,
    // without the day's charges that net_power carries on the day's last step
    if (v.lastHour) {
      const col = (n) => steps.col(n);
      const own = new Map();
      for (const r of steps.rows) {
        if (r[col('hour')] > 23 + 1e-9) {
          const d = r[col('day')];
          own.set(d, (own.get(d) || []).concat([r[col('gross_power')] - r[col('parasitic_power')]]));
        }
      }
      const meanOwn = (d) => own.get(d).reduce((a, b) => a + b, 0) / own.get(d).length;
      check(v.lastHour.every(([d, x]) => Math.abs(x - meanOwn(d)) <= 0.051), tag + 'heat map: the last hour is not the step\'s own loads');
      if (c.name === 'default') {
        const dips = steps.rows.filter((r) => r[col('hour')] === 24 && r[col('net_power')] < -50).length;
        check(dips > 100 && Math.min(...v.lastHour.map((x) => x[1])) > -20, tag + `heat map: the day's charges shown at midnight (${dips} days dip)`);
      }
    }
    if (v.ownNet) {
      const want = steps.rows.filter((r) => r[steps.col('day')] === v.ownDay)
          .map((r) => r[steps.col('gross_power')] - r[steps.col('parasitic_power')]);
      check(want.length === v.ownNet.length && want.every((x, i) => Math.abs(x - v.ownNet[i]) <= 0.06),
          tag + `day chart: net electric power of day ${v.ownDay} is not gross less the step's own loads`);
    }
    if (v.scale) {
      check(v.scale[0] === -v.scale[1] && v.scale[1] > 0, tag + `heat map scale ${v.scale}, not centred on zero`);
      const months = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
      check(JSON.stringify(v.monthLabels) === JSON.stringify(months.slice(0, v.monthLabels.length)) && v.monthLabels.length >= 1,
          tag + `heat map axis: ${v.monthLabels}`);
      if (c.name === 'default') check(v.monthLabels.length === 12, tag + 'heat map axis: not every month');
    }
    if (v.band) {
      const days = new Set(steps.rows.map((r) => r[steps.col('day')])).size;
      const n = Object.fromEntries(v.band), z = Object.fromEntries(v.zoomed);
      check(n['daily range'] === days && n['daily mean'] === days && n['stored energy at each step'] === 0,
          tag + `stored energy: ${JSON.stringify(v.band)} for ${days} days`);
      if (days > 107) {
        const perDay = 24 / summary.weather.step_h;
        check(Math.abs(z['stored energy at each step'] - 7 * perDay) <= 4, tag + `stored energy zoomed to 7 days: ${JSON.stringify(v.zoomed)}`);
      }
    }
    if (v.band) {
      // the note counts the steps below zero of the run itself (values above -0.5 included)
      const below = steps.rows.filter((r) => r[steps.col('stored_energy')] < 0).length;
      const m = /Below zero in (\d+) of (\d+) steps/.exec(v.storageNote);
      check(below === 0 ? !m : m && Number(m[1]) === below && Number(m[2]) === steps.rows.length,
          tag + `stored-energy note "${v.storageNote.slice(0, 40)}", steps.csv has ${below} steps below zero`);
    }
    check(v.head[0] === 'month' && v.head[1] === 'net_electricity [MWh(e)]', tag + `monthly table head ${v.head.slice(0, 3)}`);
    check(v.year[0] === 'year', tag + 'monthly table: no year row');
    const rows = summary.monthly.rows;
    const yearNet = rows.reduce((t, r) => t + r.net_electricity, 0);
    check(Math.abs(Number(v.year[1].replace(/,/g, '')) - yearNet) <= 0.05 + 1e-6 * Math.abs(yearNet),
        tag + `monthly table: year net electricity ${v.year[1]}, months ${yearNet}`);
    check(v.warnings.length === summary.warnings.length && v.warnings.every(([plain, orig], i) =>
        plain && plain !== plain.toUpperCase() && (orig === summary.warnings[i] || (orig === '' && plain === summary.warnings[i]))),
        tag + `warnings ${JSON.stringify(v.warnings)} for ${JSON.stringify(summary.warnings)}`);
    if (c.charts.includes('tariff-share')) {
      check(v.tariff && v.tariff.length === 5 && v.tariff[4][0] === 'all' && v.tariff[4][2] === '100.0%',
          tag + `tariff table ${JSON.stringify(v.tariff)}`);
      if (c.prices && v.tariff) {
        // each period's value: the base price times its factor times its net electricity, by hand
        const keys = ['net_on_peak', 'net_mid_peak', 'net_off_peak'];
        const net = keys.map((k) => rows.reduce((t, r) => t + r[k], 0));
        const want = net.map((e, i) => c.prices.base_price * c.prices.period_factors[i] * e);
        const shown = v.tariff.slice(1, 4).map((r) => Number((r[3] || '').replace(/,/g, '')));
        check(v.tariff[0][3] === 'value [$]' && want.every((w, i) => Math.abs(shown[i] - w) <= 0.5 + 1e-6 * Math.abs(w)),
            tag + `tariff values ${shown}, by hand ${want}`);
        const total = Number(v.tariff[4][3].replace(/,/g, ''));
        check(summary.economics && Math.abs(total - summary.economics.revenue) <= 0.5 + 1e-6 * summary.economics.revenue,
            tag + `tariff value ${total}, summary.json revenue ${summary.economics && summary.economics.revenue}`);
      }
    }
  }

  // a run that stopped says so at the top, with its error records
  if (c.error) {
    check(probe.errorText !== null && probe.errorAtTop, tag + 'no error box at the top');
    for (const rec of summary.error_records) check(probe.errorText.includes(rec.trim()), tag + `error record missing: ${rec}`);
  } else {
    check(probe.errorText === null, tag + 'an error box on a completed run');
  }

  // a screenshot of the whole page
  const metrics = await s('Page.getLayoutMetrics');
  const size2 = metrics.cssContentSize || metrics.contentSize;
  const shot = await s('Page.captureScreenshot', {format: 'png', captureBeyondViewport: true,
    clip: {x: 0, y: 0, width: size2.width, height: size2.height, scale: 1}});
  const png = path.join(OUT, 'report-' + c.name + '.png');
  fs.writeFileSync(png, Buffer.from(shot.data, 'base64'));
  console.log(`${c.name}: ${(size / 1e6).toFixed(2)} MB, drawn ${probe.renderMs ? probe.renderMs.toFixed(0) : '?'} ms after navigation; ` +
      `charts ${names.join(', ')}; screenshot ${png}`);
  if (c.name === 'default') {
    await s('Runtime.evaluate', {expression: 'albedraZoomStorage(100, 107)'});
    const box = JSON.parse((await s('Runtime.evaluate', {returnByValue: true,
      expression: 'JSON.stringify(document.getElementById("chart-storage").getBoundingClientRect())'})).result.value);
    const zoomed = await s('Page.captureScreenshot', {format: 'png', captureBeyondViewport: true,
      clip: {x: box.x, y: box.y + (await s('Runtime.evaluate', {expression: 'window.scrollY', returnByValue: true})).result.value,
        width: box.width, height: box.height, scale: 1}});
    fs.writeFileSync(path.join(OUT, 'report-default-storage-zoomed.png'), Buffer.from(zoomed.data, 'base64'));
  }
  listeners.splice(listeners.indexOf(listener), 1);
  await send('Target.closeTarget', {targetId});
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
