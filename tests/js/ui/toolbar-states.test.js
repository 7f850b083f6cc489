// The toolbar's enabled states over the real store, the real commands and a
// frame scheduler whose frames the test runs by hand: the selection, the
// clipboard and the history each bring the buttons up to date in the next
// frame, once however many changes the frame saw; the playhead wakes nothing.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { initToolbarStates } from '../../../frontend/src/ui/toolbarStates.js';
import { ActionRegistry, studioActions } from '../../../frontend/src/core/actions.js';
import { StateManager, createInitialState } from '../../../frontend/src/core/StateManager.js';
import { FrameScheduler } from '../../../frontend/src/views/FrameScheduler.js';

const BUTTONS = Object.freeze(['btn-undo', 'btn-redo', 'btn-copy', 'btn-paste', 'btn-duplicate', 'btn-zoom-selection', 'btn-place-beats']);

function setup() {
    const store = new StateManager(createInitialState());
    const frames = [];
    const scheduler = new FrameScheduler({ requestFrame: (fn) => frames.push(fn) });
    const buttons = Object.fromEntries(BUTTONS.map((id) => [id, { disabled: null }]));
    const doc = { getElementById: (id) => buttons[id] ?? null };
    const piece = new Proxy({}, { get: () => () => {} });
    const actions = new ActionRegistry().register(studioActions({
        undoController: { getHistoryInfo: () => store.getHistoryInfo(), undo: () => store.undo(), redo: () => store.redo() },
        timeline: { controller: piece, view: piece, stateManager: store },
    }));
    let draws = 0;
    const counted = { refreshButtons: (...args) => { draws += 1; actions.refreshButtons(...args); } };
    const states = initToolbarStates({ doc, stateManager: store, actions: counted, frames: scheduler });
    const enabled = () => BUTTONS.filter((id) => buttons[id].disabled === false);
    const nextFrame = () => frames.splice(0).forEach((fn) => fn());
    return { store, states, enabled, nextFrame, draws: () => draws, frames };
}

describe('toolbar states', () => {
    it('are set at once, then follow selection, clipboard and history in the next frame', () => {
        const t = setup();
        assert.deepEqual(t.enabled(), []);
        assert.equal(t.draws(), 1);

        // [change, buttons enabled after the next frame]
        const steps = [
            [(s) => s.set('selection', ['c1'], { skipHistory: true }), ['btn-copy', 'btn-duplicate', 'btn-zoom-selection', 'btn-place-beats']],
            [(s) => s.set('clipboard', [{ id: 'c1' }], { skipHistory: true }), ['btn-copy', 'btn-paste', 'btn-duplicate', 'btn-zoom-selection', 'btn-place-beats']],
            [(s) => s.set('selection', ['c1', 'c2'], { skipHistory: true }), ['btn-copy', 'btn-paste', 'btn-duplicate', 'btn-zoom-selection']],
            [(s) => s.set('project.name', 'Show'), ['btn-undo', 'btn-copy', 'btn-paste', 'btn-duplicate', 'btn-zoom-selection']],
            [(s) => s.undo(), ['btn-redo', 'btn-copy', 'btn-paste', 'btn-duplicate', 'btn-zoom-selection']],
            [(s) => s.set('selection', [], { skipHistory: true }), ['btn-redo', 'btn-paste']],
        ];
        for (const [change, expected] of steps) {
            const before = t.enabled();
            change(t.store);
            assert.deepEqual(t.enabled(), before, 'nothing is drawn before the frame');
            t.nextFrame();
            assert.deepEqual(t.enabled(), expected);
        }
    });

    it('draw once per frame however many changes it saw; the playhead asks for no frame', () => {
        const t = setup();
        t.store.set('selection', ['c1'], { skipHistory: true });
        t.store.set('clipboard', [{ id: 'c1' }], { skipHistory: true });
        t.store.set('project.name', 'Show');
        t.store.undo();
        assert.equal(t.frames.length, 1);
        t.nextFrame();
        assert.equal(t.draws(), 2);
        t.store.update((s) => { s.playback.currentTime = 500; }, { skipHistory: true, pathsOnly: true, paths: ['playback.currentTime'] });
        assert.equal(t.frames.length, 0);
    });

    it('stop following when disposed', () => {
        const t = setup();
        t.states.dispose();
        t.store.set('selection', ['c1'], { skipHistory: true });
        t.store.set('project.name', 'Show');
        assert.equal(t.frames.length, 0);
    });
});
