// The recovery journal's records: differences that rebuild any edited
// document (random documents and editing sequences, fast-check: FC_SEED
// replays a run), and reading damaged journals, which recovers what is good
// and says where it stopped.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import fc from 'fast-check';

import { JOURNAL_FORMAT, applyOps, diffStates, encodeRecord, readJournal } from '../../../frontend/src/core/journalFormat.js';
import { showDocArb } from '../fixtures/showArbitraries.js';

const RUNS = { numRuns: Number(process.env.FC_RUNS) || 200 };
if (process.env.FC_SEED) RUNS.seed = Number(process.env.FC_SEED);

const clone = (v) => JSON.parse(JSON.stringify(v));

// Documents with ids everywhere, as the studio makes them.
const studioDocArb = showDocArb().map((doc) => ({
    name: 'Show',
    ...doc,
    tracks: doc.tracks.map((t, i) => ({ id: `t${i}`, label: `Track ${i}`, ...t, clips: t.clips.map((c, k) => ({ id: `c${i}_${k}`, ...c })) })),
}));

// One edit of a document, returning a new document that shares what it did not change.
const editArb = fc.oneof(
    fc.record({ kind: fc.constant('move'), pick: fc.nat(), by: fc.integer({ min: -2000, max: 2000 }) }),
    fc.record({ kind: fc.constant('add'), pick: fc.nat(), at: fc.nat(20000) }),
    fc.record({ kind: fc.constant('remove'), pick: fc.nat() }),
    fc.record({ kind: fc.constant('colour'), pick: fc.nat(), colour: fc.constantFrom('#ff0000', '#00ff00', '#123456') }),
    fc.record({ kind: fc.constant('rename'), pick: fc.nat(), name: fc.string({ maxLength: 8 }) }),
    fc.record({ kind: fc.constant('reorder') }),
    fc.record({ kind: fc.constant('cross'), pick: fc.nat() }),
    fc.record({ kind: fc.constant('settings'), value: fc.oneof(fc.constant(undefined), fc.nat(90000)) }),
);

let serial = 0;
function applyEdit(doc, edit) {
    const tracks = doc.tracks;
    if (tracks.length === 0) return doc;
    const ti = (edit.pick ?? 0) % tracks.length;
    const track = tracks[ti];
    const withTrack = (t) => ({ ...doc, tracks: tracks.map((x, i) => (i === ti ? t : x)) });
    const ci = track.clips.length ? (edit.pick ?? 0) % track.clips.length : -1;
    switch (edit.kind) {
    case 'move':
        if (ci < 0) return doc;
        return withTrack({ ...track, clips: track.clips.map((c, i) => (i === ci ? { ...c, startTime: c.startTime + edit.by } : c)) });
    case 'add':
        return withTrack({ ...track, clips: [...track.clips, { id: `n${serial++}`, type: 'solid', startTime: edit.at, duration: 1000, props: { color: '#fff' } }] });
    case 'remove':
        return ci < 0 ? doc : withTrack({ ...track, clips: track.clips.filter((_, i) => i !== ci) });
    case 'colour':
        return ci < 0 ? doc : withTrack({ ...track, clips: track.clips.map((c, i) => (i === ci ? { ...c, props: { ...c.props, color: edit.colour } } : c)) });
    case 'rename':
        return withTrack({ ...track, label: edit.name });
    case 'reorder':
        return { ...doc, tracks: [...tracks].reverse() };
    case 'cross': {
        if (ci < 0 || tracks.length < 2) return doc;
        const to = (ti + 1) % tracks.length;
        const moved = track.clips[ci];
        return { ...doc, tracks: tracks.map((t, i) => (i === ti ? { ...t, clips: t.clips.filter((_, k) => k !== ci) } : i === to ? { ...t, clips: [...t.clips, moved] } : t)) };
    }
    case 'settings': {
        const settings = { ...doc.settings };
        if (edit.value === undefined) delete settings.showDuration;
        else settings.showDuration = edit.value;
        return { ...doc, settings };
    }
    default:
        return doc;
    }
}

function journalOf(states) {
    let text = encodeRecord({ t: 'head', format: JOURNAL_FORMAT, version: 1, id: 'j', created: 1 });
    const ends = [text.length];
    text += encodeRecord({ t: 'snap', at: 2, edits: 0, state: states[0] });
    ends.push(text.length);
    for (let k = 1; k < states.length; k++) {
        text += encodeRecord({ t: 'edit', at: 2 + k, n: 1, ops: diffStates(states[k - 1], states[k]) });
        ends.push(text.length);
    }
    return { text, ends };
}

