// The live page of albedra serve: controls for the plant, each change re-simulated through
// the JSON API (docs/serve.md) and drawn with ECharts.  It calls only that API.
(function () {
  'use strict';
  const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
  const STEPS = ['net_power', 'stored_energy', 'power_to_fluid', 'power_to_storage', 'power_from_storage', 'power_to_turbine'];
  const COLORS = {now: '#2f6fa3', pinned: '#9aa5b1'};
  // where the design sliders end (the number boxes take the whole accepted range)
  const SLIDER_TOP = {solar_multiple: 4, storage_hours: 18};
  const $ = (id) => document.getElementById(id);
  const charts = {};
  // What the page reports for its tests and for the curious: the last answer and its times.
  const live = {ready: false, requests: 0, answers: 0, errors: 0, last: null, lastError: null, serverMs: null, roundTripMs: null};
  window.albedraLive = live;

  function el(tag, attrs, text) {
    const e = document.createElement(tag);
    for (const k in attrs || {}) e.setAttribute(k, attrs[k]);
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function fmt(x, d) {
    if (x === null || x === undefined || !isFinite(x)) return 'n/a';
    return Number(x).toLocaleString('en-US', {minimumFractionDigits: d, maximumFractionDigits: d});
  }
  function chart(id) {
    if (!charts[id]) charts[id] = echarts.init($(id), null, {renderer: 'canvas'});
    return charts[id];
  }

  // "finance.fcr" = v: {finance: {fcr: v}}, as the costs file nests it
  function setPath(o, path, v) {
    const keys = path.split('.');
    for (const k of keys.slice(0, -1)) o = (o[k] = o[k] || {});
    o[keys[keys.length - 1]] = v;
  }
  function flatten(o, prefix, out) {
    out = out || {};
    for (const k in o || {}) {
      if (o[k] !== null && typeof o[k] === 'object' && !Array.isArray(o[k])) flatten(o[k], prefix + k + '.', out);
      else out[prefix + k] = o[k];
    }
    return out;
  }

  // ---- the request the controls describe
  const state = {set: {}, design: {}, costs: {}, weather: null};
  function request(extra) {
    const q = {set: Object.assign({}, state.set), weather: state.weather};
    if (Object.keys(state.design).length) q.design = Object.assign({}, state.design);
    if (Object.keys(state.costs).length) q.costs = Object.assign({}, state.costs);
    return Object.assign(q, extra || {});
  }
  async function api(path, body) {
    const init = body === undefined ? {} : {method: 'POST', headers: {'Content-Type': 'application/json'}, body: JSON.stringify(body)};
    const r = await fetch(path, init);
    const type = r.headers.get('Content-Type') || '';
    const data = type.startsWith('application/json') ? await r.json() : await r.text();
    if (!r.ok) throw new Error((data && data.error) || ('HTTP ' + r.status));
    return data;
  }

  // ---- one simulation at a time; a change while one runs is sent when it ends (latest wins)
  let running = false, again = false;
  function changed() {
    if (running) { again = true; return; }
    simulate();
  }
  async function simulate() {
    running = true;
    again = false;
    document.body.classList.add('busy');
    $('head').classList.add('busy');
    const t0 = performance.now();
    live.requests++;
    try {
      const a = await api('/api/simulate', request({steps: STEPS}));
      live.roundTripMs = performance.now() - t0;
      live.serverMs = 1000 * a.summary.run_seconds;
      live.answers++;
      live.last = a;
      live.lastError = null;
      draw(a);
      showStatus(a.summary, null);
      live.totalMs = performance.now() - t0;
      $('timing').textContent = 'server: ' + fmt(live.serverMs, 0) + ' ms per plant-year; answered in ' +
          fmt(live.roundTripMs, 0) + ' ms, drawn in ' + fmt(live.totalMs, 0) + ' ms';
    } catch (e) {
      live.errors++;
      live.lastError = String(e.message || e);
      showStatus(null, live.lastError);
    }
    $('head').classList.remove('busy');
    running = false;
    if (again) simulate();
  }

  function showStatus(summary, error) {
    const box = $('status');
    box.textContent = '';
    if (error) {
      const d = el('div', {class: 'error', id: 'request-error'});
      d.appendChild(el('h2', {}, 'Not simulated'));
      d.appendChild(el('p', {}, error));
      box.appendChild(d);
      return;
    }
    if (summary.status !== 'completed') {
      const d = el('div', {class: 'error', id: 'run-error'});
      d.appendChild(el('h2', {}, 'The run stopped: ' + summary.status));
      d.appendChild(el('p', {}, summary.message || ''));
      d.appendChild(el('pre', {}, (summary.error_records || []).join('\n')));
      box.appendChild(d);
    }
    for (const w of summary.warnings || []) box.appendChild(el('div', {class: 'warn'}, 'Warning: ' + w));
  }

  // ---- headline figures, with the pinned design beside them
  let pinned = null;
  const value = (s, path) => path.split('.').reduce((o, k) => (o === null || o === undefined ? undefined : o[k]), s);
  const CARDS = [
    ['net_electricity', 'net electricity', 'annual.net_electricity.value', 'MWh(e)', 1],
    ['gross_electricity', 'gross electricity', 'annual.gross_electricity.value', 'MWh(e)', 1],
    ['capacity_factor', 'capacity factor', 'annual.capacity_factor.value', '', 3],
    ['storage_peak_fraction', 'storage peak', 'annual.storage_peak_fraction.value', 'of EMAX', 3],
    ['efficiency.overall', 'overall efficiency', 'efficiency.annual.overall', '', 4],
    ['efficiency.field', 'field efficiency', 'efficiency.annual.field', '', 3],
    ['efficiency.storage', 'storage efficiency', 'efficiency.annual.storage', '', 3],
    ['turbine_starts', 'turbine starts', 'counters.turbine_starts', '', 0],
    ['hours_rated', 'hours at rated output', 'annual.hours_rated.value', 'h', 0],
    ['specific_yield', 'specific yield', 'design.specific_yield.value', 'kWh(e)/m2', 1],
    ['solar_multiple', 'solar multiple', 'design.solar_multiple.value', '', 2],
    ['storage_hours', 'storage', 'design.storage_hours.value', 'h', 2],
    ['lcoe', 'LCOE', 'economics.lcoe', '$/MWh', 1],
    ['capex', 'installed cost', 'economics.capex', '$', 0],
    ['revenue', 'revenue', 'economics.revenue', '$/yr', 0],
    ['net_value', 'net value', 'economics.net_value', '$/yr', 0],
  ];
  function drawHeadline(s) {
    const box = $('headline');
    box.textContent = '';
    for (const [key, label, path, unit, d] of CARDS) {
      const v = value(s, path);
      if (v === undefined || v === null) continue;
      const card = el('div', {class: 'card', 'data-key': key});
      card.appendChild(el('div', {class: 'label'}, label));
      const line = el('div', {class: 'value'});
      line.appendChild(el('span', {class: 'number', 'data-key': key, 'data-value': String(v)}, fmt(v, d)));
      if (unit) line.appendChild(el('span', {class: 'unit'}, unit));
      card.appendChild(line);
      if (pinned) {
        const p = value(pinned.summary, path);
        if (typeof p === 'number' && typeof v === 'number') {
          const diff = v - p;
          const rel = p !== 0 ? ' (' + (diff >= 0 ? '+' : '') + fmt(100 * diff / Math.abs(p), 1) + '%)' : '';
          card.appendChild(el('div', {class: 'pinned'}, 'pinned: ' + fmt(p, d)));
          card.appendChild(el('div', {class: 'delta ' + (diff > 0 ? 'up' : diff < 0 ? 'down' : ''), 'data-delta': String(diff)},
              (diff >= 0 ? '+' : '') + fmt(diff, d) + rel));
        }
      }
      box.appendChild(card);
    }
    drawCompare(s);
  }
  // The pinned design's request beside the current one: what differs.
  function drawCompare(s) {
    const box = $('compare');
    box.textContent = '';
    if (!pinned) return;
    const rows = [];
    const keys = (a, b) => Array.from(new Set(Object.keys(a || {}).concat(Object.keys(b || {}))));
    for (const part of ['design', 'set', 'costs']) {
      const was = flatten(pinned.request[part], ''), now = flatten(request()[part], '');
      for (const k of keys(was, now)) {
        const a = was[k], b = now[k];
        if (a !== b) rows.push([part === 'set' ? k : part + ' ' + k, a === undefined ? 'as the plant' : a, b === undefined ? 'as the plant' : b]);
      }
    }
    if (pinned.request.weather !== state.weather) rows.push(['weather', pinned.request.weather, state.weather]);
    const t = el('table', {id: 'compare-table'});
    const h = el('tr');
    for (const c of ['differs', 'pinned', 'now']) h.appendChild(el('th', {}, c));
    t.appendChild(h);
    if (rows.length === 0) rows.push(['(nothing: the same request)', '', '']);
    for (const r of rows) {
      const tr = el('tr');
      for (const c of r) tr.appendChild(el('td', {}, String(c)));
      t.appendChild(tr);
    }
    box.appendChild(t);
  }

  // ---- the charts
  function monthlyOf(s, key) { return s.monthly.rows.map((r) => r[key]); }
  function drawMonthly(s) {
    const series = [{type: 'bar', name: 'net electricity', data: monthlyOf(s, 'net_electricity'), itemStyle: {color: COLORS.now}}];
    if (pinned) series.push({type: 'bar', name: 'pinned', data: monthlyOf(pinned.summary, 'net_electricity'), itemStyle: {color: COLORS.pinned}});
    chart('chart-monthly').setOption({
      animation: false, tooltip: {trigger: 'axis'}, legend: {top: 0},
      grid: {left: 10, right: 20, top: 40, bottom: 30, containLabel: true},
      xAxis: {type: 'category', data: MONTHS, name: 'month', nameLocation: 'middle', nameGap: 28},
      yAxis: {type: 'value', name: 'net electricity [MWh(e)]', nameTextStyle: {align: 'left'}},
      series,
    }, {notMerge: true});
  }
  function drawCascade(s) {
    const cas = s.loss_cascade || [];
    const series = [{type: 'bar', name: 'now', data: cas.map((c) => c.energy_MWh), itemStyle: {color: COLORS.now},
      label: {show: true, position: 'right', fontSize: 11, formatter: (p) => fmt(p.value, 0) + ' MWh'}}];
    if (pinned) series.push({type: 'bar', name: 'pinned', data: (pinned.summary.loss_cascade || []).map((c) => c.energy_MWh), itemStyle: {color: COLORS.pinned}});
    chart('chart-cascade').setOption({
      animation: false, tooltip: {trigger: 'axis', axisPointer: {type: 'shadow'}}, legend: {top: 0},
      grid: {left: 10, right: 110, top: 30, bottom: 30, containLabel: true},
      xAxis: {type: 'value', name: 'energy [MWh]', nameLocation: 'middle', nameGap: 24},
      yAxis: {type: 'category', inverse: true, data: cas.map((c) => c.stage)},
      series,
    }, {notMerge: true});
  }
  function drawCapex(s) {
    const sec = $('capex-section');
    const by = s.economics && s.economics.capex_by_category;
    sec.hidden = !by;
    if (!by) return;
    const names = Object.keys(by);
    const series = [{type: 'bar', name: 'now', data: names.map((n) => by[n] / 1e6), itemStyle: {color: COLORS.now},
      label: {show: true, position: 'right', fontSize: 11, formatter: (p) => fmt(p.value, 1) + ' M$'}}];
    const pb = pinned && pinned.summary.economics && pinned.summary.economics.capex_by_category;
    if (pb) series.push({type: 'bar', name: 'pinned', data: names.map((n) => (pb[n] || 0) / 1e6), itemStyle: {color: COLORS.pinned}});
    chart('chart-capex').setOption({
      animation: false, tooltip: {trigger: 'axis', axisPointer: {type: 'shadow'}}, legend: {top: 0},
      title: {text: 'LCOE ' + fmt(s.economics.lcoe, 1) + ' $/MWh, installed cost ' + fmt(s.economics.capex / 1e6, 1) +
          ' M$ (' + s.economics.dollar_year + ' $)', right: 10, top: 0, textStyle: {fontSize: 13}},
      grid: {left: 10, right: 90, top: 40, bottom: 30, containLabel: true},
      xAxis: {type: 'value', name: 'installed cost [M$]', nameLocation: 'middle', nameGap: 24},
      yAxis: {type: 'category', inverse: true, data: names.map((n) => n.replace(/_/g, ' '))},
      series,
    }, {notMerge: true});
  }
  function drawStorage(a) {
    const S = a.steps;
    const n = S.per_day, t = (i) => (S.first_day - 1) + (i + 1) / n;
    // the value at the end of each hour: the year's shape at a quarter of the points
    const every = Math.max(1, Math.round(n / 24)), stored = S.series.stored_energy, hourly = [];
    for (let i = every - 1; i < S.rows; i += every) hourly.push([t(i), stored[i]]);
    chart('chart-storage').setOption({
      animation: false, tooltip: {trigger: 'axis', valueFormatter: (v) => fmt(v, 0) + ' MWh(t)'},
      grid: {left: 10, right: 30, top: 30, bottom: 70, containLabel: true},
      xAxis: {type: 'value', name: 'day of the run', nameLocation: 'middle', nameGap: 26, min: S.first_day - 1, max: S.first_day - 1 + Math.ceil(S.rows / n)},
      yAxis: {type: 'value', name: 'stored energy [MWh(t)]', nameTextStyle: {align: 'left'}},
      dataZoom: [{type: 'inside'}, {type: 'slider', bottom: 8}],
      series: [{type: 'line', name: 'stored energy', showSymbol: false, sampling: 'lttb', lineStyle: {width: 1},
        areaStyle: {opacity: 0.25}, data: hourly}],
    });
  }
  function drawDay() {
    if (!live.last) return;
    const S = live.last.steps, n = S.per_day, step = 24 / n, days = Math.ceil(S.rows / n);
    const input = $('day-input');
    let d = Math.max(S.first_day, Math.min(S.first_day + days - 1, Number(input.value) || S.first_day));
    input.value = d;
    const a = (d - S.first_day) * n, b = Math.min(S.rows, a + n);
    const line = (name, key, axis) => ({type: 'line', name, yAxisIndex: axis, showSymbol: false, step: 'end',
      data: S.series[key].slice(a, b).map((v, k) => [(k + 1) * step, v])});
    chart('chart-day').setOption({
      animation: false, tooltip: {trigger: 'axis'}, legend: {top: 0},
      grid: {left: 10, right: 10, top: 50, bottom: 30, containLabel: true},
      xAxis: {type: 'value', min: 0, max: 24, interval: 2, name: 'hour [h]', nameLocation: 'middle', nameGap: 26},
      yAxis: [{type: 'value', name: 'thermal power [MW(t)]', nameTextStyle: {align: 'left'}},
        {type: 'value', name: 'stored energy [MWh(t)]', nameTextStyle: {align: 'right'}, splitLine: {show: false}}],
      series: [line('receiver to fluid', 'power_to_fluid', 0), line('to storage', 'power_to_storage', 0),
        line('from storage', 'power_from_storage', 0), line('turbine input', 'power_to_turbine', 0),
        Object.assign(line('stored energy', 'stored_energy', 1), {areaStyle: {opacity: 0.15}, lineStyle: {type: 'dashed'}})],
    }, {notMerge: true});
    let e = 0;
    for (let k = a; k < b; k++) e += S.series.net_power[k];
    $('day-info').textContent = 'net electricity of day ' + d + ': ' + fmt(e * step, 1) + ' MWh(e)';
  }
  function draw(a) {
    const s = a.summary;
    $('title').textContent = s.title + ' (live)';
    const w = s.weather;
    $('site').textContent = 'Site: ' + (w.site.name ? w.site.name + ': ' : '') + 'latitude ' + fmt(w.site.ALAT_deg, 3) +
        ' deg N, longitude ' + fmt(w.site.ALONG_deg_west, 3) + ' deg W; weather ' + w.name + ' (' + w.format + '), year ' + w.year +
        ', ' + w.days + ' days';
    // the design quantities the request leaves to the plant show the plant's own
    for (const q of (live.info && live.info.design) || []) {
      if (q.name in state.design || !s.design || !s.design[q.name]) continue;
      const v = s.design[q.name].value, num = $('num-design-' + q.name), range = $('range-design-' + q.name);
      if (num && v !== null && document.activeElement !== num) { num.value = String(Number(v.toPrecision(4))); range.value = num.value; }
    }
    // each part timed: what the page spends its time on is there to see (albedraLive.drawMs)
    const parts = [['headline', () => drawHeadline(s)], ['monthly', () => drawMonthly(s)], ['cascade', () => drawCascade(s)],
      ['capex', () => drawCapex(s)], ['storage', () => drawStorage(a)], ['day', drawDay], ['sweep', () => sweep && drawSweep()]];
    live.drawMs = {};
    for (const [name, f] of parts) {
      const t = performance.now();
      f();
      live.drawMs[name] = performance.now() - t;
    }
    live.ready = true;
    live.drawn = (live.drawn || 0) + 1;
  }

  // ---- a control: a slider and a number box for one value, sent as the user moves it
  function control(box, o) {
    // o: {id, label, unit, range, min, max, integer, value, onValue(v), onRemove}
    const f = el('div', {class: 'field', id: 'ctl-' + o.id, 'data-name': o.id});
    const head = el('label', {for: 'num-' + o.id}, o.label);
    if (o.unit) head.appendChild(el('span', {class: 'unit'}, ' [' + o.unit + ']'));
    if (o.onRemove) {
      const x = el('button', {class: 'remove', type: 'button', title: 'back to the plant value'}, '\u00d7');
      x.addEventListener('click', () => { f.remove(); o.onRemove(); });
      head.appendChild(x);
    }
    f.appendChild(head);
    const row = el('div', {class: 'row2'});
    const v0 = Number(o.value);
    let lo = o.min, hi = o.max;
    if (lo === null || lo === undefined) lo = Math.min(0, v0 * 2, -1);
    if (hi === null || hi === undefined) hi = Math.max(lo + 1, Math.abs(v0) * 2, v0 + 1);
    const range = el('input', {type: 'range', id: 'range-' + o.id, min: String(lo), max: String(hi),
      step: o.integer ? '1' : String((hi - lo) / 200)});
    range.value = String(v0);
    const num = el('input', {type: 'number', id: 'num-' + o.id, step: o.integer ? '1' : 'any'});
    num.value = String(o.value);
    const send = (v) => { f.classList.remove('bad'); o.onValue(v); changed(); };
    range.addEventListener('input', () => { num.value = range.value; send(Number(range.value)); });
    num.addEventListener('change', () => {
      if (num.value === '' || !isFinite(Number(num.value))) { f.classList.add('bad'); return; }
      range.value = num.value;
      send(Number(num.value));
    });
    row.appendChild(range);
    row.appendChild(num);
    f.appendChild(row);
    if (o.range) f.appendChild(el('div', {class: 'range'}, 'accepted: ' + o.range));
    box.appendChild(f);
    return f;
  }

  // ---- plant variables by name, from the variable table
  let variables = [];
  const baseName = (n) => n.replace(/^.*\./, '').replace(/\(.*$/, '').trim().toUpperCase();
  function findVar(n) { const b = baseName(n); return variables.find((v) => v.name === b); }
  // The value the current run used: from the plant the summary echoes.
  function currentValue(name) {
    const v = findVar(name);
    if (!v || !live.last) return null;
    let x = live.last.summary.plant.values[v.group][v.name];
    const sub = /\(([^)]*)\)/.exec(name);
    if (sub && Array.isArray(x)) {
      const ij = sub[1].split(',').map((s) => Number(s.trim()));
      const k = ij.length === 2 ? (ij[1] - 1) * v.dims[0] + (ij[0] - 1) : ij[0] - 1;
      x = x[k];
    } else if (Array.isArray(x)) {
      x = x[0];
    }
    return x;
  }
  function addVariable(name) {
    name = name.trim().toUpperCase().replace(/\s+/g, '');
    const v = findVar(name);
    const box = $('var-controls');
    if (!v) { showStatus(null, 'no plant variable is named ' + name + ' (the list offers them all)'); return null; }
    if ((v.dims[0] > 1 || v.dims[1] > 1) && !/\(/.test(name)) name = name + (v.dims[1] > 1 ? '(1,1)' : '(1)');
    if ($('ctl-' + name)) return $('ctl-' + name);
    const x = currentValue(name);
    return control(box, {id: name, label: name + ' \u2014 ' + v.meaning, unit: v.unit, range: v.range, min: v.min, max: v.max,
      integer: v.integer, value: x === null || x === undefined ? 0 : x,
      onValue: (val) => { state.set[name] = val; },
      onRemove: () => { delete state.set[name]; changed(); }});
  }

  // ---- pin and compare
  $('pin').addEventListener('click', () => {
    if (!live.last) return;
    pinned = {summary: live.last.summary, request: JSON.parse(JSON.stringify(request()))};
    $('unpin').disabled = false;
    draw(live.last);
  });
  $('unpin').addEventListener('click', () => {
    pinned = null;
    $('unpin').disabled = true;
    if (live.last) draw(live.last);
  });

  // ---- downloads: the same request, answered as a file
  async function download(path, name) {
    try {
      const r = await fetch(path, {method: 'POST', headers: {'Content-Type': 'application/json'}, body: JSON.stringify(request())});
      if (!r.ok) throw new Error((await r.json()).error);
      const url = URL.createObjectURL(await r.blob());
      const a = el('a', {href: url, download: name});
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(url), 10000);
    } catch (e) {
      showStatus(null, String(e.message || e));
    }
  }
  $('dl-plant').addEventListener('click', () => download('/api/plant', 'ALBNML.DAT'));
  $('dl-summary').addEventListener('click', () => download('/api/summary.json', 'summary.json'));
  $('dl-steps').addEventListener('click', () => download('/api/steps.csv', 'steps.csv'));

  // ---- one-axis sweep
  let sweep = null;
  function drawSweep() {
    const pts = sweep.points.filter((p) => p.status === 'completed');
    const name = sweep.axis.name, unit = sweep.axis.unit;
    const design = live.last && live.last.summary.design && live.last.summary.design[name];
    const cur = design ? design.value : (live.last && findVar(name) ? currentValue(name) : sweep.axis.current);
    const at = cur;
    const byLcoe = pts.some((p) => typeof p.lcoe === 'number');
    const right = byLcoe ? ['LCOE [$/MWh]', 'lcoe', 'LCOE'] : ['capacity factor', 'capacity_factor', 'capacity factor'];
    chart('chart-sweep').setOption({
      animation: false, tooltip: {trigger: 'axis'}, legend: {top: 0},
      grid: {left: 10, right: 10, top: 50, bottom: 30, containLabel: true},
      xAxis: {type: 'value', name: name + (unit ? ' [' + unit + ']' : ''), nameLocation: 'middle', nameGap: 26, scale: true},
      yAxis: [{type: 'value', name: 'net electricity [MWh(e)]', nameTextStyle: {align: 'left'}, scale: true},
        {type: 'value', name: right[0], nameTextStyle: {align: 'right'}, splitLine: {show: false}, scale: true}],
      series: [
        {type: 'line', name: 'net electricity', data: pts.map((p) => [p.value, p.net_electricity]), itemStyle: {color: COLORS.now},
          markLine: at === null || at === undefined ? undefined : {symbol: 'none', label: {formatter: 'current ' + fmt(at, 2)},
            lineStyle: {color: '#d0573f', type: 'dashed'}, data: [{xAxis: at}]}},
        {type: 'line', name: right[2], yAxisIndex: 1, data: pts.map((p) => [p.value, p[right[1]]]), itemStyle: {color: '#e6a23c'}},
      ],
    }, {notMerge: true});
  }
  $('sweep-run').addEventListener('click', async () => {
    const info = $('sweep-info');
    info.textContent = 'sweeping\u2026';
    const t0 = performance.now();
    try {
      const axis = {name: $('sweep-name').value.trim(), from: Number($('sweep-from').value), to: Number($('sweep-to').value),
        count: Number($('sweep-count').value)};
      sweep = await api('/api/sweep', request({axis}));
      const bad = sweep.points.filter((p) => p.status !== 'completed');
      info.textContent = sweep.points.length + ' plant-years in ' + fmt(performance.now() - t0, 0) + ' ms (server ' +
          fmt(1000 * sweep.run_seconds, 0) + ' ms)' + (bad.length ? '; ' + bad.length + ' refused: ' + bad[0].message : '');
      live.sweeps = (live.sweeps || 0) + 1;
      drawSweep();
    } catch (e) {
      info.textContent = String(e.message || e);
    }
  });

  // ---- start: what the server offers, then the first run
  async function start() {
    const [info, vars] = await Promise.all([api('/api/info'), api('/api/variables')]);
    variables = vars;
    live.info = info;
    const list = $('var-list');
    for (const q of info.design || []) list.appendChild(el('option', {value: q.name}, 'design quantity: ' + q.meaning));
    for (const v of vars) list.appendChild(el('option', {value: v.name}, v.group + ': ' + v.meaning + (v.unit ? ' [' + v.unit + ']' : '')));
    const ws = $('weather-select');
    for (const w of info.weather) ws.appendChild(el('option', {value: w.name}, w.name + ' (' + w.format + ', ' + w.year + ')'));
    state.weather = info.weather[0].name;
    ws.addEventListener('change', () => { state.weather = ws.value; changed(); });
    const ds = $('dispatch-select');
    ds.value = String(info.plant.IDISP);
    ds.addEventListener('change', () => { state.set.IDISP = Number(ds.value); changed(); });
    // design quantities and costs, where the server offers them
    for (const q of info.design || []) {
      control($('design-controls'), {id: 'design-' + q.name, label: q.name + ' \u2014 ' + q.meaning, unit: q.unit,
        range: q.min + '..' + q.max, min: q.min, max: Math.min(q.max, SLIDER_TOP[q.name] || Math.max(4 * (q.value || 1), q.min + 1)), integer: false,
        value: q.value === null ? q.min : Number(q.value.toPrecision(4)), onValue: (v) => { state.design[q.name] = v; }});
    }
    if ((info.costs || []).length) {
      $('costs-section').hidden = false;
      for (const c of info.costs) {
        control($('cost-controls'), {id: 'cost-' + c.name.replace('.', '-'), label: c.name + ' \u2014 ' + c.meaning, unit: c.unit,
          range: c.max === null ? 'at least ' + c.min : c.min + '..' + c.max,
          min: c.min, max: c.max, integer: false, value: Number(Number(c.value).toPrecision(4)),
          onValue: (v) => { setPath(state.costs, c.name, v); }});
      }
    }
    $('var-add').addEventListener('click', () => { addVariable($('var-name').value); $('var-name').value = ''; });
    $('var-name').addEventListener('keydown', (e) => { if (e.key === 'Enter') $('var-add').click(); });
    for (const id of ['day-prev', 'day-next']) {
      $(id).addEventListener('click', () => { $('day-input').value = Number($('day-input').value) + (id === 'day-next' ? 1 : -1); drawDay(); });
    }
    $('day-input').addEventListener('change', drawDay);
    $('foot').textContent = info.program.name + ' ' + info.program.version + ' serve. Charts: Apache ECharts ' + echarts.version +
        '. Every figure comes from the JSON API this page calls (docs/serve.md).';
    await simulate();
    // the storage capacity is the first variable a designer reaches for
    addVariable('EMAX');
  }
  window.albedraAddVariable = addVariable;
  window.addEventListener('resize', () => { for (const k in charts) charts[k].resize(); });
  start().catch((e) => showStatus(null, String(e.message || e)));
})();
