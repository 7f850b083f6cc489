// Cue points on the real store: each operation against an unset, an active
// and a disabled cue, the refusals and their notices, clamping and rounding,
// undo steps and the store paths they change; and the generator's cue block for cues set here.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { StateManager, createInitialState } from '../../../frontend/src/core/StateManager.js';
import { CueController, CUE_COLORS, cueColor } from '../../../frontend/src/controllers/CueController.js';
import { formatCueTime } from '../../../frontend/src/core/time.js';
import { cueMenuItems, markerDragTime, rulerTime } from '../../../frontend/src/views/cueMarkers.js';
import { compileShow } from '../fixtures/showBin.js';

function fakeNotices() {
    const notices = [];
    return {
        notices,
        handle(error, { prefix = 'Error', log = true } = {}) {
            notices.push(['error', prefix ? `${prefix}: ${error}` : String(error), log]);
            return { success: false };
        },
        success(message) {
            notices.push(['success', message]);
        },
    };
}

/** Cue A active at 5000, B unset, C disabled at 20000, D unset; playhead, selections and duration as given. */
function setup({ cues = 'mixed', duration = 60000, playhead = 0, selection = [], selectedCue = null } = {}) {
    const state = createInitialState();
    state.project.duration = duration;
    if (cues === 'mixed') {
        state.project.cues = [
            { id: 'A', timeMs: 5000, enabled: true },
            { id: 'B', timeMs: null, enabled: false },
            { id: 'C', timeMs: 20000, enabled: false },
            { id: 'D', timeMs: null, enabled: false },
        ];
    } else if (cues === 'missing') {
        delete state.project.cues;
    }
    state.playback.currentTime = playhead;
    state.selection = selection;
    state.ui.selectedCue = selectedCue;
    const store = new StateManager(state);
    // The store paths each operation changes, as the views hear them.
    const events = [];
    for (const path of ['selection', 'ui.selectedCue', 'project.cues', 'playback.currentTime']) {
        store.subscribeTo(path, (value) => events.push(path === 'ui.selectedCue' && value ? `${path} ${value}` : path));
    }
    const errors = fakeNotices();
    const cues2 = new CueController(store, errors);
    const steps = () => store.getHistoryInfo().undoCount;
    const cue = (id) => store.get('project.cues')?.find((c) => c.id === id) ?? null;
    return { store, events, notices: errors.notices, cues: cues2, steps, cue };
}

describe('cue operations on unset, active and disabled cues', () => {
    // [operation, cue, result, cue afterwards, undo steps, notices]
    const cases = [
        ['setCue 7000', 'B', true, { timeMs: 7000, enabled: true }, 1, [['success', 'Cue B set at 00:07.000']]],
        ['setCue 7000', 'A', true, { timeMs: 7000, enabled: true }, 1, [['success', 'Cue A set at 00:07.000']]],
        ['setCue 7000', 'C', true, { timeMs: 7000, enabled: true }, 1, [['success', 'Cue C set at 00:07.000']]],
        ['clearCue', 'A', true, { timeMs: null, enabled: false }, 1, [['success', 'Cue A cleared']]],
        ['clearCue', 'C', true, { timeMs: null, enabled: false }, 1, [['success', 'Cue C cleared']]],
        ['clearCue', 'B', true, { timeMs: null, enabled: false }, 1, [['success', 'Cue B cleared']]],
        ['toggleCue', 'A', true, { timeMs: 5000, enabled: false }, 1, []],
        ['toggleCue', 'C', true, { timeMs: 20000, enabled: true }, 1, []],
        ['toggleCue', 'B', false, { timeMs: null, enabled: false }, 0, [['error', 'Toggle Cue: Cue B has no time set', false]]],
        ['updateCueTime 9876.6', 'A', true, { timeMs: 9877, enabled: true }, 1, []],
        ['updateCueTime 9876.6', 'C', true, { timeMs: 20000, enabled: false }, 1, []],
        ['updateCueTime 9876.6', 'B', true, { timeMs: null, enabled: false }, 1, []],
        ['jumpToCue', 'A', true, { timeMs: 5000, enabled: true }, 0, []],
        ['jumpToCue', 'B', false, { timeMs: null, enabled: false }, 0, []],
        ['jumpToCue', 'C', false, { timeMs: 20000, enabled: false }, 0, []],
    ];
    for (const [operation, id, result, after, stepCount, notices] of cases) {
        it(`${operation} ${id}`, () => {
            const t = setup({ playhead: 1000 });
            const [name, arg] = operation.split(' ');
            const before = structuredClone(t.store.get('project.cues'));
            assert.equal(arg === undefined ? t.cues[name](id) : t.cues[name](id, Number(arg)), result);
            assert.deepEqual(t.cue(id), { id, ...after });
            assert.equal(t.steps(), stepCount);
            assert.deepEqual(t.notices, notices);
            if (name === 'jumpToCue') {
                assert.equal(t.store.get('playback.currentTime'), result ? after.timeMs : 1000);
                assert.deepEqual(t.events, result ? ['playback.currentTime'] : []);
            } else {
                assert.deepEqual(t.events, stepCount ? ['project.cues'] : []);
                assert.equal(t.store.get('isDirty'), stepCount > 0);
            }
            // Undo brings the list back as it was.
            if (stepCount) {
                t.store.undo();
                assert.deepEqual(t.store.get('project.cues'), before);
            }
        });
    }
});

