import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { StateManager, createInitialState } from '../../../frontend/src/core/StateManager.js';
import { TimelineController, createIdFactory } from '../../../frontend/src/controllers/TimelineController.js';
import { distinctTrackLabel, trackAccepts } from '../../../frontend/src/core/clips.js';
import { getSnappedTime, snapToBeats } from '../../../frontend/src/core/snapping.js';

/** Error handler stand-in: records notices as [kind, text, logged]. */
function fakeNotices() {
    const notices = [];
    return {
        notices,
        handle(error, { prefix = 'Error', log = true } = {}) {
            const message = prefix ? `${prefix}: ${error}` : String(error);
            notices.push(['error', message, log]);
            return { success: false, message };
        },
        handleValidationError(validation, context) {
            return this.handle(validation.error, { prefix: context });
        },
        success(message) {
            notices.push(['success', message]);
            return { success: true, message };
        },
    };
}

const clip = (id, startTime, duration = 1000, type = 'solid') => ({ id, type, startTime, duration, props: { color: '#ff0000' } });
const audioClip = (id, startTime, duration = 1000) => ({ id, type: 'audio', startTime, duration, bufferId: 'b1', props: { name: 'song.wav' } });

/** Store with tracks t1 (audio) and t2 (led) and the given clips, and a controller over it. */
function setup({ audio = [], led = [], extra = [], selection = [], ui = {} } = {}) {
    const state = createInitialState();
    state.project.tracks[0].clips = audio;
    state.project.tracks[1].clips = led;
    state.project.tracks.push(...extra);
    state.selection = selection;
    Object.assign(state.ui, ui);
    const store = new StateManager(state);
    // The store paths an operation changes, as the views that draw them hear it.
    const events = [];
    for (const path of ['project.tracks', 'selection', 'playback.currentTime', 'ui.zoom', 'ui.gridSize']) {
        store.subscribeTo(path, () => events.push(path));
    }
    let clock = 1734185296123;
    let beats = { beats: [], bars: [] };
    let seed = 0;
    const errors = fakeNotices();
    const controller = new TimelineController(store, errors, {
        getBeatPoints: () => beats,
        now: () => clock,
        random: () => ((seed++ * 0.137) % 1) + 0.0001,
    });
    let notified = 0;
    store.subscribe(() => notified++);
    return {
        store, controller, events, notices: errors.notices,
        tick: (ms = 1) => { clock += ms; },
        setBeats: (b) => { beats = b; },
        steps: () => store.getHistoryInfo().undoCount,
        notified: () => notified,
        ids: (trackIndex) => store.state.project.tracks[trackIndex].clips.map((c) => c.id),
        starts: (trackIndex) => store.state.project.tracks[trackIndex].clips.map((c) => c.startTime),
    };
}

describe('getSnappedTime', () => {
    const cases = [
        [[1234, { snapEnabled: false, gridSize: 500 }], 1234],
        [[1234, { snapEnabled: true, gridSize: 500 }], 1000],
        [[1250, { snapEnabled: true, gridSize: 500 }], 1500],
        [[1500, { snapEnabled: true, gridSize: 1000 }], 2000],
        [[1499, { snapEnabled: true, gridSize: 1000 }], 1000],
        [[1234, { snapEnabled: true, gridSize: 0 }], 1000],
        [[1734, { snapEnabled: true }], 2000],
        [[1734, { snapEnabled: true, gridSize: '250' }], 2000],
        [[-400, { snapEnabled: true, gridSize: 1000 }], -0],
        [[-500, { snapEnabled: true, gridSize: 1000 }], -0],
        [[-600, { snapEnabled: true, gridSize: 1000 }], -1000],
        [[1234], 1234],
        [[1234, null], 1234],
        [[1234, true, 250], 1250],
        [[1234, 1, undefined], 1000],
        [[1234, false, 250], 1234],
    ];
    for (const [args, expected] of cases) {
        it(`${JSON.stringify(args)} → ${expected}`, () => {
            assert.equal(getSnappedTime(...args), expected);
        });
    }
});

describe('ids and track rules', () => {
    it('have the stated forms and stay unique within one millisecond', () => {
        let r = 0;
        const ids = createIdFactory({ now: () => 1000, random: () => [0.5, 0.123456789][r++ % 2] });
        assert.deepEqual([ids.track(), ids.track(), ids.audioClip(), ids.audioBuffer(), ids.audioBuffer()],
            ['t1000', 't1001', 'c1000', 'audio_1000', 'audio_1001']);
        for (let i = 0; i < 20; i++) assert.match(ids.clip(), /^c1000_[0-9a-z]{1,9}$/);
        const real = createIdFactory();
        assert.match(real.clip(), /^c\d{13}_[0-9a-z]{9}$/);
    });

    it('audio tracks take audio clips, LED tracks every other type, other tracks nothing', () => {
        const table = [['audio', 'audio', true], ['audio', 'solid', false], ['led', 'solid', true], ['led', 'audio', false], ['dmx', 'solid', false]];
        for (const [track, type, ok] of table) assert.equal(trackAccepts(track, type), ok, `${track} ← ${type}`);
    });
});

