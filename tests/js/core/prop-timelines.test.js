import { test } from 'node:test';
import assert from 'node:assert/strict';

import { listingTimelines, pieceAt, propTimelineOf, trackTimeline } from '../../../frontend/src/core/propTimelines.js';

const clip = (name, startTime, duration) => ({ name, startTime, duration });
const names = (pieces) => pieces.map((p) => [p.clip ? p.clip.name : null, p.from, p.to]);

test('a track plays the clip that started last, and a clip resumes after a later one ends', () => {
    const cases = [
        { why: 'one after another', clips: [clip('a', 0, 1000), clip('b', 1500, 500)], want: [['a', 0, 1000], ['b', 1500, 2000]] },
        { why: 'a short clip inside a long one', clips: [clip('long', 0, 10000), clip('short', 3000, 2000)], want: [['long', 0, 3000], ['short', 3000, 5000], ['long', 5000, 10000]] },
        { why: 'equal starts: the later in the list', clips: [clip('first', 1000, 4000), clip('second', 1000, 2000)], want: [['second', 1000, 3000], ['first', 3000, 5000]] },
        { why: 'a clip before 0 plays from 0', clips: [clip('early', -500, 1500)], want: [['early', 0, 1000]] },
        { why: 'empty and wholly negative clips play nowhere', clips: [clip('empty', 200, 0), clip('gone', -900, 400)], want: [] },
    ];
    for (const { why, clips, want } of cases) assert.deepEqual(names(trackTimeline(clips)), want, why);
});

test('a prop follows the first listing track that plays; pieces under a millisecond vanish as in the file', () => {
    const chase = clip('chase', 0, 10000);
    const red = clip('red', 0, 6000);
    assert.deepEqual(names(propTimelineOf([trackTimeline([red]), trackTimeline([chase])], 10000)),
        [['red', 0, 6000], ['chase', 6000, 10000]]);
    // A 0.4 ms interruption truncates to nothing: the chase goes on as one record.
    const blip = clip('blip', 3000.2, 0.4);
    assert.deepEqual(names(propTimelineOf([trackTimeline([blip]), trackTimeline([chase])], 10000)), [['chase', 0, 10000]]);
});

test('props listed by the same tracks share one timeline; pieceAt finds the piece running at a time', () => {
    const a = { clips: [clip('a', 2000, 2000)] };
    const b = { clips: [clip('b', 0, 8000)] };
    const groups = listingTimelines([{ track: a, propIds: [1, 3] }, { track: b, propIds: [1, 2, 3] }]);
    const byProp = new Map(groups.flatMap((g) => g.propIds.map((id) => [id, g.pieces])));
    assert.equal(byProp.get(1), byProp.get(3));
    assert.deepEqual(names(byProp.get(1)), [['b', 0, 2000], ['a', 2000, 4000], ['b', 4000, 8000]]);
    assert.deepEqual(names(byProp.get(2)), [['b', 0, 8000]]);
    const pieces = byProp.get(1);
    assert.deepEqual([0, 1999, 2000, 4000, 7999, 8000, -1].map((t) => pieceAt(pieces, t)?.clip.name ?? null),
        ['b', 'b', 'a', 'b', 'b', null, null]);
});
