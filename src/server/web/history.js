// "History": the picked channels over a span, one strip per channel on a shared time axis.
// The server thins each series to the strip's pixel width (min and max per column), so
// the page never holds more than a few thousand points however long the span is.
import uPlot from './uPlot.esm.js';
import { isThinned, numberData, textData, tickTexts } from './plotdata.js';
import { el, getJson, isoTime, parseTime, spanQuery, timeElement, utcText, withQuery } from './api.js';

const DAY = 86400 * 1000;
const PRESETS = { '24h': DAY, '7d': 7 * DAY, '30d': 30 * DAY };
const STRIP_HEIGHT = 140;
const TEXT_HEIGHT = 70;
const COLOURS = ['#1f5fa8', '#a4461b', '#2b7a3d', '#7a3590', '#6b5d00', '#b3124a'];

export class HistoryView {
  constructor(root, { onSpan }) {
    this.root = root;
    this.onSpan = onSpan;
    this.strips = root.querySelector('#strips');
    this.spanText = root.querySelector('#span-text');
    this.pickedList = root.querySelector('#picked');
    this.search = root.querySelector('#channel-search');
    this.matches = root.querySelector('#channel-matches');
    this.csv = root.querySelector('#download-csv');
    this.kss = root.querySelector('#download-kss');
    this.catalogue = new Map();
    this.picked = [];
    this.preset = 'pass';
    this.span = { from: null, to: null };
    this.newest = null;
    this.lastPass = null;
    this.plots = [];
    this.request = 0;
    this.active = -1;

    for (const b of root.querySelectorAll('[data-preset]')) {
      b.addEventListener('click', () => this.choosePreset(b.dataset.preset));
    }
    this.search.addEventListener('input', () => this.showMatches());
    this.search.addEventListener('keydown', (e) => this.searchKey(e));
    this.search.addEventListener('blur', () => setTimeout(() => this.closeMatches(), 150));
    let resize = null;
    window.addEventListener('resize', () => {
      clearTimeout(resize);
      resize = setTimeout(() => this.resize(), 150);
    });
  }

  setCatalogue(channels) {
    this.catalogue = new Map(channels.map((c) => [c.channel, c]));
    this.picked = this.picked.filter((n) => this.catalogue.has(n));
  }

  // Where the archive ends and its last pass: the presets count back from the newest frame,
  // not from the clock, so that an archive of an old mission still shows its last days.
  setArchive(newest, lastPass) {
    this.newest = newest;
    this.lastPass = lastPass;
  }

  // The state lives in the address (#channels=888,962&span=7d), so a view can be shared.
  readAddress() {
    const q = new URLSearchParams(location.hash.slice(1));
    const list = (q.get('channels') || '').split(',').map(Number).filter((n) => this.catalogue.has(n));
    this.picked = list.length ? [...new Set(list)] : this.catalogue.has(888) ? [888] : [];
    const from = q.get('from'), to = q.get('to');
    if (from || to) {
      this.preset = null;
      this.span = { from: from ? parseTime(from) : null, to: to ? parseTime(to) : null };
    } else {
      this.preset = q.get('span') in PRESETS || ['pass', 'all'].includes(q.get('span')) ? q.get('span') : 'pass';
    }
  }

  writeAddress() {
    const q = new URLSearchParams();
    q.set('channels', this.picked.join(','));
    if (this.preset) {
      q.set('span', this.preset);
    } else {
      if (this.span.from != null) q.set('from', isoTime(this.span.from));
      if (this.span.to != null) q.set('to', isoTime(this.span.to));
    }
    history.replaceState(null, '', `#${q.toString().replaceAll('%2C', ',')}`);
  }

  presetSpan(preset) {
    if (preset === 'all' || this.newest == null) return { from: null, to: null };
    if (preset === 'pass') return { from: this.lastPass ? this.lastPass.start : this.newest, to: null };
    return { from: this.newest - PRESETS[preset], to: null };
  }