describe('tracks', () => {
    it('addTrack appends LED and audio tracks with their labels and groups, one step each', () => {
        const t = setup();
        assert.equal(t.controller.addTrack('led'), 't1734185296123');
        t.tick();
        t.controller.addTrack('audio');
        const added = t.store.state.project.tracks.slice(2);
        assert.deepEqual(added, [
            { id: 't1734185296123', type: 'led', label: 'LED Track', clips: [], groupId: 'g_all' },
            // The first audio track is "Audio Track" already.
            { id: 't1734185296124', type: 'audio', label: 'Audio Track 2', clips: [], groupId: null },
        ]);
        assert.equal(t.store.get('isDirty'), true);
        assert.equal(t.steps(), 2);
        assert.deepEqual(t.notices, [['success', 'LED track added'], ['success', 'AUDIO track added']]);
        assert.deepEqual(t.events, ['project.tracks', 'project.tracks']);
        t.store.undo();
        assert.equal(t.store.state.project.tracks.length, 3);
    });

    it('new tracks take the first free number after their kind\'s name', () => {
        const labels = (names) => names.map((label, i) => ({ id: `x${i}`, label }));
        // [labels present, base, expected]
        const cases = [
            [[], 'LED Track', 'LED Track'],
            [['LED Track'], 'LED Track', 'LED Track 2'],
            [['LED Track', 'LED Track 2', 'LED Track 4'], 'LED Track', 'LED Track 3'],
            [['LED Track 2'], 'LED Track', 'LED Track'],
            [[' LED Track '], 'LED Track', 'LED Track 2'],
            [['LED Track', null], 'Audio Track', 'Audio Track'],
        ];
        for (const [present, base, expected] of cases) assert.equal(distinctTrackLabel(labels(present), base), expected, JSON.stringify(present));
        const t = setup();
        const ids = [1, 2, 3].map(() => { t.tick(); return t.controller.addTrack('led'); });
        const byId = new Map(t.store.state.project.tracks.map((tr) => [tr.id, tr.label]));
        assert.deepEqual(ids.map((id) => byId.get(id)), ['LED Track', 'LED Track 2', 'LED Track 3']);
    });

    it('deleteTrack removes the track with its clips and their selection; undo brings both back', () => {
        const t = setup({ led: [clip('c1', 0), clip('c2', 2000)], audio: [audioClip('a1', 0)], selection: ['c1', 'a1'] });
        t.controller.deleteTrack('t2');
        assert.deepEqual(t.store.state.project.tracks.map((x) => x.id), ['t1']);
        assert.deepEqual(t.store.get('selection'), ['a1']);
        assert.equal(t.store.get('isDirty'), true);
        assert.deepEqual([t.steps(), t.notices, t.events], [1, [], ['project.tracks', 'selection']]);
        t.store.undo();
        assert.deepEqual(t.ids(1), ['c1', 'c2']);
        assert.deepEqual(t.store.get('selection'), ['c1', 'a1']);
    });

    it('deleteTrack of an unknown track leaves the document clean', () => {
        const t = setup();
        t.controller.deleteTrack('nope');
        assert.equal(t.store.state.project.tracks.length, 2);
        assert.equal(t.store.get('isDirty'), false);
    });
});

describe('addClip', () => {
    const cases = [
        ['an LED clip on an LED track', 't2', clip('n1', 0), { success: true }, null],
        ['an audio clip on an audio track', 't1', audioClip('n1', 0), { success: true }, null],
        ['an invalid clip', 't2', clip('n1', 0, 50), null, ['error', 'Add Clip: Invalid duration: Duration must be at least 100ms', true]],
        ['a clip without id', 't2', { ...clip('', 0) }, null, ['error', 'Add Clip: Clip must have an id', true]],
        ['an unknown track', 'tx', clip('n1', 0), null, ['error', 'Add Clip: Track not found', true]],
        ['an LED clip on an audio track', 't1', clip('n1', 0), null, ['error', 'Add Clip: LED clips can only be placed on LED tracks', false]],
        ['an audio clip on an LED track', 't2', audioClip('n1', 0), null, ['error', 'Add Clip: Audio clips can only be placed on audio tracks', false]],
        ['a clip on a track of another type', 't9', clip('n1', 0), null, ['error', 'Add Clip: Audio clips can only be placed on audio tracks', false]],
    ];
    for (const [name, trackId, newClip, result, notice] of cases) {
        it(name, () => {
            const t = setup({ extra: [{ id: 't9', type: 'dmx', label: 'X', clips: [] }] });
            const r = t.controller.addClip(trackId, newClip);
            if (notice) {
                assert.deepEqual(t.notices, [notice]);
                assert.deepEqual(r, { success: false, message: notice[1] });
                assert.deepEqual([t.steps(), t.events, t.store.get('isDirty')], [0, [], false]);
            } else {
                assert.deepEqual(r, result);
                const index = trackId === 't1' ? 0 : 1;
                assert.deepEqual(t.store.state.project.tracks[index].clips, [newClip]);
                assert.deepEqual([t.steps(), t.events, t.store.get('isDirty'), t.notices], [1, ['project.tracks'], true, []]);
            }
        });
    }
});

