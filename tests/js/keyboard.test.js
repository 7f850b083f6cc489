// The keyboard: page-wide key mapping (steps, typing, modifiers) held to the
// action registry's shortcuts; clip navigation order; and the keyboard
// controller on the real store and timeline controller with a fake page.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import {
    DIALOG_CLOSE, adjacentClip, clipKeyCommand, isTypingTarget, keyStep, neighbourTrackClip, pageCommand,
} from '../../frontend/src/core/keymap.js';
import { ActionRegistry, parseShortcut, studioActions } from '../../frontend/src/core/actions.js';
import { StateManager, createInitialState } from '../../frontend/src/core/StateManager.js';
import { TimelineController, setBeatGrid } from '../../frontend/src/controllers/TimelineController.js';
import { CueController } from '../../frontend/src/controllers/CueController.js';
import { KeyboardController } from '../../frontend/src/controllers/KeyboardController.js';
import { MENU_PAGES } from '../../frontend/src/views/MenuRenderer.js';

const press = (key, mods = {}) => ({ key, code: '', ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods });

describe('page-wide key mapping', () => {
    it('a table of keys, modifiers and typing', () => {
        // [key, modifiers, typing, command]
        const cases = [
            ['Escape', {}, true, DIALOG_CLOSE],
            ['1', { altKey: true }, false, 'toggle-palette'],
            ['3', { altKey: true }, false, 'toggle-inspector'],
            ['T', { altKey: true }, false, 'toggle-theme'],
            ['†', { altKey: true, code: 'KeyT' }, false, 'toggle-theme'],
            ['1', { altKey: true }, true, null],
            ['1', { altKey: true, shiftKey: true }, false, 'set-cue-a'],
            ['4', { altKey: true }, false, 'jump-to-cue-d'],
            ['z', { ctrlKey: true }, true, 'undo'],
            ['Z', { metaKey: true, shiftKey: true }, false, 'redo'],
            ['y', { ctrlKey: true }, false, null],
            ['s', { ctrlKey: true }, true, 'save'],
            ['S', { ctrlKey: true, shiftKey: true }, false, 'save-as'],
            ['n', { ctrlKey: true, shiftKey: true }, false, 'new'],
            ['o', { ctrlKey: true }, true, 'open'],
            ['c', { ctrlKey: true }, false, 'copy'],
            ['c', { ctrlKey: true }, true, null],
            ['v', { metaKey: true }, false, 'paste'],
            ['d', { ctrlKey: true }, false, 'duplicate'],
            ['1', { ctrlKey: true }, false, 'jump-to-cue-a'],
            ['Delete', {}, false, 'delete'],
            ['Backspace', { ctrlKey: true }, false, 'delete'],
            ['Backspace', {}, true, null],
            [' ', {}, false, 'play-pause'],
            [' ', {}, true, null],
            ['2', {}, false, 'jump-to-cue-b'],
            ['@', { shiftKey: true }, false, 'set-cue-b'],
            ['"', { shiftKey: true, code: 'Digit2' }, false, 'set-cue-b'],
            ['$', { shiftKey: true }, false, 'set-cue-d'],
            ['5', {}, false, null],
            ['a', {}, false, null],
        ];
        for (const [key, mods, typing, expected] of cases) {
            assert.equal(pageCommand(press(key, mods), typing), expected, `${key} ${JSON.stringify(mods)} typing=${typing}`);
        }
    });

    const piece = new Proxy({}, { get: () => () => true });
    const registry = new ActionRegistry().register(studioActions({
        project: piece, undoController: { getHistoryInfo: () => ({}) }, panes: piece, transport: piece, themes: piece, cues: piece,
        upload: piece, dialogs: piece, timeline: { controller: piece, stateManager: { get: () => null }, view: piece },
    }));

    it('every shortcut the registry shows is the key that runs its command', () => {
        const withKeys = registry.list().filter((a) => a.shortcut);
        assert.equal(withKeys.length, 23);
        for (const action of withKeys) {
            const s = parseShortcut(action.shortcut);
            // The key as the press names it: "Delete", not the registry's lower-case form.
            const written = action.shortcut.split('+').pop();
            const event = press(written === 'Space' ? ' ' : written, { ctrlKey: s.ctrl, altKey: s.alt, shiftKey: s.shift });
            assert.equal(pageCommand(event, false), action.id, action.shortcut);
        }
    });

    it('the menu\'s shortcut hints are the registry\'s shortcuts of the same commands', () => {
        const items = Object.values(MENU_PAGES).flatMap((page) => page.items).filter((item) => item.kind === 'action');
        assert.ok(items.length > 5);
        for (const item of items) {
            assert.ok(registry.has(item.action), item.action);
            assert.equal(item.shortcut || undefined, registry.get(item.action).shortcut, item.action);
        }
    });

    it('typing means input fields of any kind, text areas and editable content', () => {
        const cases = [['INPUT', true], ['TEXTAREA', true], ['SELECT', false], ['BUTTON', false], ['DIV', false]];
        for (const [tagName, typing] of cases) assert.equal(isTypingTarget({ tagName }), typing, tagName);
        assert.equal(isTypingTarget({ tagName: 'DIV', isContentEditable: true }), true);
        assert.equal(isTypingTarget(null), false);
    });
});

