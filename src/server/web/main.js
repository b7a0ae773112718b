// The dashboard's start: latest values first (what the team opens the page for), then the
// history, the stations and the event stream that keeps all of them current.
import { getJson, isoTime, parseTime, utcText, withQuery } from './api.js';
import { HistoryView } from './history.js';
import { NowView } from './now.js';
import { StationsView } from './stations.js';

const PASS_GAP = 10 * 60 * 1000;
const REFRESH_EVERY = 5000;

const $ = (id) => document.getElementById(id);
const status = $('stream');
const now = new NowView($('panels'), $('now-summary'), $('now-empty'));
const stations = new StationsView($('stations'));
const history = new HistoryView($('history'), { onSpan: (span) => stations.loadPasses(span).catch(report) });
let lastPass = null;

function report(e) {
  console.error(e);
}

// The pass the newest frame belongs to; looking back two days is enough to find its start.
async function findLastPass(newest) {
  if (newest == null) return null;
  const q = new URLSearchParams({ from: isoTime(newest - 2 * 86400 * 1000) });
  const passes = await getJson(withQuery('api/passes', q));
  const p = passes[passes.length - 1];
  return p ? { start: parseTime(p.start), end: parseTime(p.end) } : { start: newest, end: newest };
}

async function loadLatest() {
  now.setLatest(await getJson('api/latest'));
}

// The stream opens before the latest values are read, so that no frame stored in between
// is missed; what it brings before the page is ready waits, and an older value never
// replaces a newer one.
let ready = false;
const waiting = [];

async function start() {
  const [channels, latest] = await Promise.all([getJson('api/channels'), getJson('api/latest')]);
  now.setCatalogue(channels);
  now.setLatest(latest);
  performance.mark('latest-shown');
  history.setCatalogue(channels);
  history.readAddress();
  stations.loadStations().catch(report);
  lastPass = await findLastPass(now.newest);
  now.setLastPassStart(lastPass && lastPass.start);
  history.setArchive(now.newest, lastPass);
  ready = true;
  waiting.splice(0).forEach(applyFrame);
  await history.load();
}

function applyFrame(frame) {
  const t = parseTime(frame.time);
  if (!lastPass || t - lastPass.end > PASS_GAP) lastPass = { start: t, end: t };
  else if (t > lastPass.end) lastPass.end = t;
  now.applyFrame(frame);
  now.setLastPassStart(lastPass.start);
  refreshSoon(true);
}

// Frames come one by one, sometimes hundreds a minute: the views that need a query (the
// stations, the plot, the passes) follow at most every few seconds.
let refreshTimer = null;
function refreshSoon(plotToo) {
  refreshSoon.plot = refreshSoon.plot || plotToo;
  if (refreshTimer) return;
  refreshTimer = setTimeout(() => {
    refreshTimer = null;
    stations.loadStations().catch(report);
    if (refreshSoon.plot) history.follow(now.newest, lastPass);
    refreshSoon.plot = false;
  }, REFRESH_EVERY);
}

function setStatus(text, state) {
  status.textContent = text;
  status.dataset.state = state;
}

function listen(lostBefore = null) {
  let lostAt = lostBefore;
  const source = new EventSource('api/events');
  source.addEventListener('open', () => {
    if (lostAt == null) {
      setStatus('Live: new frames show as they arrive', 'live');
      return;
    }
    setStatus(`Live again (the stream was lost at ${utcText(lostAt)})`, 'live');
    lostAt = null;
    if (!ready) return;
    // Frames stored while the stream was down came with no event: read them now.
    loadLatest()
      .then(() => findLastPass(now.newest))
      .then((p) => {
        lastPass = p;
        now.setLastPassStart(p && p.start);
        refreshSoon(true);
      })
      .catch(report);
  });
  source.addEventListener('error', () => {
    if (lostAt == null) lostAt = Math.floor(Date.now() / 1000) * 1000;
    setStatus(`Live updates lost at ${utcText(lostAt)}; reconnecting…`, 'lost');
    // A browser gives up on a stream answered with an error status; keep trying ourselves.
    if (source.readyState === EventSource.CLOSED) {
      setTimeout(() => listen(lostAt), 3000);
    }
  });
  source.addEventListener('frame', (e) => {
    const frame = JSON.parse(e.data);
    if (ready) applyFrame(frame);
    else waiting.push(frame);
  });
  source.addEventListener('reception', () => ready && refreshSoon(false));
}

// A server that cannot answer yet (starting, its database away) is asked again, without a
// reload.
function startOrRetry() {
  start().catch((e) => {
    report(e);
    setStatus(`The server could not be read (${e.message}); trying again…`, 'lost');
    setTimeout(startOrRetry, 5000);
  });
}

// An address edited by hand (or a link to another view) on the open page.
window.addEventListener('hashchange', () => {
  if (!ready) return;
  history.readAddress();
  history.load();
});
listen();
startOrRetry();