describe('clip edits', () => {
    it('deleteClip removes the clip and its selection', () => {
        const t = setup({ led: [clip('c1', 0), clip('c2', 2000)], selection: ['c1', 'c2'] });
        t.controller.deleteClip('c1');
        assert.deepEqual([t.ids(1), t.store.get('selection'), t.steps(), t.events], [['c2'], ['c2'], 1, ['project.tracks', 'selection']]);
        assert.equal(t.store.get('isDirty'), true);
        // A clip that was not selected leaves the selection (and its listeners) alone.
        t.events.length = 0;
        t.controller.deleteClip('c2');
        t.controller.selectClips([]);
        t.events.length = 0;
        t.controller.deleteClip('zz');
        assert.deepEqual(t.events, []);
    });

    it('deleteSelected removes every selected clip in one step with its notice; undo restores them selected', () => {
        const t = setup({ led: [clip('c1', 0), clip('c2', 2000), clip('c3', 4000)], audio: [audioClip('a1', 0)], selection: ['c3', 'a1'] });
        t.controller.deleteSelected();
        assert.deepEqual([t.ids(0), t.ids(1), t.store.get('selection')], [[], ['c1', 'c2'], []]);
        assert.deepEqual([t.steps(), t.notices, t.events], [1, [['success', 'Deleted 2 clip(s)']], ['project.tracks', 'selection']]);
        t.store.undo();
        assert.deepEqual([t.ids(0), t.ids(1), t.store.get('selection')], [['a1'], ['c1', 'c2', 'c3'], ['c3', 'a1']]);
    });

    it('deleteSelected with nothing selected does nothing at all', () => {
        const t = setup({ led: [clip('c1', 0)] });
        t.controller.deleteSelected();
        assert.deepEqual([t.steps(), t.notices, t.events, t.notified()], [0, [], [], 0]);
    });

    it('updateClip merges fields, replaces props whole, and is one undoable step', () => {
        const t = setup({ led: [clip('c1', 0), clip('c2', 2000)] });
        const before = t.store.state.project.tracks[1].clips[1];
        t.controller.updateClip('c1', { startTime: 500, props: { rate: 3 } });
        assert.deepEqual(t.store.state.project.tracks[1].clips[0], { id: 'c1', type: 'solid', startTime: 500, duration: 1000, props: { rate: 3 } });
        assert.equal(t.store.state.project.tracks[1].clips[1], before, 'other clips are shared, not copied');
        assert.deepEqual([t.steps(), t.events, t.store.get('isDirty')], [1, ['project.tracks'], true]);
        t.store.undo();
        assert.equal(t.store.state.project.tracks[1].clips[0].startTime, 0);
    });

    it('updateClip of an unknown clip records a step but leaves the document clean', () => {
        const t = setup({ led: [clip('c1', 0)] });
        t.controller.updateClip('zz', { startTime: 5 });
        assert.deepEqual([t.steps(), t.store.get('isDirty'), t.events], [1, false, []]);
    });
});

describe('moveClipsToTrack', () => {
    const extra = [{ id: 't3', type: 'led', label: 'Second', clips: [clip('d1', 0)], groupId: 'g_all' }];
    const cases = [
        ['two LED clips to another LED track', ['c2', 'c1'], 't3', { success: true, movedCount: 2 }, [[], ['d1', 'c2', 'c1']]],
        ['an LED clip to an audio track', ['c1'], 't1', { success: false, message: 'Clips can only be moved between tracks of the same type' }, null],
        ['a clip to its own track', ['c1'], 't2', { success: false, message: 'No clips to move' }, null],
        ['unknown clips', ['zz'], 't3', { success: false, message: 'No clips to move' }, null],
        ['to a missing track', ['c1'], 'tx', { success: false, message: 'Target track not found' }, null],
        ['a mix: the compatible one moves', ['a1', 'c1'], 't3', { success: true, movedCount: 1 }, [['c2'], ['d1', 'c1']]],
    ];
    for (const [name, ids, target, result, after] of cases) {
        it(name, () => {
            const t = setup({ led: [clip('c1', 0), clip('c2', 2000)], audio: [audioClip('a1', 0)], extra });
            assert.deepEqual(t.controller.moveClipsToTrack(ids, target), result);
            if (after) {
                assert.deepEqual([t.ids(1), t.ids(2)], after);
                assert.deepEqual([t.steps(), t.events, t.store.get('isDirty')], [1, ['project.tracks'], true]);
                t.store.undo();
                assert.deepEqual(t.ids(1), ['c1', 'c2']);
            } else {
                assert.deepEqual([t.steps(), t.events, t.notices], [0, [], []]);
            }
        });
    }
});