  choosePreset(preset) {
    this.preset = preset;
    this.load();
  }

  // New frames: a preset span follows the archive's end; a dragged span stays where it is.
  follow(newest, lastPass) {
    this.setArchive(newest, lastPass);
    if (this.preset) this.load();
  }

  load() {
    if (this.preset) this.span = this.presetSpan(this.preset);
    for (const b of this.root.querySelectorAll('[data-preset]')) {
      b.setAttribute('aria-pressed', String(b.dataset.preset === this.preset));
    }
    this.writeAddress();
    this.showPicked();
    this.showSpan();
    // The plot first: a year's passes take the server longer than a plot, and the table of
    // them is further down the page.
    const span = this.span;
    return this.plot().finally(() => this.onSpan(span));
  }

  showSpan() {
    const q = spanQuery(this.span);
    const channels = this.picked.join(',');
    const series = new URLSearchParams(q);
    if (channels) series.set('channels', channels);
    this.csv.href = withQuery('api/series', series);
    this.kss.href = withQuery('api/frames.kss', q);
    // corvane-20170626T160009Z.kss: the span's start, in a name every file system takes.
    const stamp = this.span.from == null ? 'all' : isoTime(this.span.from).replace(/[-:]/g, '').replace(/\.\d+Z$/, 'Z');
    this.csv.download = `corvane-series-${stamp}.csv`;
    this.kss.download = `corvane-${stamp}.kss`;
    const { from, to } = this.span;
    const parts = [];
    if (from == null && to == null) parts.push('The whole archive');
    else {
      parts.push(from == null ? 'From the start' : timeElement(from));
      parts.push(' to ');
      parts.push(to == null ? 'the newest frame' : timeElement(to));
    }
    this.spanText.replaceChildren(...parts);
  }

  // The strip's drawing width in pixels: what the server thins to.
  plotWidth() {
    return Math.max(200, Math.floor(this.strips.clientWidth || 800) - 70);
  }

  async plot() {
    const id = ++this.request;
    if (!this.picked.length) {
      this.clearPlots();
      this.strips.replaceChildren(el('p', 'empty', 'Pick a channel to plot its history.'));
      return;
    }
    performance.mark('plot-start');
    const q = spanQuery(this.span);
    q.set('channels', this.picked.join(','));
    q.set('width', String(this.plotWidth()));
    let data;
    try {
      data = await getJson(withQuery('api/plot', q).replaceAll('%2C', ','));
    } catch (e) {
      if (id === this.request) this.strips.replaceChildren(el('p', 'error', `The plot could not be loaded: ${e.message}`));
      return;
    }
    if (id !== this.request) return;
    performance.mark('plot-data');
    this.draw(data);
    performance.measure('plot', 'plot-start');
    performance.measure('plot-draw', 'plot-data');
    this.strips.dataset.drawn = String(id);
  }

  clearPlots() {
    for (const p of this.plots) p.uplot.destroy();
    this.plots = [];
  }

  // A reload of the same channels (new frames of a live pass, every few seconds) hands the
  // strips their new data; only another choice of channels builds them anew, so that the
  // cursor's readout is not lost every few seconds.
  draw(data) {
    this.range = {
      from: data.from ? parseTime(data.from) / 1000 : null,
      to: data.to ? parseTime(data.to) / 1000 : null,
    };
    const same =
      this.plots.length === data.series.length &&
      data.series.every((s, i) => this.plots[i].channel === s.channel && this.plots[i].shape === shape(s));
    if (!same) this.build(data.series);
    data.series.forEach((s, i) => {
      const p = this.plots[i];
      p.source = s;
      p.note.textContent = s.t.length ? '' : ' (no samples in this span)';
      p.uplot.setData(s.kind === 'text' ? textData(s) : numberData(s, this.range.from, this.range.to, this.plotWidth()));
    });
  }

