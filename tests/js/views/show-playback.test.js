// Playing a show.bin as the controller would: which event each prop follows,
// the rings it shows, and the comparison with the project's preview over
// files made by the real generator.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';

import { parseShowBin } from '../../../frontend/src/core/showBinParser.js';
import { comparePreview, eventRing, eventSources, showProps } from '../../../frontend/src/views/showPlayback.js';
import { compileShow, writeShowBin } from '../fixtures/showBin.js';
import { largeShow } from '../fixtures/showDocs.js';

describe('events of a file at a moment', () => {
    const parsed = parseShowBin(writeShowBin({
        events: [
            { start: 0, dur: 1000, effectCode: 1, color1: 0xff0000, props: [1, 2] },
            { start: 200, dur: 300, effectCode: 1, color1: 0x00ff00, props: [2, 40] },
            { start: 200, dur: 300, effectCode: 1, color1: 0x0000ff, props: [40] },
            { start: 500, dur: 500, effectCode: 0, props: [2] },
        ],
    }));
    const colourAt = (t, id) => {
        const ring = eventRing(eventSources(parsed, t).get(id));
        return [ring[0].r, ring[0].g, ring[0].b];
    };

    test('the latest start wins, equal starts go to the later record, OFF and gaps are dark', () => {
        const table = [
            [100, 2, [255, 0, 0]], [250, 2, [0, 255, 0]], [250, 40, [0, 0, 255]], [499, 1, [255, 0, 0]],
            [500, 2, [0, 0, 0]], [500, 40, [0, 0, 0]], [1000, 1, [0, 0, 0]],
        ];
        for (const [t, id, want] of table) assert.deepEqual(colourAt(t, id), want, `prop ${id} at ${t} ms`);
        assert.deepEqual(showProps(parsed), [1, 2, 40]);
        assert.equal(eventSources(parsed, 250).get(40).localMs, 50);
    });
});

describe('file against the project preview', () => {
    test('a show compiled from the project matches its preview at every sampled time', async () => {
        const doc = largeShow({ tracks: 6, clipsPerTrack: 40 });
        const parsed = parseShowBin((await compileShow(doc)).bytes);
        for (let t = 0; t < 20000; t += 137) {
            const { compared, differing } = comparePreview(parsed, doc, t);
            assert.equal(compared, 48);
            assert.deepEqual(differing, [], `at ${t} ms`);
        }
    });

    test('a group the generator cannot read shows up as differing props', async () => {
        const doc = largeShow({ tracks: 2, clipsPerTrack: 5 });
        doc.propGroups[1].ids = '14-9';
        const parsed = parseShowBin((await compileShow(doc)).bytes);
        const { differing } = comparePreview(parsed, doc, 20);
        assert.deepEqual(differing, [9, 10, 11, 12, 13, 14]);
    });

    test('without a project every lit prop differs', async () => {
        const parsed = parseShowBin(writeShowBin({ events: [{ start: 0, dur: 10, effectCode: 1, color1: 0xffffff, props: [3] }] }));
        assert.deepEqual(comparePreview(parsed, null, 5), { compared: 1, differing: [3] });
        assert.deepEqual(comparePreview(parsed, null, 50), { compared: 1, differing: [] });
    });
});
