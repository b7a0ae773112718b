// The page's own arithmetic, without a browser: the age texts of "Now", the API's time form,
// the plot's tick texts and where its lines break. Run by `node --test`.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ageText, isoTime, utcText } from '../../../src/server/web/api.js';
import { numberData, tickTexts } from '../../../src/server/web/plotdata.js';

const S = 1000, MIN = 60 * S, H = 60 * MIN, D = 24 * H;

test('ages round down to the largest unit that fits, and a time ahead says so', () => {
  const cases = [
    [0, '0 s ago'],
    [12 * S + 900, '12 s ago'],
    [59 * S + 999, '59 s ago'],
    [MIN, '1 min ago'],
    [59 * MIN + 59 * S, '59 min ago'],
    [H, '1 h ago'],
    [47 * H + 59 * MIN, '47 h ago'],
    [2 * D, '2 d ago'],
    [3 * D + 5 * H, '3 d ago'],
    [-3 * S, '0 s ago'], // a clock a little off is no news
    [-7 * S, 'in 7 s'],
    [-H, 'in 1 h'],
  ];
  for (const [age, text] of cases) assert.equal(ageText(age), text, `age ${age} ms`);
});

test('times are written as the API writes them, milliseconds only where there are some', () => {
  const t = Date.UTC(2017, 5, 26, 16, 0, 9);
  assert.equal(isoTime(t), '2017-06-26T16:00:09Z');
  assert.equal(isoTime(t + 250), '2017-06-26T16:00:09.250Z');
  assert.equal(utcText(t), '2017-06-26 16:00:09 UTC');
  assert.equal(utcText(t + 250), '2017-06-26 16:00:09.250 UTC');
});

test('ticks are UTC, the date under the first one and where the day changes', () => {
  const t = Date.UTC(2017, 5, 26, 16) / S; // 1498492800
  const cases = [
    [[t, t + 3600, t + 8 * 3600], 3600, ['16:00\n2017-06-26', '17:00', '00:00\n06-27']],
    [[t + 30, t + 60], 30, ['16:00:30\n2017-06-26', '16:01:00']],
    [[t, t + 86400], 86400, ['2017-06-26', '06-27']],
    [[t, t + 40 * 86400], 30 * 86400, ['2017-06', '2017-08']],
  ];
  for (const [splits, incr, texts] of cases) assert.deepEqual(tickTexts(splits, incr), texts, `every ${incr} s`);
});

test('a line breaks between passes and where thinned columns are empty, nowhere else', () => {
  const cases = [
    {
      what: 'samples, a gap of 980 s (more than 10 min) between two passes',
      s: { t: [0, 10, 20, 1000, 1010], min: [1, 2, 3, 4, 5], max: [1, 2, 3, 4, 5] },
      span: [0, 1020, 100],
      want: [[0, 10, 20, 510, 1000, 1010], [1, 2, 3, null, 4, 5]],
    },
    {
      what: 'a day in 10 columns of 8640 s: a break needs 2.5 columns (21600 s) without a point',
      s: { t: [0, 8640, 60000, 69000], min: [1, 2, 3, 3], max: [2, 2, 4, 5] },
      span: [0, 86400, 10],
      want: [[0, 8640, 34320, 60000, 69000], [2, 2, null, 4, 5], [1, 2, null, 3, 3]],
    },
    {
      what: "an open span takes the samples' own extent: 599 s apart is one pass",
      s: { t: [100, 699, 1298], min: [7, 8, 9], max: [7, 8, 9] },
      span: [null, null, 1000],
      want: [[100, 699, 1298], [7, 8, 9]],
    },
  ];
  for (const { what, s, span, want } of cases) assert.deepEqual(numberData(s, ...span), want, what);
});