describe('clip key mapping and navigation', () => {
    it('clip keys: what each asks for and whether it goes on to the page', () => {
        const cases = [
            ['Enter', {}, { op: 'select', stop: true }],
            [' ', { metaKey: true }, { op: 'toggle', stop: true }],
            ['Tab', { shiftKey: true }, { op: 'tab', dir: -1, stop: false }],
            ['ArrowLeft', { shiftKey: true }, { op: 'resize', dir: -1, stop: false }],
            ['ArrowUp', { shiftKey: true }, { op: 'none', stop: false }],
            ['ArrowRight', {}, { op: 'nudge', dir: 1, stop: false }],
            ['ArrowRight', { altKey: true, ctrlKey: true }, { op: 'nudge', dir: 1, stop: false }],
            ['ArrowDown', {}, { op: 'track', dir: 1, stop: false }],
            ['ArrowLeft', { ctrlKey: true }, { op: 'none', stop: false }],
            ['Backspace', {}, { op: 'delete', stop: true }],
            ['Escape', {}, { op: 'release', stop: false }],
            ['x', {}, null],
        ];
        for (const [key, mods, expected] of cases) assert.deepEqual(clipKeyCommand(press(key, mods)), expected, `${key} ${JSON.stringify(mods)}`);
    });

    // Clip lists not in time order; an empty track between.
    const tracks = [
        { id: 'a', clips: [{ id: 'a2', startTime: 4000 }, { id: 'a1', startTime: 0 }] },
        { id: 'b', clips: [{ id: 'b1', startTime: 1000 }, { id: 'b3', startTime: 5000 }, { id: 'b2', startTime: 3000 }] },
        { id: 'c', clips: [] },
    ];

    it('Tab follows the stored order and stops at both ends; Up/Down take the nearest start on the next track only', () => {
        assert.deepEqual(['a2', 'a1', 'b1', 'b2'].map((id) => adjacentClip(tracks, id, 1)), ['a1', 'b1', 'b3', null]);
        assert.equal(adjacentClip(tracks, 'a2', -1), null);
        assert.equal(adjacentClip(tracks, 'b1', -1), 'a1');
        // From 4000: 3000 and 5000 are equally near; the first in the list (b3 at 5000) wins.
        assert.equal(neighbourTrackClip(tracks, 'a2', 1), 'b3');
        assert.equal(neighbourTrackClip(tracks, 'b2', -1), 'a2');
        assert.equal(neighbourTrackClip(tracks, 'b1', 1), null, 'the track below has no clips');
        assert.equal(neighbourTrackClip(tracks, 'a1', -1), null, 'no track above');
    });

    it('one step is a grid size while snapping, else 250 ms', () => {
        assert.deepEqual([
            keyStep({ snapEnabled: true, gridSize: 500 }, 1), keyStep({ snapEnabled: true }, -1), keyStep({ snapEnabled: false, gridSize: 500 }, 1),
        ], [500, -1000, 250]);
    });

    it('on a beat grid one step is the beat step where the key acts; 1000 ms before beats are known', () => {
        const beat = (gridSize, dir, at) => keyStep({ snapEnabled: true, gridSize }, dir, at);
        assert.equal(beat('beat', 1, 1100), 1000, 'no beats yet');
        setBeatGrid([0, 500, 1000, 1600, 2200]);
        try {
            assert.deepEqual([beat('beat', 1, 1100), beat('beat', -1, 1100), beat('beat/2', 1, 1100), beat('beat', 1, 2300)], [600, -500, 300, 600]);
        } finally {
            setBeatGrid(null);
        }
    });
});