  build(series) {
    this.clearPlots();
    this.strips.replaceChildren();
    const width = this.plotWidth() + 70;
    const sync = uPlot.sync('history');
    series.forEach((s, i) => {
      const info = this.catalogue.get(s.channel) || { caption: `Channel ${s.channel}`, unit: '' };
      const strip = el('figure', 'strip');
      strip.dataset.channel = s.channel;
      const title = el('figcaption', null, `${info.caption}`);
      const note = el('span', 'nodata-note');
      title.append(el('span', 'channel-no', ` ${s.channel}${info.unit ? `, ${info.unit}` : ''}`), note);
      strip.append(title);
      this.strips.append(strip);
      const plot = { channel: s.channel, shape: shape(s), source: s, note };
      const colour = COLOURS[i % COLOURS.length];
      const opts = s.kind === 'text' ? textOptions(() => plot.source.text, colour) : numberOptions(shape(s), colour);
      Object.assign(opts, {
        width,
        tzDate: (ts) => uPlot.tzDate(new Date(ts * 1000), 'Etc/UTC'),
        cursor: { sync: { key: sync.key }, drag: { x: true, y: false, setScale: false } },
        hooks: { setSelect: [(u) => this.zoomTo(u)], draw: opts.drawText ? [opts.drawText] : [] },
      });
      delete opts.drawText;
      opts.scales.x = { time: true, range: (u, lo, hi) => [this.range.from ?? lo, this.range.to ?? hi] };
      opts.series[0] = { label: 'UTC', value: (u, v) => (v == null ? '—' : utcText(v * 1000)) };
      plot.uplot = new uPlot(opts, [[], []].concat(plot.shape === 'band' ? [[]] : []), strip);
      strip.uplot = plot.uplot;
      this.plots.push(plot);
    });
  }

  zoomTo(u) {
    if (u.select.width < 3) return;
    const a = u.posToVal(u.select.left, 'x');
    const b = u.posToVal(u.select.left + u.select.width, 'x');
    u.setSelect({ left: 0, width: 0, top: 0, height: 0 }, false);
    this.preset = null;
    this.span = { from: Math.floor(a * 1000), to: Math.ceil(b * 1000) };
    this.load();
  }

  resize() {
    const width = this.plotWidth() + 70;
    for (const p of this.plots) p.uplot.setSize({ width, height: p.uplot.height });
  }

  // The channel picker: a search field with a list of matches, by number or caption.
  showMatches() {
    const term = this.search.value.trim().toLowerCase();
    this.matches.replaceChildren();
    this.active = -1;
    if (!term) return this.closeMatches();
    const found = [];
    for (const c of this.catalogue.values()) {
      if (this.picked.includes(c.channel)) continue;
      if (String(c.channel).startsWith(term) || c.caption.toLowerCase().includes(term)) found.push(c);
      if (found.length === 12) break;
    }
    for (const c of found) {
      const li = el('li', null, `${c.caption} `);
      li.append(el('span', 'channel-no', `${c.channel}${c.panel ? ` · ${c.panel}` : ''}`));
      li.id = `match-${c.channel}`;
      li.setAttribute('role', 'option');
      li.dataset.channel = c.channel;
      li.addEventListener('mousedown', (e) => {
        e.preventDefault();
        this.add(c.channel);
      });
      this.matches.append(li);
    }
    if (!found.length) this.matches.append(el('li', 'none', 'No channel matches'));
    this.matches.hidden = false;
    this.search.setAttribute('aria-expanded', 'true');
  }

  closeMatches() {
    this.matches.hidden = true;
    this.search.setAttribute('aria-expanded', 'false');
    this.search.removeAttribute('aria-activedescendant');
  }