describe('selection', () => {
    const cases = [
        ['replaces', ['c1'], [['c2', 'c3']], ['c2', 'c3']],
        ['takes one id', ['c1'], ['c2'], ['c2']],
        ['toggles off and on', ['c1'], ['c1', true], []],
        ['toggles a list', ['c1', 'c2'], [['c2', 'c3'], true], ['c1', 'c3']],
        ['adds the missing', ['c1'], [['c2', 'c1'], false, true], ['c1', 'c2']],
    ];
    for (const [name, start, args, expected] of cases) {
        it(`selectClips ${name}, without a step, with its event`, () => {
            const t = setup({ selection: start });
            t.controller.selectClips(...args);
            assert.deepEqual(t.store.get('selection'), expected);
            assert.deepEqual([t.steps(), t.events, t.notified()], [0, ['selection'], 1]);
        });
    }

    it('toggling twice restores; clearSelection empties', () => {
        const t = setup({ selection: ['c1'] });
        t.controller.selectClips('c1', true);
        t.controller.selectClips('c1', true);
        assert.deepEqual(t.store.get('selection'), ['c1']);
        t.controller.clearSelection();
        assert.deepEqual(t.store.get('selection'), []);
        assert.equal(t.events.length, 3);
    });

    it('getSelectedClips lists copies in track and clip order with their track', () => {
        const t = setup({ led: [clip('c1', 0), clip('c2', 2000)], audio: [audioClip('a1', 500)], selection: ['c2', 'a1', 'c1'] });
        const got = t.controller.getSelectedClips();
        assert.deepEqual(got.map((c) => [c.id, c.trackId]), [['a1', 't1'], ['c1', 't2'], ['c2', 't2']]);
        got[1].props.color = '#000000';
        assert.equal(t.store.state.project.tracks[1].clips[0].props.color, '#ff0000');
    });
});

