// What the strips draw, computed from the API's thinned series; no drawing here, so that
// it runs (and is tested) without a browser.

// A tick's text: UTC, 24 h, the date under the time where the day changes, and the whole
// date on the first tick, so that a strip read alone still says when it is. incr is the
// distance between ticks in seconds.
export function tickText(sec, incr, first, newDay) {
  const d = new Date(sec * 1000).toISOString();
  const date = first ? d.slice(0, 10) : d.slice(5, 10);
  if (incr >= 28 * 86400) return d.slice(0, 7);
  if (incr >= 86400) return date;
  const clock = incr >= 60 ? d.slice(11, 16) : d.slice(11, 19);
  return first || newDay ? `${clock}\n${date}` : clock;
}

export function tickTexts(splits, incr) {
  return splits.map((s, i) => tickText(s, incr, i === 0, i > 0 && Math.floor(s / 86400) !== Math.floor(splits[i - 1] / 86400)));
}

// A line breaks where there was nothing: between passes (more than 10 min without a frame),
// or where columns of the thinned data had no sample at all.
export function gapLimit(from, to, width, t) {
  const span = from != null && to != null ? to - from : t.length > 1 ? t[t.length - 1] - t[0] : 0;
  return Math.max(600, (2.5 * span) / width);
}

// uPlot's columns [x, max, min] (or [x, value] where every point is a sample of its own),
// with a null point in every gap.
export function numberData(s, from, to, width) {
  const limit = gapLimit(from, to, width, s.t);
  const x = [], hi = [], lo = [];
  for (let i = 0; i < s.t.length; i++) {
    if (i && s.t[i] - s.t[i - 1] > limit) {
      x.push((s.t[i] + s.t[i - 1]) / 2);
      hi.push(null);
      lo.push(null);
    }
    x.push(s.t[i]);
    hi.push(s.max[i]);
    lo.push(s.min[i]);
  }
  return isThinned(s) ? [x, hi, lo] : [x, hi];
}

export function isThinned(s) {
  return s.max.some((v, i) => v !== s.min[i]);
}

// A text channel is a state timeline: each change marked, labelled until the next one.
export function textData(s) {
  return [s.t.slice(), s.t.map(() => 1)];
}