describe('setCue refusals, clamping and rounding', () => {
    it('refuses an invalid id (logged) and a time past the show (not logged), changing nothing', () => {
        const t = setup();
        assert.equal(t.cues.setCue('E', 1000), false);
        assert.equal(t.cues.setCue('A', 70000), false);
        assert.equal(t.cues.setCue('A', Number.NaN), false);
        assert.deepEqual(t.notices, [
            ['error', 'Set Cue: Invalid cue ID: E', true],
            ['error', 'Set Cue: Cue time cannot exceed show duration (01:00.000)', false],
            ['error', 'Set Cue: Invalid cue time: NaN', false],
        ]);
        assert.equal(t.steps(), 0);
        assert.deepEqual(t.events, []);
        assert.equal(t.cue('A').timeMs, 5000);
    });

    it('takes the duration itself, a negative time as 0, and rounds to the millisecond', () => {
        const t = setup();
        assert.equal(t.cues.setCue('A', 60000), true);
        assert.equal(t.cues.setCue('B', -500), true);
        assert.equal(t.cues.setCue('D', 1234.5), true);
        assert.deepEqual(t.store.get('project.cues').map((c) => [c.id, c.timeMs, c.enabled]),
            [['A', 60000, true], ['B', 0, true], ['C', 20000, false], ['D', 1235, true]]);
    });

    it('a project without a length allows 60 s', () => {
        const t = setup({ duration: 0 });
        assert.equal(t.cues.setCue('A', 60001), false);
        assert.match(t.notices[0][1], /\(01:00\.000\)$/);
        assert.equal(t.cues.setCue('A', 60000), true);
    });

    it('at the playhead: 1234.6 ms becomes 1235 with its notice', () => {
        const t = setup({ playhead: 1234.6 });
        assert.equal(t.cues.setCueAtPlayhead('A'), true);
        assert.equal(t.cue('A').timeMs, 1235);
        assert.deepEqual(t.notices, [['success', 'Cue A set at 00:01.235']]);
    });

    it('a project without the cue list gets the four defaults on the first set', () => {
        const t = setup({ cues: 'missing' });
        assert.deepEqual(t.cues.getCues(), []);
        assert.equal(t.cues.getCue('A'), null);
        assert.equal(t.cues.toggleCue('A'), false);
        assert.equal(t.cues.jumpToCue('A'), false);
        assert.deepEqual(t.notices, []);
        assert.equal(t.cues.setCue('C', 3000), true);
        assert.deepEqual(t.store.get('project.cues'), [
            { id: 'A', timeMs: null, enabled: false },
            { id: 'B', timeMs: null, enabled: false },
            { id: 'C', timeMs: 3000, enabled: true },
            { id: 'D', timeMs: null, enabled: false },
        ]);
        assert.equal(t.steps(), 1);
        t.store.undo();
        assert.equal(t.store.get('project.cues'), undefined);
    });

    it('clearing an id outside A–D is refused silently; updateCueTime clamps to 0 … duration', () => {
        const t = setup();
        assert.equal(t.cues.clearCue('E'), false);
        assert.deepEqual([t.notices, t.steps()], [[], 0]);
        t.cues.updateCueTime('A', 99999);
        assert.equal(t.cue('A').timeMs, 60000);
        t.cues.updateCueTime('A', -3);
        assert.equal(t.cue('A').timeMs, 0);
    });
});

