// The span of clip boxes the timeline draws around the view, when it is drawn
// again, and where the view scrolls to show a clip.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { inWindow, scrollToShow, viewWindow, windowStale } from '../../../frontend/src/views/clipWindow.js';

// A 1000 × 400 px view at zoom 50 (20 ms per px), lanes 80 px high.
const view = (scrollLeft, scrollTop = 0) => ({ scrollLeft, scrollTop, width: 1000, height: 400 });
const clip = (startTime, duration = 1000) => ({ startTime, duration });

describe('viewWindow / inWindow', () => {
    it('spans the view plus one screen each side, in time and in lanes', () => {
        const win = viewWindow(view(5000, 800), 50, 80);
        assert.equal(win.from, 80000); // (5000 − 1000) px
        assert.equal(win.to, 140000); // (5000 + 2000) px
        assert.equal(win.firstLane, 5); // (800 − 400) / 80
        assert.equal(win.lastLane, 20); // (800 + 800) / 80
        const cases = [
            [5, clip(100000), true],
            [5, clip(79500, 1000), true], // reaches into the span
            [5, clip(78000, 1000), false],
            [5, clip(140000), true],
            [5, clip(140001), false],
            [4, clip(100000), false],
            [21, clip(100000), false],
        ];
        for (const [lane, c, drawn] of cases) assert.equal(inWindow(win, lane, c), drawn, `${lane} ${c.startTime}`);
    });

    it('draws everything while the view has no size or the lane height is unknown', () => {
        assert.equal(viewWindow({ scrollLeft: 0, scrollTop: 0, width: 0, height: 0 }, 50, 80), null);
        assert.equal(viewWindow(null, 50, 80), null);
        assert.equal(inWindow(null, 99, clip(1e9)), true);
        const win = viewWindow(view(0), 50, 0);
        assert.equal(win.from, 0);
        assert.equal(inWindow(win, 1000, clip(0)), true);
    });
});

describe('windowStale', () => {
    const win = viewWindow(view(5000, 800), 50, 80);
    const cases = [
        [view(5000, 800), false],
        [view(5499, 800), false],
        [view(5501, 800), true],
        [view(4499, 800), true],
        [view(5000, 1001), true],
        [{ ...view(5000, 800), width: 1200 }, true],
    ];
    for (const [metrics, stale] of cases) {
        it(`${JSON.stringify(metrics)} → ${stale}`, () => assert.equal(windowStale(win, metrics), stale));
    }
    it('a view that gets its size draws again; one without a size does not', () => {
        assert.equal(windowStale(null, view(0)), true);
        assert.equal(windowStale(null, { scrollLeft: 0, scrollTop: 0, width: 0, height: 0 }), false);
    });
});

describe('scrollToShow', () => {
    const cases = [
        ['visible already', 1000, 1200, 1300, 1000],
        ['off to the right: a quarter screen from the left edge', 0, 5000, 5100, 4750],
        ['off to the left', 5000, 100, 200, 0],
        ['wider than most of the view: its start', 0, 5000, 6000, 5000],
    ];
    for (const [name, scrollLeft, left, right, want] of cases) {
        it(name, () => assert.equal(scrollToShow(scrollLeft, 1000, left, right), want));
    }
});
