// "Now": every channel's latest value, panel by panel in the window's order. Rows are made
// once per catalogue; a frame only rewrites the cells of the channels it changed.
import { ageText, el, isoTime, localText, parseTime, timeElement, utcText } from './api.js';

export class NowView {
  constructor(root, summary, empty) {
    this.root = root;
    this.summary = summary;
    this.empty = empty;
    this.rows = new Map(); // channel -> {row, value, unit, age, time, ms}
    this.lastPassStart = null;
    this.newest = null;
    setInterval(() => this.refreshAges(), 1000);
  }

  setCatalogue(channels) {
    this.root.replaceChildren();
    this.rows.clear();
    let panel = null;
    let list = null;
    for (const c of channels) {
      const name = c.panel || 'Not shown in the window';
      if (name !== panel) {
        panel = name;
        const box = el('section', 'panel');
        box.append(el('h3', null, name));
        list = el('dl');
        box.append(list);
        this.root.append(box);
      }
      const row = el('div', 'row nodata');
      row.dataset.channel = c.channel;
      const caption = el('dt', 'caption', c.caption);
      caption.title = `Channel ${c.channel}`;
      const cell = el('dd', 'reading');
      const value = el('span', 'value', '—');
      const unit = el('span', 'unit', c.unit);
      const time = el('time', 'age');
      cell.append(value, unit, time);
      row.append(caption, cell);
      list.append(row);
      this.rows.set(c.channel, { row, value, time, ms: null, hidden: !c.panel });
    }
    // Channels the window does not show appear once they hold something.
    for (const r of this.rows.values()) if (r.hidden) r.row.hidden = true;
    this.hideEmptyPanels();
  }

  setLatest(latest) {
    for (const r of this.rows.values()) {
      r.ms = null;
      r.value.textContent = '—';
      r.row.classList.add('nodata');
      if (r.hidden) r.row.hidden = true;
    }
    this.newest = null;
    for (const v of latest) this.put(v);
    this.empty.hidden = latest.length !== 0;
    this.hideEmptyPanels();
    this.refreshAges();
  }

  // A frame from the event stream: the values it changed.
  applyFrame(frame) {
    for (const v of frame.latest) this.put(v);
    this.empty.hidden = true;
    this.hideEmptyPanels();
    this.refreshAges();
  }

  setLastPassStart(ms) {
    this.lastPassStart = ms;
    this.refreshAges();
  }

  put(v) {
    const r = this.rows.get(v.channel);
    if (!r) return;
    const ms = parseTime(v.time);
    // An older sample arriving late (a station's spool) never replaces a newer one.
    if (r.ms != null && ms < r.ms) return;
    r.ms = ms;
    r.value.textContent = v.text;
    r.row.classList.remove('nodata');
    r.row.hidden = false;
    r.time.dateTime = isoTime(ms);
    r.time.title = `${utcText(ms)}; your time: ${localText(ms)}`;
    if (this.newest == null || ms > this.newest) this.newest = ms;
  }

  hideEmptyPanels() {
    for (const box of this.root.children) {
      box.hidden = ![...box.querySelectorAll('.row')].some((row) => !row.hidden);
    }
  }

  refreshAges() {
    const now = Date.now();
    let stale = 0;
    for (const r of this.rows.values()) {
      if (r.ms == null) {
        r.time.textContent = '';
        continue;
      }
      r.time.textContent = ageText(now - r.ms);
      const old = this.lastPassStart != null && r.ms < this.lastPassStart;
      r.row.classList.toggle('stale', old);
      r.row.title = old ? 'Older than the last pass' : '';
      if (old) stale++;
    }
    if (this.newest == null) {
      this.summary.textContent = '';
    } else {
      this.summary.replaceChildren('Newest frame ', timeElement(this.newest), ` (${ageText(now - this.newest)})`);
      if (stale) this.summary.append(`; ${stale} values older than the last pass are dimmed`);
    }
  }
}
