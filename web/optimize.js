// optimize.html: the landscape of the objective, the path of the search, the optimum.
(function () {
  'use strict';
  const D = JSON.parse(document.getElementById('albedra-data').textContent);
  const obj = D.objective;
  const fmt = (v, d) => (v === null || v === undefined || !isFinite(v)) ? '-' :
      Number(v).toLocaleString('en-US', {maximumFractionDigits: d === undefined ? 4 : d});
  const el = (tag, text, cls) => { const e = document.createElement(tag); if (text !== undefined) e.textContent = text; if (cls) e.className = cls; return e; };
  const charts = [];
  const chart = (id) => { const c = echarts.init(document.getElementById(id), null, {renderer: 'canvas'}); charts.push(c); return c; };
  window.addEventListener('resize', () => charts.forEach((c) => c.resize()));

  // Header
  const head = document.getElementById('head');
  head.appendChild(el('h1', 'Optimization: ' + (D.title || 'ALBEDRA plant')));
  head.appendChild(el('p', (obj.maximize ? 'maximize ' : 'minimize ') + obj.name + ' [' + obj.unit + '] over ' +
      D.axes.map((a) => a.name + ' ' + fmt(a.from) + '..' + fmt(a.to) + (a.step > 0 ? ' step ' + fmt(a.step) : '')).join(', ')));
  head.appendChild(el('p', 'weather: ' + D.weather + ' | global pass: ' + D.global + ', local refinement: ' + D.local));
  if (D.stopped) {
    const s = el('div', undefined, 'warn');
    s.textContent = 'The search was interrupted: the best design so far is shown.';
    document.getElementById('status').appendChild(s);
  }
  const best = D.best === null ? null : D.trace[D.best];
  if (best === null) {
    const s = el('div', undefined, 'error');
    s.appendChild(el('h2', 'No evaluation completed'));
    document.getElementById('status').appendChild(s);
  }

  // Headline cards
  const cards = document.getElementById('headline');
  const card = (label, value, unit, key, raw) => {
    const c = el('div', undefined, 'card');
    if (key) { c.dataset.key = key; c.dataset.value = String(raw); }
    c.appendChild(el('div', label, 'label'));
    const v = el('div', value, 'value');
    if (unit) v.appendChild(el('span', unit, 'unit'));
    c.appendChild(v);
    cards.appendChild(c);
  };
  if (best !== null) {
    card(obj.name, fmt(best.v), obj.unit, 'value', best.v);
    D.axes.forEach((a, i) => card(a.name, fmt(best.x[i], 6), '', 'axis' + i, best.x[i]));
  }
  card('evaluations', fmt(D.trace.length, 0));
  card('completed', fmt(D.completed, 0));
  card('wall time', fmt(D.seconds, 2), 's');

  // Landscape
  const phases = ['grid', 'direct', 'local', 'polish', 'landscape'];
  const colors = {grid: '#7f8c8d', direct: '#8e44ad', local: '#e67e22', polish: '#16a085', landscape: '#95a5a6'};
  const L = D.landscape;
  const lc = chart('chart-landscape');
  const done = D.trace.filter((e) => e.status === 'completed' && e.v !== null);
  if (D.axes.length >= 2 && L.xs.length > 0 && L.ys.length > 0) {
    // The colour scale spans the good side of the landscape and its poor side only as far as
    // 1.5 times the spread of the best three quarters (a plant that cannot work would wash out
    // the rest); cells beyond take the scale's end colour.
    const finite = L.values.filter((v) => v !== null && isFinite(v)).sort((a, b) => a - b);
    let lo = 0, hi = 1;
    if (finite.length) {
      lo = finite[0];
      hi = finite[finite.length - 1];
      if (obj.maximize) {
        const q = finite[Math.floor(finite.length * 0.25)];
        lo = Math.max(lo, q - 1.5 * (hi - q));
      } else {
        const q = finite[Math.floor(finite.length * 0.75)];
        hi = Math.min(hi, q + 1.5 * (q - lo));
      }
      if (!(hi > lo)) hi = lo + 1;
    }
    const cells = [];
    L.xs.forEach((x, i) => L.ys.forEach((y, j) => {
      const v = L.values[i * L.ys.length + j];
      const f = v !== null && isFinite(v);
      cells.push([x, y, f ? Math.min(Math.max(v, lo), hi) : NaN, i, j, f ? v : NaN]);
    }));
    const edges = (vals) => {
      const e = [];
      for (let k = 0; k < vals.length; ++k) {
        const left = k > 0 ? (vals[k] + vals[k - 1]) / 2 : vals[k] - (vals.length > 1 ? (vals[1] - vals[0]) / 2 : 0.5);
        const right = k + 1 < vals.length ? (vals[k] + vals[k + 1]) / 2 : vals[k] + (vals.length > 1 ? (vals[k] - vals[k - 1]) / 2 : 0.5);
        e.push([left, right]);
      }
      return e;
    };
    const ex = edges(L.xs), ey = edges(L.ys);
    const series = [{
      name: 'landscape', type: 'custom', data: cells, encode: {x: 0, y: 1}, z: 1,
      renderItem: (params, api) => {
        const i = api.value(3), j = api.value(4);
        const p0 = api.coord([ex[i][0], ey[j][1]]), p1 = api.coord([ex[i][1], ey[j][0]]);
        const v = api.value(2);
        return {type: 'rect', shape: {x: p0[0], y: p0[1], width: p1[0] - p0[0], height: p1[1] - p0[1]},
                style: {fill: isFinite(v) ? api.visual('color') : '#dddddd'}};
      },
    }];
    const others = D.axes.length > 2 ? ' (' + D.axes.slice(2).map((a, k) => a.name + ' = ' + fmt(best.x[k + 2], 6)).join(', ') + ')' : '';
    document.getElementById('landscape-note').textContent =
        'Colour: ' + obj.name + ' [' + obj.unit + '] on a coarse grid of ' + D.axes[0].name + ' and ' + D.axes[1].name + others +
        '. Points: every evaluation, by phase; lines: the path of each local refinement; star: the optimum.';
    phases.filter((p) => p !== 'landscape').forEach((p) => {
      const pts = done.filter((e) => e.phase === p).map((e) => [e.x[0], e.x[1], e.v, e.i]);
      if (pts.length) series.push({name: p, type: 'scatter', data: pts, symbolSize: p === 'grid' ? 5 : 7, z: 3,
                                   itemStyle: {color: colors[p], borderColor: '#fff', borderWidth: 0.5}});
    });
    const starts = [...new Set(D.trace.filter((e) => e.start >= 0).map((e) => e.start))];
    starts.forEach((s) => {
      const path = done.filter((e) => e.start === s);
      let bestv = null;
      const steps = [];
      path.forEach((e) => {
        const better = bestv === null || (obj.maximize ? e.v > bestv : e.v < bestv);
        if (better) { bestv = e.v; steps.push([e.x[0], e.x[1]]); }
      });
      series.push({name: 'refinement ' + s, type: 'line', data: steps, z: 4, symbol: 'circle', symbolSize: 4,
                   lineStyle: {color: '#2c3e50', width: 1.5}, itemStyle: {color: '#2c3e50'}, showInLegend: false});
    });
    if (best !== null) {
      series.push({name: 'optimum', type: 'scatter', data: [[best.x[0], best.x[1], best.v, best.i]], symbol: 'path://M50,0 L61,35 L98,35 L68,57 L79,91 L50,70 L21,91 L32,57 L2,35 L39,35 Z',
                   symbolSize: 22, z: 5, itemStyle: {color: '#e74c3c', borderColor: '#fff', borderWidth: 1}});
    }
    lc.setOption({
      animation: false,
      tooltip: {trigger: 'item', formatter: (p) => {
        const v = p.value;
        if (!Array.isArray(v)) return '';
        const value = p.seriesName === 'landscape' ? v[5] : v[2];
        return p.seriesName + '<br>' + D.axes[0].name + ' = ' + fmt(v[0], 6) + '<br>' + D.axes[1].name + ' = ' + fmt(v[1], 6) +
               (v.length > 2 ? '<br>' + obj.name + ' = ' + fmt(value) + ' ' + obj.unit : '');
      }},
      legend: {top: 0, data: phases.filter((p) => done.some((e) => e.phase === p) && p !== 'landscape').concat(best ? ['optimum'] : [])},
      grid: {left: 80, right: 120, top: 40, bottom: 60},
      xAxis: {type: 'value', name: D.axes[0].name, nameLocation: 'middle', nameGap: 30, min: ex[0][0], max: ex[ex.length - 1][1], scale: true},
      yAxis: {type: 'value', name: D.axes[1].name, nameLocation: 'middle', nameGap: 55, min: ey[0][0], max: ey[ey.length - 1][1], scale: true},
      visualMap: {seriesIndex: 0, dimension: 2, min: isFinite(lo) ? lo : 0, max: isFinite(hi) ? hi : 1, calculable: true,
                  right: 10, top: 'middle', text: [obj.name, ''],
                  inRange: {color: obj.maximize ? ['#313695', '#4575b4', '#74add1', '#abd9e9', '#fee090', '#fdae61', '#f46d43', '#d73027']
                                                : ['#d73027', '#f46d43', '#fdae61', '#fee090', '#abd9e9', '#74add1', '#4575b4', '#313695']}},
      dataZoom: [{type: 'inside', xAxisIndex: 0, filterMode: 'none'}, {type: 'inside', yAxisIndex: 0, filterMode: 'none'}],
      series: series,
    });
  } else {
    document.getElementById('landscape-title').textContent = 'The objective along ' + D.axes[0].name + ' and the evaluations';
    const line = L.xs.map((x, i) => [x, L.values[i]]);
    const series = [{name: 'landscape', type: 'line', data: line, showSymbol: false, lineStyle: {color: '#95a5a6'}}];
    phases.forEach((p) => {
      const pts = done.filter((e) => e.phase === p).map((e) => [e.x[0], e.v]);
      if (pts.length && p !== 'landscape') series.push({name: p, type: 'scatter', data: pts, itemStyle: {color: colors[p]}});
    });
    if (best !== null) series.push({name: 'optimum', type: 'scatter', symbol: 'diamond', symbolSize: 16, data: [[best.x[0], best.v]], itemStyle: {color: '#e74c3c'}});
    lc.setOption({animation: false, tooltip: {trigger: 'item'}, legend: {top: 0},
                  xAxis: {type: 'value', name: D.axes[0].name, nameLocation: 'middle', nameGap: 30, scale: true},
                  yAxis: {type: 'value', name: obj.name + ' [' + obj.unit + ']', scale: true}, series: series});
  }

  // Objective by evaluation, and the best so far
  const pc = chart('chart-progress');
  let run = null;
  const bestSoFar = [];
  D.trace.forEach((e) => {
    if (e.status === 'completed' && e.v !== null && (run === null || (obj.maximize ? e.v > run : e.v < run))) run = e.v;
    bestSoFar.push([e.i, run]);
  });
  const pseries = phases.map((p) => ({name: p, type: 'scatter', symbolSize: 5, itemStyle: {color: colors[p]},
                                      data: done.filter((e) => e.phase === p).map((e) => [e.i, e.v])}))
                        .filter((s) => s.data.length);
  pseries.push({name: 'best so far', type: 'line', step: 'end', showSymbol: false, data: bestSoFar, lineStyle: {color: '#e74c3c', width: 2}});
  pc.setOption({animation: false, tooltip: {trigger: 'axis'}, legend: {top: 0}, grid: {left: 90, right: 30, top: 40, bottom: 50},
                xAxis: {type: 'value', name: 'evaluation', nameLocation: 'middle', nameGap: 28},
                yAxis: {type: 'value', name: obj.name + ' [' + obj.unit + ']', scale: true},
                dataZoom: [{type: 'inside', yAxisIndex: 0, filterMode: 'none'}], series: pseries});

  // The best evaluations
  const table = document.getElementById('best-table');
  const hr = el('tr');
  ['evaluation', 'phase'].concat(D.axes.map((a) => a.name)).concat([obj.name + ' [' + obj.unit + ']']).forEach((h) => hr.appendChild(el('th', h)));
  table.appendChild(hr);
  const ranked = done.slice().sort((a, b) => obj.maximize ? b.v - a.v : a.v - b.v).slice(0, 12);
  ranked.forEach((e) => {
    const tr = el('tr');
    [String(e.i), e.phase].concat(e.x.map((x) => fmt(x, 6))).concat([fmt(e.v)]).forEach((c) => tr.appendChild(el('td', c)));
    table.appendChild(tr);
  });
  document.getElementById('foot').textContent = 'ALBEDRA ' + D.version + ': ' + D.trace.length + ' evaluations in ' + fmt(D.seconds, 2) + ' s.';
  window.albedraCharts = {landscape: lc, progress: pc};
  window.albedraReady = true;
})();