// ---- the controller with a fake page ------------------------------------

function fakeKey(key, mods = {}, target = { tagName: 'BODY' }) {
    const e = { ...press(key, mods), target, defaultPrevented: false, stopped: false, repeat: false };
    e.preventDefault = () => { e.defaultPrevented = true; };
    e.stopPropagation = () => { e.stopped = true; };
    return e;
}

function setup({ snap = true, grid = 500, selection = [] } = {}) {
    const state = createInitialState();
    state.project.tracks = [
        { id: 't1', type: 'led', label: 'A', groupId: 'g_all', clips: [{ id: 'k2', type: 'solid', startTime: 1250, duration: 300, props: {} }, { id: 'k1', type: 'solid', startTime: 100, duration: 1000, props: {} }] },
        { id: 't2', type: 'led', label: 'B', groupId: 'g_all', clips: [{ id: 'k3', type: 'solid', startTime: 4000, duration: 1000, props: {} }] },
    ];
    state.ui.snapEnabled = snap;
    state.ui.gridSize = grid;
    state.selection = selection;
    const store = new StateManager(state);
    const win = new EventTarget();
    win.requestAnimationFrame = (fn) => fn();
    const focused = [];
    const doc = {
        addEventListener() {},
        removeEventListener() {},
        getElementById: (id) => ({ id, focus: () => focused.push(id) }),
    };
    const notices = { handle: () => ({}), success() {} };
    const timeline = new TimelineController(store, notices, { win });
    const cues = new CueController(store, notices, { win });
    const ran = [];
    const actions = new ActionRegistry().register(['undo', 'play-pause', 'jump-to-cue-a', 'set-cue-b', 'delete']
        .map((id) => ({ id, perform: () => { ran.push(id); } })));
    const calls = [];
    const keyboard = new KeyboardController(store).init({
        actions, timelineController: timeline, cueController: cues, doc, win,
        modalChecks: [{ isOpen: () => false, close() {} }],
        callbacks: { onBuildTimeline: () => calls.push('build'), onUpdateSelectionUI: () => calls.push('marks') },
    });
    const clipKey = (key, clipId, mods = {}) => {
        const e = fakeKey(key, mods, { tagName: 'DIV', blur: () => calls.push('blur') });
        win.dispatchEvent(Object.assign(new Event('app:clip-keydown'), { detail: { event: e, clipId } }));
        return e;
    };
    const start = (id) => store.get('project.tracks').flatMap((t) => t.clips).find((c) => c.id === id);
    return { store, keyboard, clipKey, ran, calls, focused, start, cues };
}

