// Ruler ticks: one a second down to 10 px/s, then wider steps so that ticks
// never crowd closer than 10 px; every fifth is labelled.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { rulerTicks } from '../../../frontend/src/views/timelineGeometry.js';

describe('ruler ticks', () => {
    // [show length ms, zoom, ticks, first labels, smallest gap px]
    const cases = [
        [60000, 50, 61, ['0s', '5s', '10s'], 50],
        [60000, 10, 61, ['0s', '5s', '10s'], 10],
        [600000, 4, 121, ['0s', '25s', '50s'], 20],
        [1200000, 1, 121, ['0s', '50s', '100s'], 10],
    ];
    for (const [length, zoom, count, labels, gap] of cases) {
        it(`${length / 1000} s at ${zoom} px/s`, () => {
            const ticks = rulerTicks(length, zoom);
            assert.equal(ticks.length, count);
            assert.deepEqual(ticks.filter((t) => t.label).slice(0, 3).map((t) => t.label), labels);
            const gaps = ticks.slice(1).map((t, i) => t.x - ticks[i].x);
            assert.equal(Math.min(...gaps), gap);
        });
    }
});
