// The page's recovery journal over an in-memory store: what it writes always
// reads back as the document it journaled (random editing sequences with
// flushes anywhere, fast-check; FC_SEED replays), it goes when the project is
// saved or discarded, audio is kept once, and a failing store is reported once.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import fc from 'fast-check';

import { StateManager, createInitialState } from '../../../frontend/src/core/StateManager.js';
import { readJournal } from '../../../frontend/src/core/journalFormat.js';
import { RecoveryJournal } from '../../../frontend/src/services/RecoveryJournal.js';

const RUNS = { numRuns: Number(process.env.FC_RUNS) || 60 };
if (process.env.FC_SEED) RUNS.seed = Number(process.env.FC_SEED);

function memoryStore() {
    const files = new Map();
    const audio = new Map();
    const calls = [];
    return {
        files, audio, calls, failWith: null,
        async append(id, text) { calls.push('append'); if (this.failWith) throw new Error(this.failWith); files.set(id, (files.get(id) || '') + text); },
        async replace(id, text) { calls.push('replace'); if (this.failWith) throw new Error(this.failWith); files.set(id, text); },
        async remove(id) { calls.push('remove'); files.delete(id); for (const k of [...audio.keys()]) if (k.startsWith(`${id}/`)) audio.delete(k); },
        async putAudio(id, hash, dataUrl) { calls.push('audio'); audio.set(`${id}/${hash}`, dataUrl); },
    };
}

function setup() {
    const stateManager = new StateManager(createInitialState());
    const store = memoryStore();
    const errors = [];
    const journal = new RecoveryJournal({
        stateManager, store, setTimer: () => 1, clearTimer: () => {}, now: () => 1000, newId: () => 'j1', onError: (e) => errors.push(e.message),
    }).start();
    const edit = (fn) => stateManager.update((s) => { fn(s); s.isDirty = true; });
    return { stateManager, store, journal, errors, edit };
}

const recorded = (store) => readJournal(store.files.get('j1'));

describe('recovery journal', () => {
    test('nothing is written while the document is clean; the first change writes a snapshot, later ones differences', async () => {
        const { store, journal, edit, stateManager } = setup();
        await journal.flush();
        assert.deepEqual(store.calls, []);
        edit((s) => { s.project.name = 'Harbour'; });
        await journal.flush();
        edit((s) => { s.project.tracks[1].clips.push({ id: 'c1', type: 'solid', startTime: 0, duration: 1000, props: {} }); });
        edit((s) => { s.project.tracks[1].clips[0].startTime = 500; });
        await journal.flush();
        assert.deepEqual(store.calls, ['replace', 'append']);
        const info = recorded(store);
        assert.equal(info.problem, null);
        assert.equal(info.edits, 3);
        assert.deepEqual(info.state.project, JSON.parse(JSON.stringify(stateManager.get('project'))));
        assert.deepEqual(journal.durable, { edits: 3, at: 1000 });
    });

    test('saving (clean again) removes the journal, and the next change starts a new one', async () => {
        const { store, journal, edit, stateManager } = setup();
        edit((s) => { s.project.name = 'A'; });
        await journal.flush();
        stateManager.update((s) => { s.isDirty = false; s.filePath = '/shows/a.glw'; }, { skipHistory: true });
        await journal.flush();
        assert.equal(store.files.size, 0);
        edit((s) => { s.project.name = 'B'; });
        await journal.flush();
        assert.equal(recorded(store).state.filePath, '/shows/a.glw');
        assert.equal(recorded(store).edits, 1);
        await journal.discard();
        assert.equal(store.files.size, 0);
    });

    test('a save that lands while the first snapshot is written still removes the journal', async () => {
        const { store, journal, edit, stateManager } = setup();
        const replace = store.replace.bind(store);
        store.replace = async (id, text) => {
            // The user saves while the snapshot is on its way.
            stateManager.update((s) => { s.isDirty = false; }, { skipHistory: true });
            await replace(id, text);
        };
        edit((s) => { s.project.name = 'A'; });
        await journal.flush();
        await journal.chain; // the write the save asked for, right after
        assert.equal(store.files.size, 0);
        assert.equal(journal.timer, null, 'nothing left waiting');
        assert.equal(journal.pending, 0);
    });

    test('audio is kept once by its hash, named in the state, and goes with the journal', async () => {
        const { store, journal, edit } = setup();
        const dataUrl = 'data:audio/wav;base64,UklGRg==';
        edit((s) => {
            s.audioLibrary = { a1: dataUrl };
            s.project.tracks[0].clips.push({ id: 'c1', type: 'audio', startTime: 0, duration: 1000, bufferId: 'a1', props: {} });
        });
        await journal.flush();
        edit((s) => { s.project.tracks[0].clips[0].startTime = 20; });
        await journal.flush();
        assert.equal(store.calls.filter((c) => c === 'audio').length, 1);
        const hash = recorded(store).state.audio.a1;
        assert.match(hash, /^[0-9a-f]{64}$/);
        assert.equal(store.audio.get(`j1/${hash}`), dataUrl);
        await journal.discard();
        assert.equal(store.audio.size, 0);
    });

    test('a failing store is reported once until a write succeeds', async () => {
        const { store, journal, edit, errors } = setup();
        store.failWith = 'disk full';
        edit((s) => { s.project.name = 'A'; });
        await journal.flush();
        edit((s) => { s.project.name = 'B'; });
        await journal.flush();
        assert.deepEqual(errors, ['disk full']);
        store.failWith = null;
        await journal.flush();
        assert.equal(recorded(store).state.project.name, 'B');
    });

    test('any editing sequence, flushed anywhere, reads back as the document', async () => {
        const step = fc.oneof(
            fc.record({ kind: fc.constant('add'), at: fc.nat(60000) }),
            fc.record({ kind: fc.constant('move'), pick: fc.nat(), to: fc.nat(60000) }),
            fc.record({ kind: fc.constant('remove'), pick: fc.nat() }),
            fc.record({ kind: fc.constant('track') }),
            fc.record({ kind: fc.constant('flush') }),
        );
        await fc.assert(fc.asyncProperty(fc.array(step, { maxLength: 25 }), async (steps) => {
            const { store, journal, edit, stateManager } = setup();
            let n = 0;
            for (const s of steps) {
                if (s.kind === 'flush') { await journal.flush(); continue; }
                edit((d) => {
                    const clips = d.project.tracks[1].clips;
                    if (s.kind === 'add') clips.push({ id: `c${n++}`, type: 'chase', startTime: s.at, duration: 3000, props: { color: '#00ff00' } });
                    else if (s.kind === 'move' && clips.length) clips[s.pick % clips.length].startTime = s.to;
                    else if (s.kind === 'remove' && clips.length) clips.splice(s.pick % clips.length, 1);
                    else if (s.kind === 'track') d.project.tracks.push({ id: `t${n++}`, type: 'led', label: 'X', clips: [], groupId: null });
                });
            }
            await journal.flush();
            if (!stateManager.get('isDirty')) return;
            const info = recorded(store);
            assert.equal(info.problem, null);
            assert.deepEqual(info.state.project, JSON.parse(JSON.stringify(stateManager.get('project'))));
            assert.equal(info.edits, steps.filter((s) => s.kind !== 'flush').length);
        }), RUNS);
    });
});
