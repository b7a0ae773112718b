// The server's API and the few text forms every part of the page shares. URLs are relative
// to the page, so that the dashboard also works behind a reverse proxy under a sub-path.

export async function getJson(path) {
  const answer = await fetch(path, { headers: { Accept: 'application/json' } });
  if (!answer.ok) throw new Error(`${path}: ${answer.status} ${answer.statusText}`);
  return answer.json();
}

// A span is {from, to} in unix milliseconds, either end null for "open".
export function spanQuery(span) {
  const q = new URLSearchParams();
  if (span.from != null) q.set('from', isoTime(span.from));
  if (span.to != null) q.set('to', isoTime(span.to));
  return q;
}

export function withQuery(path, query) {
  const s = query.toString();
  return s ? `${path}?${s}` : path;
}

// The API's form: milliseconds only where there are some.
export function isoTime(ms) {
  const s = new Date(ms).toISOString();
  return s.endsWith('.000Z') ? s.slice(0, -5) + 'Z' : s;
}

export function parseTime(iso) {
  return Date.parse(iso);
}

// "2017-06-26 16:00:09 UTC": what the team reads; the same instant in the reader's own zone
// goes into the tooltip.
export function utcText(ms) {
  const s = new Date(ms).toISOString().replace('T', ' ');
  return (s.endsWith('.000Z') ? s.slice(0, -5) : s.slice(0, -1)) + ' UTC';
}

export function localText(ms) {
  return new Date(ms).toLocaleString(undefined, { timeZoneName: 'short' });
}

// A <time> element (or an existing one refreshed) showing UTC, with the local time as tooltip.
export function timeElement(ms, el = document.createElement('time')) {
  el.dateTime = isoTime(ms);
  el.textContent = utcText(ms);
  el.title = `Your time: ${localText(ms)}`;
  return el;
}

// A time ahead of the reader's clock (a station's clock, or the reader's, is wrong) says so
// rather than passing for "0 s ago".
export function ageText(ageMs) {
  const ahead = ageMs < -5000;
  const s = Math.floor(Math.abs(ageMs) / 1000);
  let text;
  if (s < 60) text = `${ahead ? s : Math.max(0, Math.floor(ageMs / 1000))} s`;
  else if (s < 3600) text = `${Math.floor(s / 60)} min`;
  else if (s < 2 * 86400) text = `${Math.floor(s / 3600)} h`;
  else text = `${Math.floor(s / 86400)} d`;
  return ahead ? `in ${text}` : `${text} ago`;
}

export function el(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text != null) e.textContent = text;
  return e;
}