  searchKey(e) {
    const options = [...this.matches.querySelectorAll('[role=option]')];
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (!options.length) return;
      this.active = (this.active + (e.key === 'ArrowDown' ? 1 : -1) + options.length) % options.length;
      options.forEach((o, i) => o.setAttribute('aria-selected', String(i === this.active)));
      this.search.setAttribute('aria-activedescendant', options[this.active].id);
    } else if (e.key === 'Enter') {
      e.preventDefault();
      const pick = options[this.active] || (options.length === 1 ? options[0] : null);
      if (pick) this.add(Number(pick.dataset.channel));
    } else if (e.key === 'Escape') {
      this.closeMatches();
    }
  }

  add(channel) {
    if (!this.picked.includes(channel)) this.picked.push(channel);
    this.search.value = '';
    this.closeMatches();
    this.load();
  }

  remove(channel) {
    this.picked = this.picked.filter((n) => n !== channel);
    this.load();
    this.search.focus();
  }

  showPicked() {
    this.pickedList.replaceChildren();
    for (const n of this.picked) {
      const c = this.catalogue.get(n);
      const li = el('li', null, `${c.caption} (${n}) `);
      const b = el('button', 'remove', '×');
      b.type = 'button';
      b.setAttribute('aria-label', `Remove ${c.caption} (${n})`);
      b.addEventListener('click', () => this.remove(n));
      li.append(b);
      this.pickedList.append(li);
    }
  }
}

function timeAxis() {
  // space: room for "12:40:30" with a gap, where uPlot's default would crowd the labels.
  return { stroke: '#333', size: 48, space: 80, values: (u, splits, axis, space, incr) => tickTexts(splits, incr) };
}

function shape(s) {
  return s.kind === 'text' ? 'text' : isThinned(s) ? 'band' : 'line';
}

function numberOptions(shape, colour) {
  const thinned = shape === 'band';
  const series = [{}, { label: thinned ? 'max' : 'value', stroke: colour, width: 1.5, spanGaps: false }];
  const opts = { height: STRIP_HEIGHT, series, scales: {}, legend: { live: true } };
  if (thinned) {
    series.push({ label: 'min', stroke: colour, width: 1.5, spanGaps: false });
    opts.bands = [{ series: [1, 2], fill: `${colour}33` }];
  }
  opts.axes = [timeAxis(), { stroke: '#333', size: 60 }];
  return opts;
}

// A text channel: each change marked and labelled until the next one.
function textOptions(texts, colour) {
  const label = (u) => {
    const { ctx } = u;
    const [xs] = u.data;
    ctx.save();
    ctx.font = `${Math.round(12 * devicePixelRatio)}px system-ui, sans-serif`;
    ctx.fillStyle = '#1a1a1a';
    ctx.strokeStyle = colour;
    ctx.lineWidth = 2 * devicePixelRatio;
    const top = u.bbox.top, h = u.bbox.height, right = u.bbox.left + u.bbox.width;
    for (let i = 0; i < xs.length; i++) {
      const x = u.valToPos(xs[i], 'x', true);
      if (x > right || x < u.bbox.left - 1) continue;
      const next = i + 1 < xs.length ? Math.min(right, u.valToPos(xs[i + 1], 'x', true)) : right;
      ctx.beginPath();
      ctx.moveTo(x, top);
      ctx.lineTo(x, top + h);
      ctx.stroke();
      ctx.save();
      ctx.beginPath();
      ctx.rect(x, top, next - x, h);
      ctx.clip();
      ctx.fillText(texts()[i], x + 4 * devicePixelRatio, top + h / 2 + 4 * devicePixelRatio);
      ctx.restore();
    }
    ctx.restore();
  };
  return {
    height: TEXT_HEIGHT,
    scales: { y: { range: [0, 2] } },
    axes: [timeAxis(), { show: false }],
    series: [{}, { label: 'text', stroke: 'transparent', points: { show: false }, value: (u, v, si, idx) => (idx == null ? '—' : texts()[idx]) }],
    legend: { live: true },
    drawText: label,
  };
}