describe('differences', () => {
    test('replaying the ops of any editing sequence rebuilds each document', () => {
        fc.assert(fc.property(studioDocArb, fc.array(editArb, { maxLength: 12 }), (doc, edits) => {
            let state = { project: doc, filePath: null, audio: {} };
            const rebuilt = clone(state);
            for (const edit of edits) {
                const next = { ...state, project: applyEdit(state.project, edit) };
                applyOps(rebuilt, clone(diffStates(state, next)));
                assert.deepEqual(rebuilt, clone(next), `after ${edit.kind}`);
                state = next;
            }
        }), RUNS);
    });

    test('one clip changed among thousands gives one small op', () => {
        const clips = Array.from({ length: 5000 }, (_, i) => ({ id: `c${i}`, type: 'solid', startTime: i * 100, duration: 100, props: { color: '#ff0000' } }));
        const a = { project: { tracks: [{ id: 't', clips }] } };
        const cases = [
            ['changed', clips.map((c, i) => (i === 2500 ? { ...c, startTime: 7 } : { ...c }))],
            ['removed', clips.filter((_, i) => i !== 10).map((c) => ({ ...c }))],
            ['added', [...clips.map((c) => ({ ...c })), { id: 'new', type: 'solid', startTime: 0, duration: 1, props: {} }]],
        ];
        for (const [what, after] of cases) {
            const ops = diffStates(a, { project: { tracks: [{ id: 't', clips: after }] } });
            assert.ok(JSON.stringify(ops).length < 300, `${what}: ${JSON.stringify(ops).slice(0, 200)}`);
        }
    });
});

describe('reading damaged journals', () => {
    const states = [
        { project: { name: 'A', tracks: [{ id: 't1', clips: [] }] }, filePath: null, audio: {} },
        { project: { name: 'A', tracks: [{ id: 't1', clips: [{ id: 'c1', startTime: 0 }] }] }, filePath: null, audio: {} },
        { project: { name: 'Ä', tracks: [{ id: 't1', clips: [{ id: 'c1', startTime: 500 }] }] }, filePath: '/x.glw', audio: {} },
        { project: { name: 'Ä', tracks: [{ id: 't1', clips: [] }] }, filePath: '/x.glw', audio: { b: 'f'.repeat(64) } },
    ];
    const { text, ends } = journalOf(states);
    // The state after the last whole record within the first `length` characters.
    const expectedAt = (length) => {
        const whole = ends.filter((e) => e <= length).length; // head counts as one
        return whole >= 2 ? states[whole - 2] : null;
    };

    test('a whole journal gives the last state, its edit count and no problem', () => {
        const info = readJournal(text);
        assert.deepEqual(info.state, states[3]);
        assert.equal(info.edits, 3);
        assert.equal(info.problem, null);
    });

    test('cut anywhere: what came before the cut, and a cut-off record is reported', () => {
        for (let length = 0; length <= text.length; length++) {
            const info = readJournal(text.slice(0, length));
            assert.deepEqual(info.state, expectedAt(length), `cut at ${length}`);
            const atBoundary = ends.includes(length);
            if (length === text.length) assert.equal(info.problem, null);
            else if (atBoundary && length > ends[0]) assert.equal(info.problem, null, `cut at ${length}`);
            else assert.ok(info.problem, `cut at ${length} is reported`);
        }
    });

    test('a flipped byte anywhere stops at the record it hit, never later, never a throw', () => {
        for (let at = 0; at < text.length; at++) {
            const flipped = text.slice(0, at) + String.fromCharCode(text.charCodeAt(at) ^ 0x04) + text.slice(at + 1);
            const info = readJournal(flipped);
            const hit = ends.findIndex((e) => at < e); // record index hit
            assert.ok(info.problem, `flip at ${at}`);
            assert.deepEqual(info.state, hit >= 2 ? states[hit - 2] : null, `flip at ${at}`);
        }
    });

    test('other damage: a table', () => {
        const head = (version) => encodeRecord({ t: 'head', format: JOURNAL_FORMAT, version, id: 'j', created: 1 });
        const snap = encodeRecord({ t: 'snap', at: 2, edits: 4, state: states[1] });
        const cases = [
            ['empty', '', 'empty', null],
            ['not a journal', 'hello world\n', 'foreign', null],
            ['a newer format', head(2) + snap, 'newer', null],
            ['a huge length field', `${head(1)}9999999999 00000000 {}\n`, 'corrupt', null],
            ['an edit before any snapshot', head(1) + encodeRecord({ t: 'edit', at: 3, n: 1, ops: [] }), 'corrupt', null],
            ['an op that does not fit', head(1) + snap + encodeRecord({ t: 'edit', at: 3, n: 1, ops: [['r', ['project', 'nothing'], [0]]] }), 'corrupt', states[1]],
            ['an op into the prototype', head(1) + snap + encodeRecord({ t: 'edit', at: 3, n: 1, ops: [['s', ['__proto__', 'x'], 1]] }), 'corrupt', states[1]],
        ];
        for (const [what, damaged, kind, state] of cases) {
            const info = readJournal(damaged);
            assert.equal(info.problem?.kind, kind, what);
            assert.deepEqual(info.state, state, what);
            assert.equal(typeof info.problem.message, 'string');
        }
        assert.equal(({}).x, undefined, 'nothing reached the prototype');
    });
});