describe('clipboard', () => {
    it('copy with nothing selected fails silently', () => {
        const t = setup();
        assert.deepEqual(t.controller.copySelected(), { success: false, message: 'No clips selected' });
        assert.deepEqual([t.notices, t.store.get('clipboard')], [[], null]);
    });

    it('copy stores entries by start with their track type, without a step', () => {
        const t = setup({ led: [clip('c1', 3000), clip('c2', 1000)], audio: [audioClip('a1', 2000)], selection: ['c1', 'c2', 'a1'] });
        assert.deepEqual(t.controller.copySelected(), { success: true });
        const board = t.store.get('clipboard');
        assert.deepEqual(board.map((e) => [e.id, e._trackType, 'trackId' in e]), [['c2', 'led', false], ['a1', 'audio', false], ['c1', 'led', false]]);
        assert.deepEqual([t.steps(), t.notices, t.events], [0, [['success', 'Copied 3 clip(s)']], []]);
    });

    const pasteCases = [
        ['after the latest end, snapped', [clip('c1', 0), clip('c2', 2000, 2000)], ['c1'], {}, [0, 2000, 4000]],
        ['onto an overlap when the end snaps back', [clip('c1', 0), clip('c2', 2000, 2300)], ['c1'], {}, [0, 2000, 4000]],
        ['at the exact end with snapping off', [clip('c1', 0), clip('c2', 2000, 2300)], ['c1'], { snapEnabled: false }, [0, 2000, 4300]],
        ['keeping relative offsets', [clip('c1', 0), clip('c2', 1500, 500)], ['c1', 'c2'], {}, [0, 1500, 2000, 3500]],
        ['half a grid rounds up', [clip('c1', 0, 1250)], ['c1'], { gridSize: 500 }, [0, 1500]],
    ];
    for (const [name, led, selection, ui, starts] of pasteCases) {
        it(`paste ${name}`, () => {
            const t = setup({ led, selection, ui });
            t.controller.copySelected();
            t.notices.length = 0;
            const result = t.controller.paste();
            assert.equal(result.success, true);
            assert.deepEqual(t.starts(1), starts);
            const pasted = t.store.state.project.tracks[1].clips.slice(led.length);
            for (const c of pasted) {
                assert.match(c.id, /^c\d+_[0-9a-z]{1,9}$/);
                assert.equal('_trackType' in c, false);
            }
            // The pasted clips are the selection (the view shows them); undo gives the old one back.
            assert.deepEqual([result.ids, t.store.get('selection')], [pasted.map((c) => c.id), pasted.map((c) => c.id)]);
            assert.deepEqual([t.steps(), t.notices, t.events], [1, [['success', `Pasted ${selection.length} clip(s)`]], ['project.tracks', 'selection']]);
            t.store.undo();
            assert.deepEqual(t.store.get('selection'), selection);
        });
    }

    it('paste goes to the first track of each type, and again after the new end', () => {
        const extra = [{ id: 't3', type: 'led', label: 'B', clips: [clip('d1', 0, 5000)], groupId: 'g_all' }];
        const t = setup({ led: [clip('c1', 1000)], audio: [audioClip('a1', 0, 3000)], extra, selection: ['d1', 'a1'] });
        t.controller.copySelected();
        t.controller.paste();
        // Reference start 0 (both at 0): the LED copy after t2's end (2000), the audio copy after t1's end (3000).
        assert.deepEqual([t.starts(0), t.starts(1), t.starts(2)], [[0, 3000], [1000, 2000], [0]]);
        t.controller.paste();
        assert.deepEqual([t.starts(0), t.starts(1)], [[0, 3000, 6000], [1000, 2000, 7000]]);
        t.store.undo();
        assert.deepEqual(t.starts(1), [1000, 2000]);
    });

    it('paste of an audio clip lands on the first audio track', () => {
        const t = setup({ audio: [audioClip('a1', 0, 2500)], selection: ['a1'] });
        t.controller.copySelected();
        assert.equal(t.store.get('clipboard')[0]._trackType, 'audio');
        t.controller.paste();
        assert.deepEqual(t.starts(0), [0, 3000]);
        assert.equal(t.store.state.project.tracks[0].clips[1].bufferId, 'b1');
    });

    const missing = [
        ['LED', 'led', 'No LED track available for paste'],
        ['audio', 'audio', 'No audio track available for paste'],
    ];
    for (const [name, type, message] of missing) {
        it(`paste of ${name} clips without such a track reports and changes nothing`, () => {
            const t = setup();
            const entry = type === 'audio' ? { ...audioClip('a1', 0), _trackType: 'audio' } : { ...clip('c1', 0), _trackType: 'led' };
            t.store.update((s) => {
                s.clipboard = [entry];
                s.project.tracks = s.project.tracks.filter((x) => x.type !== type);
            }, { skipHistory: true });
            const before = t.store.state;
            const r = t.controller.paste();
            assert.deepEqual(r, { success: false, message: `Error: ${message}` });
            assert.deepEqual(t.notices, [['error', `Error: ${message}`, true]]);
            assert.equal(t.store.state, before);
        });
    }

    it('paste of an empty or missing clipboard fails silently', () => {
        for (const board of [null, []]) {
            const t = setup();
            t.store.set('clipboard', board, { skipHistory: true });
            assert.deepEqual(t.controller.paste(), { success: false, message: 'Nothing to paste' });
            assert.deepEqual([t.notices, t.steps()], [[], 0]);
        }
    });

    it('duplicate puts each copy right after its source on its track; the copies become the selection', () => {
        const t = setup({ led: [clip('c1', 0), clip('c2', 5000, 500)], audio: [audioClip('a1', 200)], selection: ['c1', 'a1'] });
        const result = t.controller.duplicateSelected();
        assert.deepEqual([t.starts(0), t.starts(1)], [[200, 1200], [0, 5000, 1000]]);
        const copies = [t.ids(0)[1], t.ids(1)[2]];
        assert.deepEqual([result, t.store.get('selection')], [{ success: true, ids: copies }, copies]);
        assert.deepEqual([t.steps(), t.notices, t.events], [1, [['success', 'Duplicated 2 clip(s)']], ['project.tracks', 'selection']]);
        assert.deepEqual(t.controller.duplicateSelected.call({ getSelectedClips: () => [] }), { success: false, message: 'No clips selected' });
    });
});

