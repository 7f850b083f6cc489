// The compiled show against the preview, over random documents (fast-check,
// which shrinks a failing document and prints its seed; FC_SEED=<seed> replays
// one run): no prop has two records at one moment, at sampled times each prop's
// record is the clip the preview's field view shows on it (OFF or nothing where
// it shows none), and shows in which the per-track layout already gives each
// prop one record at a time keep those bytes exactly.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import fc from 'fast-check';

import { parseShowBin, validateShowBin } from '../../../frontend/src/core/showBinParser.js';
import { propSources } from '../../../frontend/src/views/previewScene.js';
import { comparePreview } from '../../../frontend/src/views/showPlayback.js';
import { compileShow } from '../fixtures/showBin.js';
import { PROP_RANGE, disjointShowDocArb, showDocArb } from '../fixtures/showArbitraries.js';
import { OFF_LOOK, recordLook, trackLayoutRecords, trackLayoutShowBin } from '../fixtures/trackLayout.js';

const RUNS = { numRuns: Number(process.env.FC_RUNS) || 150 };
if (process.env.FC_SEED) RUNS.seed = Number(process.env.FC_SEED);

const covers = (e, id, t) => e.start <= t && t < e.start + e.dur && ((e.propMask[(id - 1) >>> 5] >>> ((id - 1) & 31)) & 1) === 1;
const lookOf = (e) => ({ effectCode: e.effectCode, speed: e.speed, width: e.width, color1: e.color1, color2: e.color2 });

/** The first prop that two records cover at one moment, with the two records; or null. */
function propCoveredTwice(records, hasProp) {
    for (let id = 1; id <= 224; id++) {
        const spans = records.filter((r) => r.dur > 0 && hasProp(r, id)).sort((a, b) => a.start - b.start);
        for (let k = 1; k < spans.length; k++) {
            if (spans[k].start < spans[k - 1].start + spans[k - 1].dur) return { id, a: spans[k - 1], b: spans[k] };
        }
    }
    return null;
}
const eventHasProp = (e, id) => ((e.propMask[(id - 1) >>> 5] >>> ((id - 1) & 31)) & 1) === 1;
const layoutHasProp = (r, id) => r.props.includes(id);

/** Times worth looking at: every boundary of a record or clip, a millisecond either side, and a coarse grid. */
function sampleTimes(doc, parsed) {
    const times = new Set([0]);
    const near = (t) => { for (const d of [-1, 0, 1]) if (t + d >= 0) times.add(t + d); };
    for (const e of parsed.events) { near(e.start); near(e.start + e.dur); }
    for (const track of doc.tracks) for (const c of track.clips) { near(c.startTime); near(c.startTime + c.duration); }
    for (let t = 250; t < 24000; t += 750) times.add(t);
    return [...times].sort((a, b) => a - b);
}

async function compiled(doc) {
    const { bytes } = await compileShow(doc);
    const parsed = parseShowBin(bytes);
    assert.equal(parsed.error, undefined);
    return { bytes, parsed };
}

describe('records against the preview', () => {
    test('no prop has two records at one moment, and each plays the clip the preview shows', async () => {
        await fc.assert(fc.asyncProperty(showDocArb(), async (doc) => {
            const { parsed } = await compiled(doc);
            const twice = propCoveredTwice(parsed.events, eventHasProp);
            assert.equal(twice, null, `prop ${twice && twice.id} is covered by records ${twice && twice.a.index} and ${twice && twice.b.index}`);
            assert.deepEqual(validateShowBin(parsed).filter((m) => /overlap/i.test(m.message)), []);
            for (const t of sampleTimes(doc, parsed)) {
                const preview = propSources(doc, t);
                for (let id = 1; id <= PROP_RANGE; id++) {
                    const running = parsed.events.filter((e) => covers(e, id, t));
                    const shown = preview.get(id);
                    const where = `prop ${id} at ${t} ms`;
                    if (shown) {
                        assert.equal(running.length, 1, where);
                        assert.deepEqual(lookOf(running[0]), recordLook(shown.clip), where);
                    } else if (running.length > 0) {
                        assert.deepEqual(lookOf(running[0]), OFF_LOOK, `${where}: the preview shows nothing`);
                    }
                }
            }
        }), RUNS);
    });

    test('the Play view finds no differing prop, for every effect type', async () => {
        await fc.assert(fc.asyncProperty(showDocArb(), async (doc) => {
            const { parsed } = await compiled(doc);
            for (const t of sampleTimes(doc, parsed)) {
                assert.deepEqual(comparePreview(parsed, doc, t).differing, [], `at ${t} ms`);
            }
        }), RUNS);
    });
});

