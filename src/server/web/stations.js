// "Stations": who sent what, sortable, and the passes of the history's span with the
// stations that heard each. Callsigns come from anyone who posts, so they only ever go in
// as text.
import { el, getJson, parseTime, spanQuery, timeElement, withQuery } from './api.js';

const PASSES_SHOWN = 12;

export class StationsView {
  constructor(root) {
    this.table = root.querySelector('#station-table');
    this.passTable = root.querySelector('#pass-table');
    this.passMore = root.querySelector('#pass-more');
    this.stations = [];
    this.sortKey = 'receptions';
    this.descending = true;
    this.passes = [];
    this.allPasses = false;
    this.request = 0;
    for (const b of this.table.querySelectorAll('[data-sort]')) {
      b.addEventListener('click', () => this.sortBy(b.dataset.sort));
    }
    root.querySelector('#pass-all').addEventListener('click', () => {
      this.allPasses = true;
      this.showPasses();
    });
  }

  async loadStations() {
    this.stations = await getJson('api/stations');
    this.showStations();
  }

  sortBy(key) {
    // A second click turns the order round; a new column starts with the most (or newest) first.
    this.descending = key === this.sortKey ? !this.descending : true;
    this.sortKey = key;
    this.showStations();
  }

  showStations() {
    const key = this.sortKey;
    const sign = this.descending ? -1 : 1;
    const value = (s) => (key.endsWith('_heard') ? parseTime(s[key]) : s[key]);
    const rows = [...this.stations].sort((a, b) => sign * (value(a) - value(b)) || a.callsign.localeCompare(b.callsign));
    for (const th of this.table.querySelectorAll('th[aria-sort]')) {
      const mine = th.querySelector('[data-sort]').dataset.sort === key;
      th.setAttribute('aria-sort', mine ? (this.descending ? 'descending' : 'ascending') : 'none');
    }
    const body = this.table.tBodies[0];
    body.replaceChildren();
    if (!rows.length) {
      const td = el('td', 'empty', 'No station has sent a frame yet.');
      td.colSpan = 6;
      body.append(cell(td, 'tr'));
      return;
    }
    for (const s of rows) {
      const tr = el('tr');
      tr.append(el('th', 'callsign', s.callsign));
      tr.firstChild.scope = 'row';
      tr.append(el('td', 'position', position(s.latitude, s.longitude)));
      tr.append(el('td', 'num', s.receptions.toLocaleString('en')));
      tr.append(el('td', 'num', s.first_reports.toLocaleString('en')));
      tr.append(cell(timeElement(parseTime(s.first_heard))), cell(timeElement(parseTime(s.last_heard))));
      body.append(tr);
    }
  }

  async loadPasses(span) {
    const id = ++this.request;
    const passes = await getJson(withQuery('api/passes', spanQuery(span)));
    if (id !== this.request) return;
    this.passes = passes;
    this.allPasses = false;
    this.showPasses();
  }

  // Newest first, and only the last few unless asked: a year holds thousands of passes.
  showPasses() {
    const body = this.passTable.tBodies[0];
    body.replaceChildren();
    const shown = this.allPasses ? this.passes.length : Math.min(PASSES_SHOWN, this.passes.length);
    for (let i = this.passes.length - 1; i >= this.passes.length - shown; i--) {
      const p = this.passes[i];
      const tr = el('tr');
      tr.append(cell(timeElement(parseTime(p.start))), cell(timeElement(parseTime(p.end))));
      tr.append(el('td', 'num', p.frames.toLocaleString('en')));
      tr.append(el('td', 'heard-by', p.stations.join(', ')));
      body.append(tr);
    }
    if (!this.passes.length) {
      const td = el('td', 'empty', 'No pass in this span.');
      td.colSpan = 4;
      body.append(cell(td, 'tr'));
    }
    this.passMore.hidden = shown === this.passes.length;
    if (!this.passMore.hidden) {
      this.passMore.querySelector('button').textContent = `Show all ${this.passes.length.toLocaleString('en')} passes`;
    }
  }
}

function cell(child, tag = 'td') {
  const e = el(tag);
  e.append(child);
  return e;
}

function position(lat, lon) {
  if (lat == null || lon == null) return '—';
  const f = (v, pos, neg) => `${Math.abs(v).toFixed(4)}° ${v < 0 ? neg : pos}`;
  return `${f(lat, 'N', 'S')}, ${f(lon, 'E', 'W')}`;
}
