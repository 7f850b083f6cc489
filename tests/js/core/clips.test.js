// Clip look-up over the document's tracks: findClip and indexClips agree on
// every id (first place wins), and damaged track lists answer "not there".
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { findClip, indexClips } from '../../../frontend/src/core/clips.js';

const a = { id: 'a' };
const b = { id: 'b' };
const twin = { id: 'a' };
const tracks = [
    { id: 't0', clips: [a] },
    { id: 't1' },
    null,
    { id: 't3', clips: [null, b, twin] },
];

describe('findClip and indexClips', () => {
    const cases = [
        ['first track', 'a', { trackIndex: 0, clipIndex: 0, clip: a }],
        ['past a track without clips and a hole', 'b', { trackIndex: 3, clipIndex: 1, clip: b }],
        ['missing id', 'z', null],
        ['null id', null, null],
        ['undefined id', undefined, null],
    ];
    for (const [name, id, want] of cases) {
        it(name, () => {
            const found = findClip(tracks, id);
            const indexed = indexClips(tracks).get(id) ?? null;
            if (want === null) {
                assert.equal(found, null);
                assert.equal(indexed, null);
                return;
            }
            for (const got of [found, indexed]) {
                assert.equal(got.clip, want.clip);
                assert.equal(got.track, tracks[want.trackIndex]);
                assert.deepEqual([got.trackIndex, got.clipIndex], [want.trackIndex, want.clipIndex]);
            }
        });
    }

    it('a list that is not one holds no clips', () => {
        for (const list of [undefined, null, {}, 'tracks']) {
            assert.equal(findClip(list, 'a'), null);
            assert.equal(indexClips(list).size, 0);
        }
    });
});