describe('shows without shared props', () => {
    // The per-track layout of tests/js/fixtures/trackLayout.js gave the same bytes
    // as the generator before props were resolved one by one (checked on 4,000
    // random documents of these two kinds when the resolution was written).
    test('disjoint groups and clips one after another: the per-track layout, byte for byte', async () => {
        await fc.assert(fc.asyncProperty(disjointShowDocArb(), async (doc) => {
            assert.equal(propCoveredTwice(trackLayoutRecords(doc), layoutHasProp), null, 'the document covers no prop twice');
            const { bytes } = await compiled(doc);
            assert.deepEqual(bytes, trackLayoutShowBin(doc));
        }), RUNS);
    });

    test('any document whose per-track layout covers no prop twice keeps that layout', async () => {
        let kept = 0;
        await fc.assert(fc.asyncProperty(showDocArb(), async (doc) => {
            if (propCoveredTwice(trackLayoutRecords(doc), layoutHasProp)) return;
            kept++;
            const { bytes } = await compiled(doc);
            assert.deepEqual(bytes, trackLayoutShowBin(doc));
        }), { ...RUNS, numRuns: 3 * RUNS.numRuns });
        assert.ok(kept > 0, 'some documents had no shared props');
    });
});

test('the issue\'s show: a gap on the odd props shows the chase on all props, and the Play view agrees', async () => {
    const chase = { type: 'chase', startTime: 0, duration: 10000, props: { color: '#00ff00', speed: 1, width: 0.1 } };
    const doc = {
        settings: { showDuration: 10000 },
        propGroups: [{ id: 'all', ids: '1-18' }, { id: 'odd', ids: '1,3,5,7,9,11,13,15,17' }],
        tracks: [
            { type: 'led', groupId: 'odd', clips: [{ type: 'solid', startTime: 0, duration: 6000, props: { color: '#ff0000' } }] },
            { type: 'led', groupId: 'all', clips: [chase] },
        ],
        cues: [],
    };
    const { parsed } = await compiled(doc);
    const at7s = propSources(doc, 7000);
    assert.equal(at7s.size, 18, 'the preview lights every prop at 7.0 s');
    for (let id = 1; id <= 18; id++) {
        const running = parsed.events.filter((e) => covers(e, id, 7000));
        assert.equal(running.length, 1, `prop ${id}`);
        assert.deepEqual(lookOf(running[0]), recordLook(chase), `prop ${id} plays the chase`);
    }
    // The even props play the chase from its start; on the odd ones it starts
    // at 6.0 s, in the file and in the preview alike.
    for (const t of [5000, 6000, 7000, 9999]) assert.deepEqual(comparePreview(parsed, doc, t).differing, [], `at ${t} ms`);
    const odd = at7s.get(1);
    const even = at7s.get(2);
    assert.deepEqual([odd.localMs, odd.durationMs], [1000, 4000], 'the odd props follow the chase from 6.0 s');
    assert.deepEqual([even.localMs, even.durationMs], [7000, 10000], 'the even props follow it from its start');
    assert.deepEqual(validateShowBin(parsed).filter((m) => /overlap/i.test(m.message)), []);
});