describe('playhead and view settings', () => {
    const times = [[-1000, 0], [100000, 60000], [1234.5, 1234.5], [Number.NaN, 0]];
    for (const [given, stored] of times) {
        it(`setCurrentTime(${given}) stores ${stored} unrecorded, heard only by the playhead's own listeners`, () => {
            const t = setup();
            t.controller.setCurrentTime(given);
            assert.equal(t.store.get('playback.currentTime'), stored);
            // Only a new value is heard (the playhead starts at 0).
            assert.deepEqual([t.steps(), t.notified(), t.events], [0, 0, stored === 0 ? [] : ['playback.currentTime']]);
        });
    }

    const zooms = [[0.5, 1], [5, 5], [300, 200], [73, 73]];
    for (const [given, stored] of zooms) {
        it(`setZoom(${given}) stores ${stored}, notified, unrecorded`, () => {
            const t = setup();
            t.controller.setZoom(given);
            assert.equal(t.store.get('ui.zoom'), stored);
            assert.deepEqual([t.steps(), t.notified(), t.events], [0, 1, ['ui.zoom']]);
        });
    }

    it('snap and grid are stored unrecorded and notified, so the toolbar, grid and status bar follow them', () => {
        const t = setup();
        t.controller.setSnapEnabled(false);
        t.controller.setGridSize(-5);
        assert.deepEqual([t.store.get('ui.snapEnabled'), t.store.get('ui.gridSize')], [false, -5]);
        assert.deepEqual([t.steps(), t.notified(), t.events], [0, 2, ['ui.gridSize']]);
    });
});

describe('track headers', () => {
    const abc = () => setup({ extra: [{ id: 't3', type: 'led', label: 'C', clips: [], groupId: 'g_all' }] });
    const order = (t) => t.store.state.project.tracks.map((x) => x.id);
    const moves = [[0, 2, ['t2', 't3', 't1']], [2, 0, ['t3', 't1', 't2']], [1, 1, null], [5, 0, null], [-1, 0, null]];
    for (const [from, to, expected] of moves) {
        it(`moveTrack(${from}, ${to})`, () => {
            const t = abc();
            const moved = t.controller.moveTrack(from, to);
            assert.equal(moved, expected !== null);
            assert.deepEqual(order(t), expected || ['t1', 't2', 't3']);
            assert.deepEqual([t.steps(), t.events.length], expected ? [1, 1] : [0, 0]);
        });
    }

    it('renameTrack trims, refuses blanks, records a step even for the same name', () => {
        const t = setup();
        assert.equal(t.controller.renameTrack('t2', '   '), false);
        assert.equal(t.controller.renameTrack('t2', '  Stage left '), true);
        assert.equal(t.controller.renameTrack('t2', 'Stage left'), true);
        assert.equal(t.store.state.project.tracks[1].label, 'Stage left');
        assert.deepEqual([t.steps(), t.events.length, t.store.get('isDirty')], [2, 2, true]);
    });

    it('setTrackGroup is one step', () => {
        const t = setup();
        t.controller.setTrackGroup('t2', 'g_odd');
        assert.equal(t.store.state.project.tracks[1].groupId, 'g_odd');
        assert.deepEqual([t.steps(), t.events, t.store.get('isDirty')], [1, ['project.tracks'], true]);
    });
});

describe('beat grids', () => {
    it('snap to beats and their divisions once beats are known; to seconds before', () => {
        const beats = { beats: [500, 1000, 1500, 2100], bars: [500, 2100] };
        const on = (gridSize, grid = beats) => ({ snapEnabled: true, gridSize, beats: grid });
        assert.equal(getSnappedTime(1234, on('beat', null)), 1000);
        assert.equal(getSnappedTime(1234, on('beat', { beats: [500], bars: [] })), 1000, 'one beat is no grid');
        const cases = [
            [1234, 'beat', 1000], [1260, 'beat', 1500], [1234, 'beat/2', 1250], [1130, 'beat/4', 1125],
            [1790, 'beat', 1500], [1800, 'beat', 2100], [100, 'beat', 0], [2800, 'beat', 2700], [1234, 500, 1000],
            [1170, 'beat/8', 1187.5], [1200, 'bar', 500], [1400, 'bar', 2100],
        ];
        for (const [time, grid, expected] of cases) assert.equal(getSnappedTime(time, on(grid)), expected, `${time} ${grid}`);
        assert.equal(getSnappedTime(1234, { snapEnabled: false, gridSize: 'beat', beats }), 1234);
        assert.equal(snapToBeats(760, 1, [0, 500, 1000]), 1000);
    });
});

describe('placeCopies', () => {
    it('puts copies of one clip at the given starts on its track in one step, leaving out its own start', () => {
        const t = setup({ led: [clip('c1', 1000, 400)] });
        const r = t.controller.placeCopies('c1', [500, 1000, 1500, 1500, -10, 2500]);
        assert.deepEqual(r, { success: true, count: 3 });
        assert.deepEqual(t.starts(1), [1000, 500, 1500, 2500]);
        assert.deepEqual([t.steps(), t.notices, t.events], [1, [['success', 'Placed 3 copies']], ['project.tracks']]);
        assert.deepEqual(t.controller.placeCopies('c1', [1000]), { success: false, message: 'No beats to place the clip on' });
        assert.deepEqual(t.controller.placeCopies('zz', [0]), { success: false, message: 'No clip selected' });
        t.store.undo();
        assert.deepEqual(t.starts(1), [1000]);
    });
});

