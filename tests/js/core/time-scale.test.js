// The timeline's scale: ms ↔ px at a zoom and the zoom limits.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { ZOOM_MAX, ZOOM_MIN, clampZoom, msToPx, pxToMs } from '../../../frontend/src/core/timeScale.js';

describe('ms ↔ px', () => {
    // [ms, zoom (px per s), px]
    const cases = [[0, 50, 0], [2000, 50, 100], [3000, 50, 150], [60000, 50, 3000], [1500, 10, 15], [250, 200, 50], [-1000, 50, -50]];
    for (const [ms, zoom, px] of cases) {
        it(`${ms} ms at ${zoom} ↔ ${px} px`, () => {
            assert.equal(msToPx(ms, zoom), px);
            assert.equal(pxToMs(px, zoom), ms);
        });
    }

    it('keeps fractions both ways', () => {
        assert.equal(pxToMs(1, 30), 1000 / 30);
        assert.equal(msToPx(pxToMs(7, 30), 30), 7);
    });
});

describe('clampZoom', () => {
    it('keeps the zoom within 1 … 200; what is not a number is the lowest zoom', () => {
        assert.deepEqual([ZOOM_MIN, ZOOM_MAX], [1, 200]);
        const cases = [[50, 50], [5, 5], [0.5, 1], [250, 200], [1, 1], [200, 200], ['120', 120], [NaN, 1], [undefined, 1], [0, 1], [-30, 1]];
        for (const [zoom, want] of cases) assert.equal(clampZoom(zoom), want, String(zoom));
    });
});
