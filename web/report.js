// The page of one run: reads the data embedded beside it and draws the charts with ECharts.
(function () {
  'use strict';
  const D = JSON.parse(document.getElementById('albedra-data').textContent);
  const S = D.steps;  // null when the run kept no steps
  const charts = {};
  window.albedraCharts = charts;
  const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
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
  for (const m of D.warnings || []) status.appendChild(el('div', {class: 'warn'}, 'Warning: ' + m));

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
  const headline = document.getElementById('headline');
  for (const [key, label, value, unit, d] of cards) {
    const card = el('div', {class: 'card'});
    card.appendChild(el('div', {class: 'label'}, label));
    const v = el('div', {class: 'value'});
    v.appendChild(el('span', {class: 'number', 'data-key': key, 'data-value': String(value)}, fmt(value, d)));
    if (unit) v.appendChild(el('span', {class: 'unit'}, unit));
    card.appendChild(v);
    headline.appendChild(card);
  }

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
    const hourMap = dayHourMap(net, 'mean');
    const sorted = hourMap.map((c) => c[2]).sort((a, b) => a - b);
    const lo = sorted.length ? sorted[Math.floor(0.005 * (sorted.length - 1))] : 0;
    const hi = sorted.length ? sorted[sorted.length - 1] : 1;
    chart('chart-heatmap', {
      tooltip: {formatter: (p) => 'day ' + dayNames[p.value[0]] + ', ' + HOURS[p.value[1]] + ' h: ' + fmt(p.value[2], 1) + ' MW(e)'},
      grid: {left: 10, right: 20, top: 30, bottom: 70, containLabel: true},
      xAxis: {type: 'category', data: dayNames, name: 'day of the run', nameLocation: 'middle', nameGap: 26, splitArea: {show: false}},
      yAxis: {type: 'category', data: HOURS, name: 'hour of the day, local standard time [h]', nameTextStyle: {align: 'left'},
        axisLabel: {interval: 1}, splitArea: {show: false}},
      visualMap: {min: Math.min(lo, 0), max: Math.max(hi, 1), calculable: true, orient: 'horizontal', left: 'center', bottom: 0,
        text: ['net power [MW(e)]', ''], inRange: {color: ['#313695', '#4575b4', '#abd9e9', '#fee090', '#f46d43', '#a50026']}},
      series: [{type: 'heatmap', name: 'net power', data: hourMap, progressive: 0, emphasis: {disabled: true}}],
    });

    const stored = S.series.stored_energy;
    const t = (i) => (S.first_day - 1) + (i + 1) / n;
    chart('chart-storage', {
      tooltip: {trigger: 'axis', valueFormatter: (v) => fmt(v, 0) + ' MWh(t)'},
      grid: {left: 10, right: 30, top: 40, bottom: 70, containLabel: true},
      xAxis: {type: 'value', name: 'day of the run', nameLocation: 'middle', nameGap: 26, min: S.first_day - 1, max: S.first_day - 1 + days},
      yAxis: {type: 'value', name: 'stored energy [MWh(t)]', nameTextStyle: {align: 'left'}},
      dataZoom: [{type: 'inside'}, {type: 'slider', bottom: 8}],
      series: [{type: 'line', name: 'stored energy', showSymbol: false, sampling: 'lttb', lineStyle: {width: 1},
        areaStyle: {opacity: 0.25}, data: stored.map((v, i) => [t(i), v])}],
    });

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
      const line = (name, key, axis) => ({type: 'line', name, yAxisIndex: axis, showSymbol: false, step: 'end',
        data: S.series[key].slice(a, b).map((v, k) => [(k + 1) * step, v])});
      dayChart.setOption({
        tooltip: {trigger: 'axis'},
        legend: {top: 0},
        grid: {left: 10, right: 10, top: 50, bottom: 30, containLabel: true},
        xAxis: {type: 'value', min: 0, max: 24, interval: 2, name: 'hour [h]', nameLocation: 'middle', nameGap: 26},
        yAxis: [{type: 'value', name: 'thermal power [MW(t)]', nameTextStyle: {align: 'left'}},
          {type: 'value', name: 'stored energy [MWh(t)]', nameTextStyle: {align: 'right'}, splitLine: {show: false}}],
        series: [line('receiver to fluid', 'power_to_fluid', 0), line('to storage', 'power_to_storage', 0),
          line('from storage', 'power_from_storage', 0), line('turbine input', 'power_to_turbine', 0),
          Object.assign(line('stored energy', 'stored_energy', 1), {areaStyle: {opacity: 0.15}, lineStyle: {type: 'dashed'}})],
      }, {notMerge: true});
      document.getElementById('day-info').textContent = 'net electricity of day ' + (S.first_day + d) + ': ' + fmt(daily[d], 1) + ' MWh(e)';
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
        tooltip: {formatter: (p) => 'day ' + (S.first_day + p.value[0]) + ', ' + HOURS[p.value[1]] + ' h: ' + (PERIOD[p.value[2]] || 'none')},
        grid: {left: 10, right: 20, top: 40, bottom: 60, containLabel: true},
        xAxis: {type: 'category', data: Array.from({length: days}, (_, i) => String(S.first_day + i)), name: 'day of the run', nameLocation: 'middle', nameGap: 26},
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
    const box = document.getElementById('design-cards');
    for (const [key, label, value, unit, d] of cards) {
      const card = el('div', {class: 'card'});
      card.appendChild(el('div', {class: 'label'}, label));
      const v = el('div', {class: 'value'});
      v.appendChild(el('span', {class: 'number', 'data-key': key, 'data-value': String(value)}, fmt(value, d)));
      if (unit) v.appendChild(el('span', {class: 'unit'}, unit));
      card.appendChild(v);
      box.appendChild(card);
    }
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

  // ---- the monthly table
  (function () {
    const table = document.getElementById('monthly-table');
    const tr = el('tr');
    for (const c of D.monthly) tr.appendChild(el('th', {}, c.name + (c.unit ? ' [' + c.unit + ']' : '')));
    table.appendChild(tr);
    const nrow = D.monthly.length ? D.monthly[0].values.length : 0;
    for (let r = 0; r < nrow; r++) {
      const row = el('tr');
      for (const c of D.monthly) {
        const v = c.values[r];
        const d = c.name === 'month' || c.name === 'days' || /starts$/.test(c.name) ? 0 : (/^hours/.test(c.name) ? 2 : 1);
        row.appendChild(el('td', {}, c.name === 'month' ? MONTHS[v - 1] || String(v) : fmt(v, d)));
      }
      table.appendChild(row);
    }
  })();

  document.getElementById('foot').textContent = 'Written by ' + D.program + '. Charts: Apache ECharts ' + echarts.version + '.';
  window.addEventListener('resize', () => { for (const k in charts) charts[k].resize(); });
  window.albedraReport = {ready: true, renderMs: performance.now(), charts: Object.keys(charts)};
})();