describe('keyboard nudges and resizes', () => {
    // [operation, dir, ui, beats, starts of the LED track after, durations after]
    const cases = [
        ['nudgeSelected', 1, { snapEnabled: false }, null, [250, 2250, 4000], [1000, 1000, 1000]],
        ['nudgeSelected', -1, { snapEnabled: false }, null, [0, 1750, 4000], [1000, 1000, 1000]],
        ['nudgeSelected', 1, { snapEnabled: true, gridSize: 500 }, null, [500, 2500, 4000], [1000, 1000, 1000]],
        ['nudgeSelected', 1, { snapEnabled: true, gridSize: 'beat' }, { beats: [0, 400, 800, 1200], bars: [0] }, [400, 2400, 4000], [1000, 1000, 1000]],
        ['resizeSelected', -1, { snapEnabled: true, gridSize: 1000 }, null, [0, 2000, 4000], [100, 100, 1000]],
        ['resizeSelected', 1, { snapEnabled: false }, null, [0, 2000, 4000], [1250, 1250, 1000]],
    ];
    for (const [operation, dir, ui, beats, starts, durations] of cases) {
        it(`${operation}(${dir}) with ${JSON.stringify(ui)}${beats ? ' on beats' : ''}`, () => {
            const t = setup({ led: [clip('c1', 0), clip('c2', 2000), clip('c3', 4000)], selection: ['c1', 'c2'], ui });
            if (beats) t.setBeats(beats);
            const other = t.store.state.project.tracks[0];
            assert.deepEqual(t.controller[operation]('c1', dir), { success: true });
            assert.deepEqual([t.starts(1), t.store.state.project.tracks[1].clips.map((c) => c.duration)], [starts, durations]);
            assert.equal(t.store.state.project.tracks[0], other, 'tracks without selected clips are shared');
            assert.deepEqual([t.steps(), t.events, t.store.get('isDirty')], [1, ['project.tracks'], true]);
        });
    }

    it('does nothing without a selection', () => {
        const t = setup({ led: [clip('c1', 0)] });
        assert.equal(t.controller.nudgeSelected('c1', 1).success, false);
        assert.deepEqual([t.steps(), t.events], [0, []]);
    });
});

describe('pointer drags', () => {
    const drag = {
        dragged: [{ id: 'c1', trackId: 't2', start: 3000, duration: 1500 }],
        mode: 'move', pressedTrackId: 't2', targetTrackId: 't3',
    };
    const withThird = () => setup({
        led: [clip('c1', 0), clip('c2', 2000)],
        extra: [{ id: 't3', type: 'led', label: 'C', clips: [clip('c9', 8000)], groupId: 'g_all' }],
    });

    it('shows a drag under way as ui.drag without a step, heard only by its own listeners', () => {
        const t = withThird();
        const heard = [];
        t.store.subscribeTo('ui.drag', (value) => heard.push(value ? 'drag' : 'none'));
        t.controller.showDrag(drag);
        assert.deepEqual(t.store.get('ui.drag'), drag);
        assert.deepEqual([t.steps(), t.notified(), t.events, heard], [0, 0, [], ['drag']]);
        t.controller.showDrag(null);
        t.controller.showDrag(null);
        assert.deepEqual(heard, ['drag', 'none'], 'clearing twice is heard once');
    });

    it('the release commits the drag as one step; undo neither keeps the move nor brings the drag back', () => {
        const t = withThird();
        t.controller.showDrag(drag);
        t.controller.commitDrag(drag);
        assert.deepEqual([t.ids(1), t.ids(2)], [['c2'], ['c9', 'c1']]);
        assert.deepEqual(t.store.state.project.tracks[2].clips[1], { ...clip('c1', 3000, 1500) });
        assert.deepEqual([t.steps(), t.store.get('ui.drag'), t.store.get('isDirty')], [1, null, true]);
        t.store.undo();
        assert.deepEqual([t.ids(1), t.ids(2), t.store.get('ui.drag') ?? null], [['c1', 'c2'], ['c9'], null]);
    });
});

describe('clip edits with and without a step', () => {
    it('updateClipProps merges parameters; record false changes the clip without a step', () => {
        const t = setup({ led: [clip('c1', 0)] });
        t.controller.updateClipProps('c1', { speed: 2 }, { record: false });
        t.controller.updateClipProps('c1', { width: 0.3 }, { record: false });
        assert.deepEqual(t.store.state.project.tracks[1].clips[0].props, { color: '#ff0000', speed: 2, width: 0.3 });
        assert.deepEqual([t.steps(), t.store.get('isDirty')], [0, true]);
        t.controller.updateClipProps('c1', { color: '#00ff00' });
        assert.equal(t.steps(), 1);
    });
});

