import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { StateManager } from '../../../frontend/src/core/StateManager.js';
import { UndoController } from '../../../frontend/src/controllers/UndoController.js';

// Plain objects stand for the toolbar buttons, the status element, the
// notification service and the page's window.
function setup({ elements = 'all' } = {}) {
    const store = new StateManager({ count: 0 });
    const notices = [];
    const errorHandler = { info: (m) => notices.push(m) };
    // Every view follows the store: a step is heard by the store's listeners, not by an event.
    const events = [];
    store.subscribeTo('count', () => events.push('count'));
    const undoButton = { disabled: true };
    const redoButton = { disabled: true };
    const statusElement = { textContent: 'History: 0/0' };
    const controller = new UndoController(store, errorHandler);
    const all = { undoButton, redoButton, statusElement };
    controller.init(elements === 'all' ? all : elements);
    const ui = () => [undoButton.disabled, redoButton.disabled, statusElement.textContent];
    return { store, controller, notices, events, undoButton, redoButton, statusElement, ui };
}

describe('UndoController', () => {
    it('replaces the page text with "History: 0" and disables both buttons at init', () => {
        const { ui } = setup();
        assert.deepEqual(ui(), [true, true, 'History: 0']);
    });

    it('follows every store change through its global listener', () => {
        const { store, ui } = setup();
        const steps = [
            [() => store.set('count', 1), [false, true, 'History: 1']],
            [() => store.set('count', 2), [false, true, 'History: 2']],
            [() => store.set('count', 3, { skipHistory: true }), [false, true, 'History: 2']],
            [() => store.undo(), [false, false, 'History: 1']],
            [() => store.undo(), [true, false, 'History: 0']],
            [() => store.replaceState({ count: 0 }), [true, true, 'History: 0']],
        ];
        for (const [act, expected] of steps) {
            act();
            assert.deepEqual(ui(), expected);
        }
    });

    it('counts 18 recorded steps as "History: 18"', () => {
        const { store, statusElement } = setup();
        for (let i = 1; i <= 18; i++) store.set('count', i);
        assert.equal(statusElement.textContent, 'History: 18');
    });

    for (const [op, notice] of [['undo', 'Undo'], ['redo', 'Redo']]) {
        it(`${op}() steps the store and shows "${notice}"; the store's listeners hear it`, () => {
            const { store, controller, notices, events, ui } = setup();
            store.set('count', 1);
            if (op === 'redo') store.undo();
            events.length = 0;
            assert.equal(controller[op](), true);
            assert.equal(store.state.count, op === 'undo' ? 0 : 1);
            assert.deepEqual(notices, [notice]);
            assert.deepEqual(events, ['count']);
            assert.deepEqual(ui(), op === 'undo' ? [true, false, 'History: 0'] : [false, true, 'History: 1']);
        });

        it(`${op}() with nothing to step returns false, shows nothing and changes nothing`, () => {
            const { controller, notices, events, ui } = setup();
            assert.equal(controller[op](), false);
            assert.deepEqual(notices, []);
            assert.deepEqual(events, []);
            assert.deepEqual(ui(), [true, true, 'History: 0']);
        });
    }

    it('clearHistory empties the store history and refreshes the elements', () => {
        const { store, controller, ui } = setup();
        store.set('count', 1);
        store.set('count', 2);
        store.undo();
        controller.clearHistory();
        assert.deepEqual(store.getHistoryInfo(), { undoCount: 0, redoCount: 0, canUndo: false, canRedo: false });
        assert.deepEqual(ui(), [true, true, 'History: 0']);
    });

    it('getHistoryInfo passes the store record through', () => {
        const { store, controller } = setup();
        store.set('count', 1);
        assert.deepEqual(controller.getHistoryInfo(), store.getHistoryInfo());
    });

    it('skips absent elements', () => {
        const status = { textContent: '' };
        const { store, controller } = setup({ elements: { statusElement: status } });
        store.set('count', 1);
        assert.equal(controller.undo(), true);
        assert.equal(status.textContent, 'History: 0');
        const bare = setup({ elements: undefined });
        assert.doesNotThrow(() => { bare.store.set('count', 1); bare.controller.undo(); });
    });

    it('a second init does not leave a second listener behind', () => {
        const { store, controller, undoButton } = setup();
        let updates = 0;
        const original = controller.updateUI.bind(controller);
        controller.updateUI = () => { updates++; original(); };
        controller.init({ undoButton });
        updates = 0;
        store.set('count', 1);
        assert.equal(updates, 1);
    });

    it('works without a page event target', () => {
        const store = new StateManager({ count: 0 });
        const controller = new UndoController(store, { info() {} });
        controller.init({});
        store.set('count', 1);
        assert.equal(controller.undo(), true);
    });
});
