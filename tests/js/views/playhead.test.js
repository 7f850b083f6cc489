// The playhead's place, the view following it while the show plays, and the
// time read-out, over stand-in elements.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { drawPlayhead, drawTimeDisplay } from '../../../frontend/src/views/playhead.js';

const node = () => ({ style: {} });
const view = (scrollLeft) => ({ scrollLeft, clientWidth: 1000 });

describe('drawPlayhead', () => {
    it('moves the line and the handle by a transform, at zoom px per second', () => {
        const elements = { playheadLine: node(), playheadHandle: node() };
        drawPlayhead(elements, 2500, 40, false);
        assert.equal(elements.playheadLine.style.transform, 'translateX(100px)');
        assert.equal(elements.playheadHandle.style.transform, 'translateX(100px)');
        drawPlayhead(elements, undefined, 40, false);
        assert.equal(elements.playheadLine.style.transform, 'translateX(0px)');
    });

    it('scrolls on only while playing, once the playhead is within 50 px of the right edge', () => {
        const cases = [
            [false, 2000, 24000, 2000], // stopped: the view stays
            [true, 2000, 59000, 2000], // x 2950: before the edge's margin
            [true, 2000, 59200, 2910], // x 2960 → view from x − 50
        ];
        for (const [playing, scrollLeft, timeMs, expected] of cases) {
            const scroll = view(scrollLeft);
            drawPlayhead({ timelineScroll: scroll }, timeMs, 50, playing);
            assert.equal(scroll.scrollLeft, expected, `${playing} ${timeMs}`);
        }
    });
});

describe('drawTimeDisplay', () => {
    it('writes MM:SS.hh and skips a missing read-out', () => {
        const display = { textContent: '' };
        drawTimeDisplay({ timeDisplay: display }, 61234);
        assert.equal(display.textContent, '01:01.23');
        assert.doesNotThrow(() => drawTimeDisplay({}, 1000));
    });
});