describe('keys stop at the neighbour', () => {
    // Clips on the LED track: a 0–1000, b 1100–2100, c 3000–4000; snapping to seconds (1000 ms steps).
    const cases = [
        ['nudge right: 100 ms of room', 'nudgeSelected', 'a', 1, ['a'], [100, 1100, 3000], true],
        ['nudge left from b: 100 ms of room to a', 'nudgeSelected', 'b', -1, ['b'], [0, 1000, 3000], true],
        ['nudge right with b selected too: c holds b', 'nudgeSelected', 'a', 1, ['a', 'b'], [900, 2000, 3000], true],
        ['nudge right far from any neighbour: a whole step', 'nudgeSelected', 'c', 1, ['c'], [0, 1100, 4000], false],
        ['resize right: a grows to b', 'resizeSelected', 'a', 1, ['a'], [0, 1100, 3000], true],
    ];
    for (const [name, operation, focused, dir, selection, starts, stopped] of cases) {
        it(name, () => {
            const t = setup({ led: [clip('a', 0), clip('b', 1100), clip('c', 3000)], selection });
            const warnings = [];
            t.controller.errorHandler = { ...t.controller.errorHandler, warning: (m) => warnings.push(m), success() {}, handle() {} };
            t.controller[operation](focused, dir);
            const clips = t.store.state.project.tracks[1].clips;
            assert.deepEqual(clips.map((c) => c.startTime), starts);
            for (let i = 0; i + 1 < clips.length; i++) assert.ok(clips[i].startTime + clips[i].duration <= clips[i + 1].startTime, 'no overlap');
            assert.deepEqual(warnings, stopped ? ['Stopped at the next clip on the track'] : []);
        });
    }

    it('a clip already touching its neighbour does not move, records nothing and says why', () => {
        const t = setup({ led: [clip('a', 0), clip('b', 1000)], selection: ['a'] });
        const warnings = [];
        t.controller.errorHandler = { warning: (m) => warnings.push(m), success() {}, handle() {} };
        assert.equal(t.controller.nudgeSelected('a', 1).success, false);
        assert.deepEqual([t.starts(1), t.steps(), warnings.length], [[0, 1000], 0, 1]);
    });
});

describe('music longer than the show', () => {
    // [clip, show length after, undo steps, notice]
    const cases = [
        ['a 90 s song on a 60 s show', audioClip('s1', 0, 90000), 90000, true],
        ['a song ending past the show at 40 s', audioClip('s1', 40000, 30000.4), 70001, true],
        ['a song within the show', audioClip('s1', 0, 30000), 60000, false],
        ['an LED clip past the show', clip('l1', 59000, 5000), 60000, false],
    ];
    for (const [name, added, length, told] of cases) {
        it(name, () => {
            const t = setup();
            const infos = [];
            t.controller.errorHandler = { ...t.controller.errorHandler, info: (m) => infos.push(m) };
            assert.deepEqual(t.controller.addClip(added.type === 'audio' ? 't1' : 't2', added), { success: true });
            assert.deepEqual([t.store.get('project.duration'), t.steps()], [length, 1]);
            assert.equal(infos.length, told ? 1 : 0);
            if (told) assert.match(infos[0], /^Show length set to \d\d:\d\d\.\d\d to hold the music \(it was 01:00\.00\)$/);
            t.store.undo();
            assert.deepEqual([t.store.get('project.duration'), t.ids(0), t.ids(1)], [60000, [], []], 'one undo takes the clip and the length back');
        });
    }
});

describe('new music on a track that has music', () => {
    it('replaceClips puts the new clip in place of the old ones in one step; undo brings them back', () => {
        const t = setup({ audio: [audioClip('old1', 0, 30000), audioClip('old2', 30000, 10000)], selection: ['old2'] });
        assert.deepEqual(t.controller.replaceClips('t1', audioClip('new', 0, 90000)), { success: true });
        assert.deepEqual([t.ids(0), t.store.get('selection'), t.store.get('project.duration'), t.steps()], [['new'], [], 90000, 1]);
        t.store.undo();
        assert.deepEqual([t.ids(0), t.store.get('selection'), t.store.get('project.duration')], [['old1', 'old2'], ['old2'], 60000]);
    });

    it('refuses an LED track and an unknown one, changing nothing', () => {
        const t = setup({ audio: [audioClip('old1', 0)] });
        assert.equal(t.controller.replaceClips('t2', audioClip('new', 0)).success, false);
        assert.equal(t.controller.replaceClips('zz', audioClip('new', 0)).success, false);
        assert.deepEqual([t.ids(0), t.steps()], [['old1'], 0]);
    });
});
