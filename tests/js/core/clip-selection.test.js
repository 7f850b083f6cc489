// Which clips the selection gestures take (Shift range, select all, rubber
// band) and the status bar's read-out of the selection.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { allClipIds, clipRange, clipsInBox, selectionSummary } from '../../../frontend/src/core/clipSelection.js';
import { formatSelectionStatus } from '../../../frontend/src/ui/statusBar.js';

const clip = (id, startTime, duration = 1000, type = 'solid') => ({ id, type, startTime, duration, props: {} });
// L1's list is not in time order; b and x start together.
const TRACKS = Object.freeze([
    { id: 'L1', type: 'led', clips: [clip('a', 0), clip('d', 6000), clip('b', 2000), clip('x', 2000, 500), clip('c', 4000)] },
    { id: 'L2', type: 'led', clips: [clip('e', 1000, 2000, 'wipe'), clip('f', 5000)] },
    { id: 'L3', type: 'led', clips: [] },
    { id: 'AU', type: 'audio', clips: [clip('song', 0, 60000, 'audio')] },
]);

describe('Shift range', () => {
    it('takes the clips of one track between the two, in time order, either way round', () => {
        // [anchor, clicked, expected]
        const cases = [
            ['a', 'c', ['a', 'b', 'x', 'c']],
            ['c', 'a', ['a', 'b', 'x', 'c']],
            ['x', 'd', ['x', 'c', 'd']],
            ['b', 'b', ['b']],
            ['e', 'f', ['e', 'f']],
            ['a', 'e', null], // another track
            ['gone', 'a', null],
            ['a', 'gone', null],
        ];
        for (const [anchor, clicked, expected] of cases) assert.deepEqual(clipRange(TRACKS, anchor, clicked), expected, `${anchor} → ${clicked}`);
        assert.equal(clipRange(null, 'a', 'b'), null);
    });
});

describe('select all', () => {
    it('every clip in track order, or one track\'s', () => {
        assert.deepEqual(allClipIds(TRACKS), ['a', 'd', 'b', 'x', 'c', 'e', 'f', 'song']);
        assert.deepEqual(allClipIds(TRACKS, 'L2'), ['e', 'f']);
        assert.deepEqual(allClipIds(TRACKS, 'L3'), []);
        assert.deepEqual(allClipIds(undefined), []);
    });
});

describe('rubber band', () => {
    it('takes the clips of the lanes spanned that overlap the times spanned, edges included', () => {
        // [box, expected]
        const cases = [
            [{ firstLane: 0, lastLane: 1, from: 1500, to: 2100 }, ['b', 'x', 'e']],
            [{ firstLane: 0, lastLane: 0, from: 1000, to: 1000 }, ['a']], // a ends at 1000
            [{ firstLane: 1, lastLane: 3, from: 3000, to: 4999 }, ['e', 'song']],
            [{ firstLane: -2, lastLane: 99, from: 6500, to: 7000 }, ['d', 'song']],
            [{ firstLane: 2, lastLane: 2, from: 0, to: 60000 }, []],
        ];
        for (const [box, expected] of cases) assert.deepEqual(clipsInBox(TRACKS, box), expected, JSON.stringify(box));
    });

    it('finds clips by their records, wherever the view is', () => {
        const tracks = Array.from({ length: 40 }, (_, t) => ({ id: `t${t}`, clips: Array.from({ length: 250 }, (_, i) => clip(`c${t}_${i}`, i * 1200)) }));
        const ids = clipsInBox(tracks, { firstLane: 10, lastLane: 19, from: 12000, to: 23999 });
        assert.equal(ids.length, 10 * 10);
        assert.deepEqual([ids[0], ids.at(-1)], ['c10_10', 'c19_19']);
    });
});

describe('selection read-out', () => {
    it('count or type, the time spanned and its length, and the selected cue', () => {
        const project = { tracks: TRACKS };
        // [selection, cue, text]
        const cases = [
            [[], null, 'Selection: none'],
            [[], 'B', 'Selection: Cue B'],
            [['e'], null, 'Selection: wipe · 00:01.00–00:03.00 (2.00 s)'],
            [['a', 'f'], null, 'Selection: 2 clips · 00:00.00–00:06.00 (6.00 s)'],
            [['f', 'a', 'd'], 'A', 'Selection: 3 clips · 00:00.00–00:07.00 (7.00 s) + Cue A'],
            [['gone'], null, 'Selection: clip'],
            [['a', 'gone'], null, 'Selection: 2 clips · 00:00.00–00:01.00 (1.00 s)'],
        ];
        for (const [selection, cue, text] of cases) assert.equal(formatSelectionStatus(selection, project, cue), text, JSON.stringify(selection));
        assert.deepEqual(selectionSummary(TRACKS, ['song']), { count: 1, start: 0, end: 60000, type: 'audio' });
    });
});
