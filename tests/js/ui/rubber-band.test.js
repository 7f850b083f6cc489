// The rubber band's arithmetic: its rectangle, the lanes it reaches and how
// fast the view scrolls at an edge.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { EDGE_PX, MAX_SCROLL_STEP_PX, bandRect, edgeScrollStep } from '../../../frontend/src/ui/rubberBand.js';
import { bandLanes } from '../../../frontend/src/core/clipSelection.js';

describe('rubber band', () => {
    it('its rectangle is the same whichever way it is drawn', () => {
        const a = { x: 300, y: 40 };
        const b = { x: 120, y: 200 };
        assert.deepEqual(bandRect(a, b), { left: 120, top: 40, width: 180, height: 160 });
        assert.deepEqual(bandRect(b, a), bandRect(a, b));
        assert.deepEqual(bandRect(a, a), { left: 300, top: 40, width: 0, height: 0 });
    });

    it('reaches the lanes whose clip boxes (10 % to 90 % of a lane) it touches', () => {
        // 80 px lanes: boxes at 8–72, 88–152, 168–232 px.
        // [top, bottom, first, last]
        const cases = [
            [30, 40, 0, 0],
            [0, 7, 0, -1], // above the first box
            [73, 87, 1, 0], // between two boxes: none
            [72, 88, 0, 1], // touching both edges
            [50, 170, 0, 2],
            [160, 165, 2, 1],
            [-40, 10, 0, 0],
        ];
        for (const [top, bottom, first, last] of cases) {
            assert.deepEqual(bandLanes(top, bottom, 80), { firstLane: first, lastLane: last }, `${top}–${bottom}`);
        }
        assert.deepEqual(bandLanes(0, 100, 0), { firstLane: 0, lastLane: -1 }, 'lanes not laid out');
    });

    it('scrolls the view near an edge, faster the closer, at most one step per frame beyond it', () => {
        const [min, max] = [100, 900];
        // [pointer, step]
        const cases = [
            [500, 0],
            [min + EDGE_PX, 0],
            [max - EDGE_PX, 0],
            [min + EDGE_PX - 8, -Math.ceil(MAX_SCROLL_STEP_PX * 8 / EDGE_PX)],
            [max - 1, Math.ceil(MAX_SCROLL_STEP_PX * (EDGE_PX - 1) / EDGE_PX)],
            [max + 300, MAX_SCROLL_STEP_PX],
            [min - 50, -MAX_SCROLL_STEP_PX],
        ];
        for (const [pos, step] of cases) assert.equal(edgeScrollStep(pos, min, max), step, String(pos));
        assert.equal(edgeScrollStep(10, 0, 50), 0, 'a view narrower than its two edge strips does not scroll');
    });
});
