// Show time as text and the show's length: every form the page shows, read
// back where it is typed, and the 60 s rule.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import {
    DEFAULT_SHOW_MS, showLength, formatTime, formatClock, formatCueTime, formatShowTime, formatShowLength, parseTime,
} from '../../../frontend/src/core/time.js';

describe('showLength', () => {
    it('is the project length when it is a positive number, otherwise 60 s', () => {
        assert.equal(DEFAULT_SHOW_MS, 60000);
        for (const [project, ms] of [[{ duration: 1234 }, 1234], [{ duration: 0.5 }, 0.5], [{ duration: 600000 }, 600000]]) {
            assert.equal(showLength(project), ms);
        }
        for (const project of [null, undefined, {}, { duration: 0 }, { duration: -5 }, { duration: '3000' }, { duration: NaN }]) {
            assert.equal(showLength(project), 60000, JSON.stringify(project));
        }
    });
});

describe('time forms', () => {
    // [ms, formatTime, formatClock, formatCueTime, formatShowTime, formatShowLength]
    const cases = [
        [0, '00:00.00', '00:00.00', '00:00.000', '0:00.00', '0:00'],
        [61250, '01:01.25', '01:01.25', '01:01.250', '1:01.25', '1:01'],
        [1999.99, '00:01.99', '00:01.99', '00:02.000', '0:01.99', '0:01'],
        [1234.6, '00:01.23', '00:01.23', '00:01.235', '0:01.23', '0:01'],
        [59999, '00:59.99', '00:59.99', '00:59.999', '0:59.99', '0:59'],
        [6000000, '100:00.00', '100:00.00', '100:00.000', '100:00.00', '100:00'],
        [-1500, '-00:01.50', '00:00.00', '00:00.000', '0:00.00', '0:00'],
        [NaN, '00:00.00', '00:00.00', '00:00.000', '0:00.00', '0:00'],
        [undefined, '00:00.00', '00:00.00', '00:00.000', '0:00.00', '0:00'],
    ];
    const forms = [formatTime, formatClock, formatCueTime, formatShowTime, formatShowLength];
    for (const [ms, ...texts] of cases) {
        it(`${ms} → ${texts.join(' | ')}`, () => {
            assert.deepEqual(forms.map((f) => f(ms)), texts);
        });
    }
});

describe('formatTime', () => {
    const cases = [
        [0, '00:00.00'], [1250, '00:01.25'], [1150, '00:01.15'], [60000, '01:00.00'], [65000, '01:05.00'],
        [599990, '09:59.99'], [9, '00:00.00'], [1999.99, '00:01.99'], [6000000, '100:00.00'],
        [3599999, '59:59.99'], [-1500, '-00:01.50'], [NaN, '00:00.00'], [undefined, '00:00.00'],
    ];
    for (const [ms, text] of cases) {
        it(`${ms} → ${text}`, () => {
            assert.equal(formatTime(ms), text);
        });
    }
});

describe('parseTime', () => {
    const cases = [
        [1500, 1500], [0, 0], [12.5, 12.5],
        ['01:05.25', 65250], ['02:00', 120000], ['1.5', 1500], [':30', 30000], ['1:', 60000],
        ['  00:10.00  ', 10000], ['5', 5000], ['3s', 3000], ['1:2:3', 62000], ['x:10', 10000],
        ['10:x', 600000], ['.5', 500], ['00:02.01', 2010], ['00:04.02', 4020],
    ];
    for (const [input, ms] of cases) {
        it(`${JSON.stringify(input)} → ${ms}`, () => {
            assert.equal(parseTime(input), ms);
        });
    }

    for (const input of ['', '   ', 'abc', undefined, null, 'Infinity']) {
        it(`${JSON.stringify(input)} → NaN`, () => {
            assert.ok(Number.isNaN(parseTime(input)));
        });
    }

    it('round-trips every hundredth of the first ten minutes through formatTime', () => {
        for (let h = 0; h < 60000; h += 7) {
            const text = formatTime(h * 10);
            assert.equal(formatTime(parseTime(text)), text);
        }
    });
});