describe('keyboard controller', () => {
    it('page keys run registry commands unless typing; unknown commands and other keys pass', () => {
        const t = setup();
        const cases = [
            [fakeKey('z', { ctrlKey: true }, { tagName: 'INPUT' }), 'undo'],
            [fakeKey(' '), 'play-pause'],
            [fakeKey(' ', {}, { tagName: 'TEXTAREA' }), null],
            [fakeKey('1', { ctrlKey: true }), 'jump-to-cue-a'],
            [fakeKey('@', { shiftKey: true }), 'set-cue-b'],
            [fakeKey('1', { altKey: true }), null], // no pane toggle registered here
            [fakeKey('Escape'), null], // no dialog open
        ];
        for (const [event, id] of cases) {
            t.ran.length = 0;
            t.keyboard.handlePageKey(event);
            assert.deepEqual(t.ran, id ? [id] : [], event.key);
            assert.equal(event.defaultPrevented, Boolean(id), event.key);
        }
        const held = fakeKey(' ');
        held.repeat = true;
        t.ran.length = 0;
        t.keyboard.handlePageKey(held);
        assert.deepEqual([t.ran, held.defaultPrevented], [[], true], 'a held Space does not toggle again');
    });

    it('nudge moves every selected clip by a grid step or 250 ms, never below 0, one undo step each; only when the focused clip is selected', () => {
        const t = setup({ snap: true, grid: 500, selection: ['k2', 'k3'] });
        t.clipKey('ArrowRight', 'k2');
        assert.deepEqual([t.start('k2').startTime, t.start('k3').startTime], [1750, 4500]);
        assert.equal(t.store.getHistoryInfo().undoCount, 1);
        assert.deepEqual(t.focused, ['clip-k2']);
        t.clipKey('ArrowRight', 'k1'); // not selected: nothing
        assert.equal(t.store.getHistoryInfo().undoCount, 1);

        const u = setup({ snap: false, selection: ['k1', 'k2'] });
        u.clipKey('ArrowRight', 'k2');
        assert.deepEqual([u.start('k2').startTime, u.start('k1').startTime], [1500, 350]);
        u.clipKey('ArrowLeft', 'k1');
        u.clipKey('ArrowLeft', 'k1');
        assert.equal(u.start('k1').startTime, 0);
    });

    it('Shift+arrows resize the selection (focused clip or not) down to 100 ms', () => {
        const t = setup({ snap: true, grid: 1000, selection: ['k2'] });
        const e = t.clipKey('ArrowLeft', 'k1', { shiftKey: true });
        assert.equal(t.start('k2').duration, 100);
        assert.equal(t.start('k1').duration, 1000);
        assert.deepEqual([e.defaultPrevented, e.stopped], [true, false]);
    });

    it('Enter, Tab, Up and Down select; Delete deletes once and focuses the first box; Escape lets go of clips and cue', () => {
        const t = setup({ selection: [] });
        const enter = t.clipKey('Enter', 'k1');
        assert.deepEqual([t.store.get('selection'), enter.stopped], [['k1'], true]);
        t.clipKey(' ', 'k2', { ctrlKey: true });
        assert.deepEqual(t.store.get('selection'), ['k1', 'k2']);
        t.clipKey('Tab', 'k1');
        assert.deepEqual([t.store.get('selection'), t.focused.at(-1)], [['k3'], 'clip-k3']);
        t.clipKey('ArrowUp', 'k3');
        assert.deepEqual(t.store.get('selection'), ['k2'], 'nearest start to 4000 on the track above');
        const del = t.clipKey('Delete', 'k3');
        assert.equal(del.stopped, true);
        assert.deepEqual(t.store.get('project.tracks')[0].clips.map((c) => c.id), ['k1']);
        assert.equal(t.focused.at(-1), 'clip-k1');
        t.cues.selectCue('A');
        t.store.update((s) => { s.selection = ['k1']; }, { skipHistory: true });
        const esc = t.clipKey('Escape', 'k1');
        assert.deepEqual([t.store.get('selection'), t.cues.getSelectedCue(), esc.defaultPrevented], [[], null, false]);
        assert.equal(t.calls.at(-1), 'blur');
    });
});
