// The page of one run: reads the data embedded beside it and draws the charts with ECharts.
(function () {
  'use strict';
  const D = JSON.parse(document.getElementById('albedra-data').textContent);
  const S = D.steps;  // null when the run kept no steps
  const charts = {};
  window.albedraCharts = charts;
  const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
  const MONTH_END = [31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 366];  // last day of each month
  const monthOfDay = (day) => { let m = 0; while (m < 11 && day > MONTH_END[m]) m++; return m; };
  // the i-th day of the run begins a month (category axes of days label the months)
  const monthStart = (i) => { const d = (S ? S.first_day : 1) + i; return d === 1 || MONTH_END.indexOf(d - 1) >= 0; };
  const dateOf = (day) => { const m = monthOfDay(day); return MONTHS[m] + ' ' + (day - (m ? MONTH_END[m - 1] : 0)); };
  const COLORS = {stage: '#2f6fa3', loss: '#d0573f', balance: '#9aa5b1'};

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
  // one card per [key, label, value, unit, decimals], its number tagged with key and value
  function addCards(box, cards) {
    for (const [key, label, value, unit, d] of cards) {
      const card = el('div', {class: 'card'});
      card.appendChild(el('div', {class: 'label'}, label));
      const v = el('div', {class: 'value'});
      v.appendChild(el('span', {class: 'number', 'data-key': key, 'data-value': String(value)}, fmt(value, d)));
      if (unit) v.appendChild(el('span', {class: 'unit'}, unit));
      card.appendChild(v);
      box.appendChild(card);
    }
  }
  function chart(id, option) {
    const dom = document.getElementById(id);
    const c = echarts.init(dom, null, {renderer: 'canvas'});
    c.setOption(Object.assign({animation: false}, option));
    charts[id.replace(/^chart-/, '')] = c;
    return c;
  }
  function monthly(name) {
    const col = D.monthly.find((c) => c.name === name);
    return col ? col.values : [];
  }
  function sum(a) { return a.reduce((s, x) => s + (x || 0), 0); }

  // ---- header, status, headline figures
  const head = document.getElementById('head');
  head.appendChild(el('h1', {}, D.title || 'ALBEDRA run'));
  const site = D.site;
  const siteText = (site.name ? site.name + ': ' : '') + 'latitude ' + fmt(site.ALAT, 3) + ' deg N, longitude ' +
      fmt(site.ALONG, 3) + ' deg W, zone ' + fmt(site.ZONE, 1) + ' h' + (site.source ? ' (from the ' + site.source + ')' : '');
  head.appendChild(el('p', {id: 'site'}, 'Site: ' + siteText));
  const w = D.weather;
  head.appendChild(el('p', {id: 'weather'}, 'Weather: ' + w.name + (w.format ? ' (' + w.format + ')' : '') +
      (w.title ? ', ' + w.title : '') + '; year ' + w.year + '; step ' + fmt(w.step_h, 2) + ' h; ' +
      D.counters.days + ' days run'));

  const status = document.getElementById('status');
  if (D.status !== 'completed') {
    const box = el('div', {class: 'error', id: 'run-error'});
    const lastDay = S ? S.first_day + Math.ceil(S.rows / S.per_day) - 1 : D.counters.days;
    box.appendChild(el('h2', {}, 'The run stopped: ' + D.status));
    box.appendChild(el('p', {}, (D.message || '') + ' The charts show the run up to the stop (day ' + lastDay + ').'));
    box.appendChild(el('pre', {id: 'error-records'}, (D.error_records || []).join('\n')));
    status.appendChild(box);
  }
  // Warnings: what each means in plain words, the program's own text beside it.
  const PLAIN = [
    [/IFILL=1 AND PMPAR/, 'With IFILL = 1 the receiver is kept filled overnight: its hold losses are drawn from storage, and the overnight load PMPAR has a newer meaning than in older plant files. Check both.'],
    [/NEW INPUT REQUIRED FOR IDISP=1/, 'The value-maximizing dispatch (IDISP = 1) reads inputs of its own (tariff periods, forecast and dispatch limits). Check that the plant file gives them for this plant.'],
    [/PWARMC \.LT\. +RECEIVER MIN FLOW/, 'The receiver\'s warm-up power PWARMC is below its minimum flow (RMF times RS): the receiver cannot start as intended.'],
    [/PTSMIN \.GT\. PWARMC/, 'The least power sent to storage, PTSMIN, is more than the warm-up power PWARMC plus 1 MW(t) of thermal losses: a started receiver may never deliver to storage.'],
    [/PFSMIN TOO BIG/, 'The least power drawn from storage, PFSMIN, is more than the turbine can take at start (TMFS times TPFSL): the turbine may never start from storage.'],
    [/ELIM \.LT\. ?ELR\(1\)/, 'The field\'s lowest working sun elevation ELIM is below the first elevation of the field-efficiency table ELR(1).'],
    [/PUTS THE STANDARD MERIDIAN/, 'The time zone ZONE does not fit the longitude: ALONG counts west positive and ZONE is the hours added to local standard time to get universal time, so the sun runs hours early or late.'],
    [/ESMAX < ESMIN/, 'A storage limit of the dispatch, ESMAX, is below its ESMIN (group NMLTRBN).'],
    [/ISURP = *1\b.*UNSATISFIED/, 'Storage could not take the power offered to it (below its least charging power PTSMIN), even after three tries to balance the step.'],
    [/ISURP = *2\b.*UNSATISFIED/, 'Storage could not take all the power offered to it (it was full), even after three tries to balance the step.'],
    [/ISURP = *3\b.*UNSATISFIED/, 'Storage could not deliver the power asked of it (it would fall below EMIN, or above PFSMAX), even after three tries: the step delivered nothing from storage.'],
    [/ISURP = *4\b.*UNSATISFIED/, 'The power asked of storage was below its least delivery PFSMIN, even after three tries: the step delivered nothing from storage.'],
    [/UNSATISFIED CONDITION/, 'The storage balance of a step could not be met after three tries.'],
  ];
  function plainWords(text) {
    let m = /^(\d+) more: (.*?)(?: \(the last on day (\d+)\))?$/.exec(text);
    if (m) {
      const inner = plainWords(m[2]);
      return m[1] + ' more times' + (m[3] ? ', the last on day ' + m[3] : '') + ': ' + (inner || m[2]);
    }
    m = /^(.*) ON DAY (\d+)$/.exec(text);
    if (m) {
      const inner = plainWords(m[1]);
      if (inner) return 'Day ' + m[2] + ': ' + inner;
    }
    for (const [re, words] of PLAIN) if (re.test(text)) return words;
    if (text === text.toUpperCase()) return 'A check of the plant inputs found something to look at:';
    return null;  // the text is plain already
  }
  const warnings = D.warnings || [];
  if (warnings.length) {
    const box = el('div', {class: 'warn', id: 'warnings'});
    box.appendChild(el('div', {class: 'warn-head'}, warnings.length === 1 ? 'Warning' : warnings.length + ' warnings'));
    for (const m of warnings) {
      const row = el('div', {class: 'warn-row'});
      const words = plainWords(m);
      row.appendChild(el('div', {class: 'warn-plain'}, words || m));
      row.appendChild(el('div', {class: 'warn-original', title: 'the program\'s text'}, words ? m : ''));
      box.appendChild(row);
    }
    status.appendChild(box);
  }

  const A = D.annual, E = D.efficiency, C = D.counters;
  const cards = [
    ['net_electricity', 'net electricity', A.net_electricity, 'MWh(e)', 1],
    ['gross_electricity', 'gross electricity', A.gross_electricity, 'MWh(e)', 1],
    ['capacity_factor', 'capacity factor', A.capacity_factor, '', 3],
    ['efficiency.field', 'field efficiency', E.field, '', 3],
    ['efficiency.receiver', 'receiver efficiency', E.receiver, '', 3],
    ['efficiency.piping', 'piping efficiency', E.piping, '', 3],
    ['efficiency.storage', 'storage efficiency', E.storage, '', 3],
    ['efficiency.epgs', 'EPGS efficiency', E.epgs, '', 3],
    ['efficiency.overall', 'overall efficiency', E.overall, '', 3],
    ['turbine_starts', 'turbine starts', C.turbine_starts, '', 0],
    ['receiver_starts', 'receiver starts', C.receiver_starts, '', 0],
  ];
  addCards(document.getElementById('headline'), cards);

  if (D.status !== 'completed') {
    const m = (k) => fmt(sum(monthly(k)), 1);
    headline.parentNode.appendChild(el('p', {class: 'note', id: 'headline-note'},
        'The run stopped before its plant summary: the year\'s figures above are not complete. Up to the stop: net electricity ' +
        m('net_electricity') + ' MWh(e), gross electricity ' + m('gross_electricity') + ' MWh(e), parasitics ' +
        m('parasitics') + ' MWh(e) (sums of the months).'));
  }

  // ---- loss cascade (waterfall): every loss of the plant summary between the stages
  (function () {
    const cas = D.cascade || [];
    if (cas.length === 0) {
      const dom = document.getElementById('chart-cascade');
      dom.replaceWith(el('p', {class: 'note', id: 'cascade-note'}, 'No plant summary: the run stopped before the end of the year.'));
      return;
    }
    const STAGE_OF = {
      'available energy': 'available energy', 'redirected energy': 'redirected energy',
      'receiver incident energy': 'receiver incident energy', 'receiver absorbed energy': 'energy to working fluid',
      'energy to storage': 'energy to storage', 'energy to turbine': 'energy to turbine',
      'gross energy': 'gross electricity', 'net energy output': 'net electricity'};
    const names = cas.map((s) => s.name);
    const attached = {};
    const unplaced = [];
    for (const l of D.losses || []) {
      let st = l.name === 'reflectivity loss' ? 'reflected energy' : (STAGE_OF[l.stage] || l.stage);
      if (names.indexOf(st) < 0) { unplaced.push(l); continue; }
      (attached[st] = attached[st] || []).push(l);
    }
    const top = cas[0].energy || 0;
    const items = [];
    const push = (name, kind, value, from) => items.push({name, kind, value, base: Math.min(from, from - value)});
    items.push({name: cas[0].name, kind: 'stage', value: top, base: 0});
    let level = top;
    for (let i = 1; i < cas.length; i++) {
      const st = cas[i];
      let det = attached[st.name];
      if (!det) det = st.loss_name ? [{name: st.loss_name, energy: st.loss}] : [];
      for (const l of det) {
        const e = l.energy || 0;
        push(l.name, 'loss', e, level);
        level -= e;
      }
      const residual = level - st.energy;
      if (Math.abs(residual) > 0.05 && Math.abs(residual) > 1e-6 * top) push('other (' + st.loss_name + ' balance)', 'balance', residual, level);
      level = st.energy;
      items.push({name: st.name, kind: 'stage', value: st.energy, base: 0});
    }
    for (const l of unplaced) push(l.name + ' (' + l.stage + ')', 'loss', l.energy || 0, level);
    const share = (v) => top ? (100 * v / top).toFixed(1) + '%' : 'n/a';
    chart('chart-cascade', {
      tooltip: {trigger: 'axis', axisPointer: {type: 'shadow'},
        formatter: (p) => { const it = items[p[0].dataIndex]; return it.name + ': ' + fmt(it.value, 1) + ' MWh (' + share(it.value) + ')'; }},
      grid: {left: 10, right: 170, top: 30, bottom: 40, containLabel: true},
      xAxis: {type: 'value', name: 'energy [MWh]', nameLocation: 'middle', nameGap: 26},
      yAxis: {type: 'category', inverse: true, data: items.map((it) => it.name),
        axisLabel: {formatter: (v, i) => items[i].kind === 'stage' ? '{s|' + v + '}' : v,
          rich: {s: {fontWeight: 'bold', color: COLORS.stage}}}},
      series: [
        {type: 'bar', stack: 'w', silent: true, itemStyle: {color: 'transparent'}, data: items.map((it) => it.base)},
        {type: 'bar', stack: 'w', name: 'energy', barMaxWidth: 18,
          data: items.map((it) => ({value: Math.abs(it.value), itemStyle: {color: COLORS[it.kind]}})),
          label: {show: true, position: 'right', fontSize: 11,
            formatter: (p) => { const it = items[p.dataIndex]; return fmt(it.value, 0) + ' MWh (' + share(it.value) + ')'; }}},
      ],
    });
  })();

  // ---- monthly electricity
  chart('chart-monthly', {
    tooltip: {trigger: 'axis'},
    legend: {top: 0},
    grid: {left: 10, right: 20, top: 40, bottom: 30, containLabel: true},
    xAxis: {type: 'category', data: MONTHS, name: 'month', nameLocation: 'middle', nameGap: 28},
    yAxis: {type: 'value', name: 'electricity [MWh(e)]', nameTextStyle: {align: 'left'}},
    series: [
      {type: 'bar', name: 'gross electricity', data: monthly('gross_electricity')},
      {type: 'bar', name: 'net electricity', data: monthly('net_electricity')},
      {type: 'bar', name: 'parasitics', data: monthly('parasitics')},
    ],
  });

  // Cells [day index, clock hour 0-23, value] of a step series: the mean (or the last value)
  // of the steps ending in each hour.
  function dayHourMap(values, how) {
    const n = S.per_day, step = 24 / n, out = [];
    let key = -1, acc = 0, cnt = 0;
    for (let i = 0; i <= S.rows; i++) {
      const k = i < S.rows ? Math.floor(i / n) * 24 + Math.ceil(((i % n) + 1) * step - 1e-9) - 1 : -2;
      if (k !== key && cnt > 0) {
        out.push([Math.floor(key / 24), key % 24, how === 'mean' ? Math.round(10 * acc / cnt) / 10 : acc]);
        acc = 0; cnt = 0;
      }
      if (i === S.rows) break;
      key = k;
      acc = how === 'mean' ? acc + values[i] : values[i];
      cnt++;
    }
    return out;
  }
  const HOURS = Array.from({length: 24}, (_, h) => String(h).padStart(2, '0') + '-' + String(h + 1).padStart(2, '0'));

  // Bounds of two value axes with their zeros on one line: the same count of intervals below
  // and above zero on both, each interval a round number.
  function niceStep(x) {
    if (!(x > 0)) return 1;
    const p = Math.pow(10, Math.floor(Math.log10(x)));
    for (const m of [1, 2, 2.5, 5, 10]) if (m * p >= x - 1e-9 * p) return m * p;
    return 10 * p;
  }
  function alignedAxes(a, b) {
    const ext = (v) => { let lo = 0, hi = 0; for (const x of v) { if (x < lo) lo = x; if (x > hi) hi = x; } return [lo, hi]; };
    const ea = ext(a), eb = ext(b);
    const total = 6;  // intervals on an axis
    let best = null;
    for (let below = 0; below < total; below++) {
      const above = total - below;
      if ((ea[0] < 0 || eb[0] < 0) && below === 0) continue;
      if ((ea[1] > 0 || eb[1] > 0) && above === 0) continue;
      const ia = niceStep(Math.max(ea[1] / above, below ? -ea[0] / below : 0, 1e-9));
      const ib = niceStep(Math.max(eb[1] / above, below ? -eb[0] / below : 0, 1e-9));
      const waste = (ia * total) / Math.max(ea[1] - ea[0], 1e-9) + (ib * total) / Math.max(eb[1] - eb[0], 1e-9);
      if (!best || waste < best.waste) best = {waste, below, above, ia, ib};
    }
    return [{min: -best.below * best.ia, max: best.above * best.ia, interval: best.ia},
      {min: -best.below * best.ib, max: best.above * best.ib, interval: best.ib}];
  }

  // ---- the step charts
  let daily = [];
  if (!S) {
    for (const s of document.querySelectorAll('section.steps')) s.style.display = 'none';
  } else {
    const n = S.per_day, rows = S.rows, step = 24 / n;
    const days = Math.ceil(rows / n);
    const dayNames = Array.from({length: days}, (_, i) => String(S.first_day + i));
    const net = S.series.net_power;
    for (let d = 0; d < days; d++) {
      let e = 0;
      for (let k = d * n; k < Math.min(rows, (d + 1) * n); k++) e += net[k];
      daily.push(e * step);
    }
    // The step's own loads: without the day's stow and dry-cooling energies, which the
    // accounting charges on the day's last step (they would paint every midnight deep blue).
    const gross = S.series.gross_power, para = S.series.parasitic_power;
    const own = gross && para ? gross.map((g, i) => g - para[i]) : net;
    const charged = S.series.daily_charged_parasitic;
    const hourMap = dayHourMap(own, 'mean');
    const sorted = hourMap.map((c) => c[2]).sort((a, b) => a - b);
    const lo = sorted.length ? sorted[Math.floor(0.005 * (sorted.length - 1))] : 0;
    const hi = sorted.length ? sorted[sorted.length - 1] : 1;
    const span = Math.max(Math.abs(lo), Math.abs(hi), 1);  // the scale centred on zero
    chart('chart-heatmap', {
      tooltip: {formatter: (p) => dateOf(Number(dayNames[p.value[0]])) + ' (day ' + dayNames[p.value[0]] + '), ' + HOURS[p.value[1]] +
          ' h: ' + fmt(p.value[2], 1) + ' MW(e)'},
      grid: {left: 10, right: 20, top: 30, bottom: 70, containLabel: true},
      xAxis: {type: 'category', data: dayNames, name: 'month', nameLocation: 'middle', nameGap: 26, splitArea: {show: false},
        axisTick: {interval: (i) => monthStart(i)}, axisLabel: {interval: (i) => monthStart(i), formatter: (v) => MONTHS[monthOfDay(Number(v))]}},
      yAxis: {type: 'category', data: HOURS, name: 'hour of the day, local standard time [h]', nameTextStyle: {align: 'left'},
        axisLabel: {interval: 1}, splitArea: {show: false}},
      visualMap: {min: -span, max: span, calculable: true, orient: 'horizontal', left: 'center', bottom: 0,
        text: ['net power of the step\'s own loads [MW(e)]', ''], precision: 1,
        inRange: {color: ['#08306b', '#2171b5', '#9ecae1', '#f7f7f7', '#fdae6b', '#e6550d', '#7f2704']}},
      series: [{type: 'heatmap', name: 'net power', data: hourMap, progressive: 0, emphasis: {disabled: true}}],
    });
    if (charged) {
      let total = 0;
      for (const v of charged) total += v * step;
      document.getElementById('chart-heatmap').insertAdjacentElement('afterend', el('p', {class: 'note', id: 'heatmap-note'},
          'Gross power less the step\'s own parasitic loads. The stow and dry-cooling energies of each day (' + fmt(total, 0) +
          ' MWh(e) over the run) are charged on the day\'s last step by the plant\'s accounting and are left out here; ' +
          'the net electricity of the report includes them. White is zero.'));
    }

    // Stored energy: the daily range and mean over the year, the steps themselves on zoom.
    const stored = S.series.stored_energy;
    const t = (i) => (S.first_day - 1) + (i + 1) / n;
    const band = {min: [], range: [], mean: []};
    for (let d = 0; d < days; d++) {
      let mn = Infinity, mx = -Infinity, acc = 0, cnt = 0;
      for (let k = d * n; k < Math.min(rows, (d + 1) * n); k++) { mn = Math.min(mn, stored[k]); mx = Math.max(mx, stored[k]); acc += stored[k]; cnt++; }
      const x = S.first_day - 0.5 + d;
      band.min.push([x, mn]);
      band.range.push([x, mx - mn]);
      band.mean.push([x, acc / cnt]);
    }
    let negative = S.stored_below_zero;  // counted on the run's own values, not the page's rounded ones
    if (negative === undefined) { negative = 0; for (const v of stored) if (v < 0) negative++; }
    const ZOOM_DAYS = 20;
    const storage = chart('chart-storage', {
      tooltip: {trigger: 'axis', formatter: (ps) => {
        const x = ps[0].axisValue, d = Math.floor(x) + 1;
        const lines = ['day ' + d + ' (' + dateOf(d) + ')'];
        for (const p of ps) {
          const i = p.dataIndex;
          if (p.seriesName === 'daily range') lines.push('range: ' + fmt(band.min[i][1], 0) + ' to ' + fmt(band.min[i][1] + band.range[i][1], 0) + ' MWh(t)');
          else lines.push(p.seriesName + ': ' + fmt(p.value[1], 0) + ' MWh(t)');
        }
        return lines.join('<br>');
      }},
      legend: {top: 0, data: ['daily range', 'daily mean', 'stored energy at each step']},
      grid: {left: 10, right: 30, top: 40, bottom: 70, containLabel: true},
      xAxis: {type: 'value', name: 'day of the run', nameLocation: 'middle', nameGap: 26, min: S.first_day - 1, max: S.first_day - 1 + days},
      yAxis: {type: 'value', name: 'stored energy [MWh(t)]', nameTextStyle: {align: 'left'}},
      dataZoom: [{type: 'inside', filterMode: 'none'}, {type: 'slider', bottom: 8, filterMode: 'none'}],
      series: [
        {type: 'custom', name: 'daily range', clip: true, itemStyle: {color: '#9dbfe3'}, encode: {x: 0, y: [1, 2]},
          data: band.min.map((p, i) => [p[0], p[1], p[1] + band.range[i][1]]),
          renderItem: (params, api) => {
            const lo = api.coord([api.value(0), api.value(1)]), hi = api.coord([api.value(0), api.value(2)]);
            const w = Math.max(1, api.size([1, 0])[0]);
            return {type: 'rect', shape: {x: lo[0] - w / 2, y: hi[1], width: w, height: Math.max(1, lo[1] - hi[1])},
              style: api.style(), emphasisDisabled: true};
          }},
        {type: 'line', name: 'daily mean', symbol: 'none', lineStyle: {width: 1.5, color: '#1d3b57'}, itemStyle: {color: '#1d3b57'}, data: band.mean},
        {type: 'line', name: 'stored energy at each step', symbol: 'none', lineStyle: {width: 1, color: '#c0392b'}, itemStyle: {color: '#c0392b'}, data: []},
      ],
    });
    // zoomed in to a few weeks, the steps themselves
    function stepsOnZoom() {
      const z = storage.getOption().dataZoom[0];
      const x0 = z.startValue !== undefined ? z.startValue : S.first_day - 1;
      const x1 = z.endValue !== undefined ? z.endValue : S.first_day - 1 + days;
      let data = [];
      if (x1 - x0 <= ZOOM_DAYS) {
        const i0 = Math.max(0, Math.floor((x0 - (S.first_day - 1)) * n) - 1), i1 = Math.min(rows, Math.ceil((x1 - (S.first_day - 1)) * n) + 1);
        for (let i = i0; i < i1; i++) data.push([t(i), stored[i]]);
      }
      // the band paler under the steps
      storage.setOption({series: [{itemStyle: {color: '#9dbfe3', opacity: data.length ? 0.4 : 1}}, {}, {data}]});
    }
    storage.on('datazoom', stepsOnZoom);
    window.albedraZoomStorage = (from, to) => { storage.dispatchAction({type: 'dataZoom', startValue: from, endValue: to}); stepsOnZoom(); };
    if (negative > 0) {
      document.getElementById('chart-storage').insertAdjacentElement('afterend', el('p', {class: 'note', id: 'storage-note'},
          'Below zero in ' + negative + ' of ' + rows + ' steps: the tanks\' heat losses and the extraction train\'s warm-up are taken ' +
          'from the stored energy with no lower limit, and the plant\'s accounting keeps the deficit as an energy debt that the next ' +
          'charging pays back first. The band is each day\'s range, the line its mean; zoom in (wheel or slider) for the steps.'));
    }

    // one day's dispatch, with a choice of the day
    let best = 0, worst = 0;
    for (let d = 1; d < days; d++) { if (daily[d] > daily[best]) best = d; if (daily[d] < daily[worst]) worst = d; }
    const dayChart = chart('chart-day', {});
    const input = document.getElementById('day-input');
    input.min = S.first_day;
    input.max = S.first_day + days - 1;
    document.getElementById('day-best').textContent = 'best day (' + (S.first_day + best) + ')';
    document.getElementById('day-worst').textContent = 'worst day (' + (S.first_day + worst) + ')';
    function showDay(d) {
      d = Math.max(0, Math.min(days - 1, d));
      input.value = S.first_day + d;
      const a = d * n, b = Math.min(rows, a + n);
      const series = (key) => (S.series[key] || []).slice(a, b);
      const pts = (vals) => vals.map((v, k) => [(k + 1) * step, v]);
      const line = (name, key, axis, style) => Object.assign({type: 'line', name, yAxisIndex: axis, showSymbol: false, step: 'end',
        data: pts(series(key))}, style || {});
      const paraDay = series('parasitic_power');
      const ownNet = S.series.gross_power && S.series.parasitic_power ? series('gross_power').map((g, k) => g - paraDay[k]) : series('net_power');
      // Both axes with their zeros on one line: the same number of intervals below and above zero.
      const left = [].concat(series('power_to_fluid'), series('power_to_storage'), series('power_from_storage'), series('power_to_turbine'), ownNet);
      const right = series('stored_energy');
      const ax = alignedAxes(left, right);
      // Widest first, so that a series lying on another still shows: receiver to fluid as a
      // filled band, to storage a dashed line over it; turbine input a broad pale line, from
      // storage a dotted line over it.
      dayChart.setOption({
        tooltip: {trigger: 'axis', valueFormatter: (v) => fmt(v, 1)},
        legend: {top: 0},
        grid: {left: 10, right: 10, top: 50, bottom: 30, containLabel: true},
        xAxis: {type: 'value', min: 0, max: 24, interval: 2, name: 'hour [h]', nameLocation: 'middle', nameGap: 26},
        yAxis: [{type: 'value', name: 'power [MW(t), MW(e)]', nameTextStyle: {align: 'left'}, min: ax[0].min, max: ax[0].max, interval: ax[0].interval},
          {type: 'value', name: 'stored energy [MWh(t)]', nameTextStyle: {align: 'right'}, splitLine: {show: false},
            min: ax[1].min, max: ax[1].max, interval: ax[1].interval}],
        series: [
          Object.assign(line('stored energy', 'stored_energy', 1), {z: 1, areaStyle: {opacity: 0.12}, lineStyle: {type: 'dashed', width: 1}, itemStyle: {color: '#7f8c8d'}}),
          line('receiver to fluid', 'power_to_fluid', 0, {z: 2, lineStyle: {width: 1, color: '#e6a23c'}, itemStyle: {color: '#e6a23c'}, areaStyle: {color: '#f5c26b', opacity: 0.35}}),
          line('to storage', 'power_to_storage', 0, {z: 3, lineStyle: {width: 2, type: [6, 4], color: '#b9770e'}, itemStyle: {color: '#b9770e'}}),
          line('turbine input', 'power_to_turbine', 0, {z: 4, lineStyle: {width: 6, opacity: 0.35, color: '#2f6fa3'}, itemStyle: {color: '#2f6fa3'}}),
          line('from storage', 'power_from_storage', 0, {z: 5, lineStyle: {width: 2, type: 'dotted', color: '#16365c'}, itemStyle: {color: '#16365c'}}),
          {type: 'line', name: 'net electric power (own loads)', yAxisIndex: 0, showSymbol: false, step: 'end', z: 6, data: pts(ownNet),
            lineStyle: {width: 1.5, color: '#27ae60'}, itemStyle: {color: '#27ae60'}},
        ],
      }, {notMerge: true});
      let info = 'net electricity of day ' + (S.first_day + d) + ': ' + fmt(daily[d], 1) + ' MWh(e)';
      const ch = S.series.daily_charged_parasitic;
      if (ch) {
        let e = 0;
        for (let k = a; k < b; k++) e += ch[k] * step;
        if (e > 0) info += ', of which ' + fmt(e, 1) + ' MWh(e) of stow and dry cooling charged at the day\'s end';
      }
      document.getElementById('day-info').textContent = info;
    }
    input.addEventListener('change', () => showDay(Number(input.value) - S.first_day));
    document.getElementById('day-prev').addEventListener('click', () => showDay(Number(input.value) - S.first_day - 1));
    document.getElementById('day-next').addEventListener('click', () => showDay(Number(input.value) - S.first_day + 1));
    document.getElementById('day-best').addEventListener('click', () => showDay(best));
    document.getElementById('day-worst').addEventListener('click', () => showDay(worst));
    showDay(best);
    window.albedraShowDay = (day) => showDay(day - S.first_day);
  }

  // ---- tariff periods (value-maximizing dispatch)
  (function () {
    const on = sum(monthly('net_on_peak')), mid = sum(monthly('net_mid_peak')), off = sum(monthly('net_off_peak'));
    const tp = S && S.series.tariff_period;
    if (!tp && on === 0 && mid === 0 && off === 0) {
      document.getElementById('tariff').style.display = 'none';
      return;
    }
    const PERIOD = {1: 'on-peak', 2: 'mid-peak', 3: 'off-peak'};
    const PCOLOR = {1: '#c0392b', 2: '#e6a23c', 3: '#4a90c2'};
    if (tp) {
      const days = Math.ceil(S.rows / S.per_day);
      const data = dayHourMap(tp, 'last');
      chart('chart-tariff-map', {
        title: {text: 'tariff period by day and hour', left: 'center', textStyle: {fontSize: 13}},
        tooltip: {formatter: (p) => dateOf(S.first_day + p.value[0]) + ' (day ' + (S.first_day + p.value[0]) + '), ' + HOURS[p.value[1]] + ' h: ' + (PERIOD[p.value[2]] || 'none')},
        grid: {left: 10, right: 20, top: 40, bottom: 60, containLabel: true},
        xAxis: {type: 'category', data: Array.from({length: days}, (_, i) => String(S.first_day + i)), name: 'month', nameLocation: 'middle', nameGap: 26,
          axisTick: {interval: (i) => monthStart(i)}, axisLabel: {interval: (i) => monthStart(i), formatter: (v) => MONTHS[monthOfDay(Number(v))]}},
        yAxis: {type: 'category', data: HOURS, name: 'hour of the day [h]', nameTextStyle: {align: 'left'}, axisLabel: {interval: 1}},
        visualMap: {type: 'piecewise', orient: 'horizontal', left: 'center', bottom: 0,
          pieces: [{value: 1, label: 'on-peak', color: PCOLOR[1]}, {value: 2, label: 'mid-peak', color: PCOLOR[2]},
            {value: 3, label: 'off-peak', color: PCOLOR[3]}, {value: 0, label: 'none', color: '#dddddd'}]},
        series: [{type: 'heatmap', data, progressive: 0, emphasis: {disabled: true}}],
      });
    } else {
      document.getElementById('chart-tariff-map').style.display = 'none';
    }
    const total = on + mid + off;
    // the share of each period and, where the run has prices, its value
    const value = D.tariff_value || null;  // {"on-peak": $, ...} with prices
    const t = el('table', {id: 'tariff-table'});
    const h = el('tr');
    for (const x of ['tariff period', 'net electricity [MWh(e)]', 'share'].concat(value ? ['value [$]', 'share of the value'] : [])) h.appendChild(el('th', {}, x));
    t.appendChild(h);
    const vtotal = value ? (value['on-peak'] || 0) + (value['mid-peak'] || 0) + (value['off-peak'] || 0) : 0;
    for (const [name, e] of [['on-peak', on], ['mid-peak', mid], ['off-peak', off], ['all', total]]) {
      const r = el('tr', name === 'all' ? {class: 'year'} : {});
      r.appendChild(el('td', {style: 'text-align:left'}, name));
      r.appendChild(el('td', {}, fmt(e, 1)));
      r.appendChild(el('td', {}, total ? (100 * e / total).toFixed(1) + '%' : 'n/a'));
      if (value) {
        const v = name === 'all' ? vtotal : value[name];
        r.appendChild(el('td', {}, fmt(v, 0)));
        r.appendChild(el('td', {}, vtotal ? (100 * v / vtotal).toFixed(1) + '%' : 'n/a'));
      }
      t.appendChild(r);
    }
    document.getElementById('tariff').appendChild(t);
    if (!value) document.getElementById('tariff').appendChild(el('p', {class: 'note'}, 'No prices were given for this run: the value of each period needs them.'));
    chart('chart-tariff-share', {
      title: {text: 'net electricity by tariff period [MWh(e)]', left: 'center', textStyle: {fontSize: 13}},
      tooltip: {formatter: (p) => p.name + ': ' + fmt(p.value, 1) + ' MWh(e) (' + p.percent + '%)'},
      series: [{type: 'pie', radius: ['30%', '55%'], center: ['50%', '55%'],
        label: {formatter: (p) => p.name + ': ' + fmt(p.value, 0) + ' MWh(e) (' + (total ? (100 * p.value / total).toFixed(1) : '0') + '%)'},
        data: [{name: 'on-peak', value: on, itemStyle: {color: PCOLOR[1]}}, {name: 'mid-peak', value: mid, itemStyle: {color: PCOLOR[2]}},
          {name: 'off-peak', value: off, itemStyle: {color: PCOLOR[3]}}]}],
    });
  })();

  // ---- design quantities, the installed cost by category and the cost of energy
  (function () {
    const G = D.design || {}, X = D.economics;
    const cards = [
      ['design.turbine_mwe', 'net power at design', G.turbine_mwe, 'MW(e)', 1],
      ['design.solar_multiple', 'solar multiple', G.solar_multiple, '', 2],
      ['design.delivered_solar_multiple', 'delivered solar multiple', G.delivered_solar_multiple, '', 2],
      ['design.storage_hours', 'storage hours', G.storage_hours, 'h', 2],
      ['design.mirror_area', 'mirror area', G.mirror_area, 'm2', 0],
      ['design.specific_yield', 'specific yield', G.specific_yield, 'kWh(e)/m2', 1],
    ];
    if (X) {
      cards.push(['economics.capex', 'installed cost', X.capex / 1e6, 'M$', 1]);
      cards.push(['economics.lcoe', 'LCOE', X.lcoe, '$/MWh', 1]);
      if (X.revenue !== null) cards.push(['economics.revenue', 'revenue', X.revenue / 1e6, 'M$/yr', 2]);
      if (X.net_value !== null) cards.push(['economics.net_value', 'net value', X.net_value / 1e6, 'M$/yr', 2]);
    }
    addCards(document.getElementById('design-cards'), cards);
    const note = document.getElementById('economics-note');
    if (!X) {
      document.getElementById('chart-capex').style.display = 'none';
      note.textContent = 'No economics: the run did not complete.';
      return;
    }
    note.textContent = 'LCOE = (FCR x CAPEX + fixed O&M) / AEP + variable O&M = (' + fmt(X.fcr, 4) + ' x ' +
        fmt(X.capex, 0) + ' $ + ' + fmt(X.fixed_om, 0) + ' $/yr) / ' + fmt(X.aep, 1) + ' MWh + ' +
        fmt(X.variable_om, 2) + ' $/MWh = ' + fmt(X.lcoe, 2) + ' $/MWh (2022 dollars' +
        (X.price_basis ? '; revenue from ' + X.price_basis : '') + ').';
    const cats = X.capex_by_category.slice().reverse();
    chart('chart-capex', {
      tooltip: {trigger: 'axis', axisPointer: {type: 'shadow'}, valueFormatter: (v) => fmt(v, 2) + ' M$'},
      grid: {left: 130, right: 40, top: 10, bottom: 30},
      xAxis: {type: 'value', name: 'M$'},
      yAxis: {type: 'category', data: cats.map((c) => c.name.replace(/_/g, ' '))},
      series: [{type: 'bar', data: cats.map((c) => c.cost / 1e6), itemStyle: {color: COLORS.stage}}],
    });
  })();

  // ---- the monthly table: the net electricity next to the month, and a year row
  (function () {
    const table = document.getElementById('monthly-table');
    const cols = D.monthly.slice();
    const at = cols.findIndex((c) => c.name === 'net_electricity');
    if (at > 1) cols.splice(1, 0, cols.splice(at, 1)[0]);
    const tr = el('tr');
    for (const c of cols) tr.appendChild(el('th', {}, c.name + (c.unit ? ' [' + c.unit + ']' : '')));
    table.appendChild(tr);
    const nrow = cols.length ? cols[0].values.length : 0;
    const days = monthly('days');
    const places = (name) => name === 'month' || name === 'days' || /starts$/.test(name) ? 0 : (/^hours/.test(name) ? 2 : 1);
    for (let r = 0; r < nrow; r++) {
      const row = el('tr');
      for (const c of cols) {
        const v = c.values[r];
        row.appendChild(el('td', {}, c.name === 'month' ? MONTHS[v - 1] || String(v) : fmt(v, places(c.name))));
      }
      table.appendChild(row);
    }
    // the year: sums of the months, the stored energy at the end of the last month run
    let last = -1;
    for (let r = 0; r < nrow; r++) if ((days[r] || 0) > 0) last = r;
    const year = el('tr', {class: 'year', id: 'monthly-year'});
    for (const c of cols) {
      let text;
      if (c.name === 'month') text = 'year';
      else if (c.name === 'stored_energy_end') text = last >= 0 ? fmt(c.values[last], 1) : 'n/a';
      else text = fmt(sum(c.values), places(c.name));
      year.appendChild(el('td', {}, text));
    }
    table.appendChild(year);
  })();

  document.getElementById('foot').textContent = 'Written by ' + D.program + '. Charts: Apache ECharts ' + echarts.version + '.';
  window.addEventListener('resize', () => { for (const k in charts) charts[k].resize(); });
  window.albedraReport = {ready: true, renderMs: performance.now(), charts: Object.keys(charts)};
})();