describe('cue selection', () => {
    it('selecting a cue empties the clip selection without a step; clearing the selected cue deselects it', () => {
        const t = setup({ selection: ['c1', 'c2'] });
        t.cues.selectCue('A');
        assert.deepEqual([t.store.get('selection'), t.cues.getSelectedCue(), t.steps()], [[], 'A', 0]);
        assert.deepEqual(t.events, ['selection', 'ui.selectedCue A']);
        t.events.length = 0;
        t.cues.clearCue('A');
        assert.equal(t.cues.getSelectedCue(), null);
        assert.deepEqual(t.events, ['project.cues', 'ui.selectedCue']);
        // Any id is accepted; null deselects and leaves clips alone.
        t.cues.selectCue('Z');
        assert.equal(t.cues.getSelectedCue(), 'Z');
        t.cues.selectCue(null);
        assert.equal(t.cues.getSelectedCue(), null);
    });

    it('a cue added to the selected clips keeps them', () => {
        const t = setup({ selection: ['c1', 'c2'] });
        t.cues.selectCue('B', { keepClips: true });
        assert.deepEqual([t.store.get('selection'), t.cues.getSelectedCue(), t.steps()], [['c1', 'c2'], 'B', 0]);
        assert.deepEqual(t.events, ['ui.selectedCue B']);
    });

    it('undo brings the cue selection back as it was in the snapshot', () => {
        const t = setup({ selectedCue: 'C' });
        t.cues.setCue('A', 1000);
        t.cues.selectCue('B');
        t.store.undo();
        assert.equal(t.cues.getSelectedCue(), 'C');
    });
});

describe('cue texts and colours', () => {
    it('MM:SS.mmm and the colours by id', () => {
        assert.deepEqual([65250, 60000, 0, 1234.6, 3600000].map(formatCueTime), ['01:05.250', '01:00.000', '00:00.000', '00:01.235', '60:00.000']);
        assert.deepEqual({ ...CUE_COLORS }, { A: '#ef4444', B: '#22c55e', C: '#3b82f6', D: '#f97316' });
        assert.deepEqual(['A', 'D', 'E', 'toString'].map(cueColor), ['#ef4444', '#f97316', '#888', '#888']);
    });
});

describe('ruler arithmetic', () => {
    it('drag times are clamped then snapped (grid 1000 when unset, beat grids by name); menu texts by cue state', () => {
        const view = { rulerLeft: 100, zoom: 50, duration: 60000, snapEnabled: true, gridSize: 500 };
        assert.equal(rulerTime(717, 100, 50), 12340);
        assert.deepEqual([717, 50, 5000].map((x) => markerDragTime(x, view)), [12500, 0, 60000]);
        assert.equal(markerDragTime(717, { ...view, snapEnabled: false }), 12340);
        assert.equal(markerDragTime(717, { ...view, gridSize: undefined }), 12000);
        assert.equal(markerDragTime(717, { ...view, gridSize: 'beat', beats: { beats: [0, 12200, 12700], bars: [] } }), 12200);
        assert.equal(markerDragTime(717, { ...view, gridSize: 'beat' }), 12000, 'no beats yet: seconds');
        assert.deepEqual(cueMenuItems([{ id: 'A', timeMs: 0, enabled: false }]).map((i) => i.text),
            ['Move Cue A here', 'Set Cue B here', 'Set Cue C here', 'Set Cue D here']);
    });
});

describe('cues in show.bin (WebAssembly generator)', () => {
    const u32 = (bytes, at) => new DataView(bytes.buffer, bytes.byteOffset).getUint32(at, true);

    it('only enabled cues with a time reach the cue block', async () => {
        const t = setup({ cues: 'missing' });
        t.cues.setCue('B', 12000);
        t.cues.setCue('C', 30000.4);
        t.cues.setCue('D', 45000);
        t.cues.toggleCue('D'); // disabled: not written
        const { bytes } = await compileShow(t.store.get('project'));
        const block = bytes.slice(bytes.length - 32);
        assert.deepEqual([...block.slice(0, 8)], [0x43, 0x55, 0x45, 0x31, 0x01, 0x00, 0x04, 0x00]);
        assert.deepEqual([8, 12, 16, 20].map((at) => u32(block, at)), [0xffffffff, 12000, 30000, 0xffffffff]);
        assert.deepEqual([...block.slice(24)], [0, 0, 0, 0, 0, 0, 0, 0]);
        assert.equal(bytes.length, 1856 + 32, "one OFF record, then the block");
    });

    it('no active cue writes no block', async () => {
        const t = setup();
        t.cues.clearCue('A');
        const { bytes } = await compileShow(t.store.get('project'));
        assert.equal(bytes.length, 1856);
    });
});
