// The keyboard: what a key on a focused clip asks for, clip navigation order
// and key steps; and the keyboard controller over a fake page, a fake
// timeline controller and the studio's real commands. Which key runs which
// command is the commands' own (tests/js/core/actions.test.js).

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { adjacentClip, clipKeyCommand, isTypingTarget, neighbourTrackClip } from '../../../frontend/src/core/keymap.js';
import { keyStep } from '../../../frontend/src/core/snapping.js';
import { ActionRegistry, studioActions } from '../../../frontend/src/core/actions.js';
import { DIALOG_CLOSE, KeyboardController } from '../../../frontend/src/controllers/KeyboardController.js';

const press = (key, mods = {}) => ({ key, code: '', ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods });

describe('typing', () => {
    it('means input fields of any kind, text areas and editable content', () => {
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

    it('Space selects only a clip the keyboard reached and that is not already the only selected one', () => {
        // [modifiers, how the clip has focus, expected]
        const cases = [
            [{}, {}, { op: 'select', stop: true }],
            [{}, { byPointer: true }, null],
            [{}, { onlySelected: true }, null],
            [{ ctrlKey: true }, { onlySelected: true }, { op: 'toggle', stop: true }],
            [{ ctrlKey: true }, { byPointer: true }, null],
        ];
        for (const [mods, focus, expected] of cases) assert.deepEqual(clipKeyCommand(press(' ', mods), focus), expected, JSON.stringify([mods, focus]));
        assert.deepEqual(clipKeyCommand(press('Enter'), { byPointer: true, onlySelected: true }), { op: 'select', stop: true }, 'Enter keeps selecting');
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
        const grid = { beats: [0, 500, 1000, 1600, 2200], bars: [0, 1600] };
        const beat = (gridSize, dir, at, beats = grid) => keyStep({ snapEnabled: true, gridSize }, dir, at, beats);
        assert.equal(beat('beat', 1, 1100, null), 1000, 'no beats yet');
        assert.equal(beat('beat', 1, 1100, { beats: [], bars: [] }), 1000, 'no beats found');
        assert.deepEqual([beat('beat', 1, 1100), beat('beat', -1, 1100), beat('beat/2', 1, 1100), beat('beat', 1, 2300), beat('bar', 1, 100)],
            [600, -500, 300, 600, 1600]);
    });
});

// ---- the controller with a fake page ------------------------------------

function fakeKey(key, mods = {}, target = { tagName: 'BODY' }) {
    const e = { ...press(key, mods), target, defaultPrevented: false, stopped: false, repeat: false };
    e.preventDefault = () => { e.defaultPrevented = true; };
    e.stopPropagation = () => { e.stopped = true; };
    return e;
}

// Clip lists not in time order: Tab goes k2, k1, k3.
const TRACKS = Object.freeze([
    { id: 't1', clips: [{ id: 'k2', startTime: 1250 }, { id: 'k1', startTime: 100 }] },
    { id: 't2', clips: [{ id: 'k3', startTime: 4000 }] },
]);

/**
 * The controller over a read-only store, a timeline and cue controller that
 * record what they are asked, the real commands with recording pieces, and a
 * page whose clip boxes record focus. `log` holds every call in order.
 */
function setup({ selection = [], cue = null, dialogs = [], doc = null } = {}) {
    const log = [];
    const tree = { selection, 'project.tracks': TRACKS };
    const store = { get: (path) => tree[path] };
    const recorder = (prefix) => new Proxy({}, { get: (_, name) => (...args) => { log.push([`${prefix}.${String(name)}`, ...args]); } });
    const timeline = recorder('timeline');
    const cues = { getSelectedCue: () => cue, selectCue: (id) => log.push(['cues.selectCue', id]) };
    const piece = recorder('run');
    const actions = new ActionRegistry().register(studioActions({
        project: piece, panes: piece, transport: piece, themes: piece, cues: piece,
        undoController: { getHistoryInfo: () => ({ canUndo: true, canRedo: true }), undo: () => log.push(['run.undo']), redo() {} },
        timeline: { controller: piece, view: piece, stateManager: store },
    }));
    const frames = [];
    const win = new EventTarget();
    win.requestAnimationFrame = (fn) => frames.push(fn);
    const revealClip = (id) => (id === 'gone' ? null : { focus: () => log.push(['focus', id]) });
    const keyboard = new KeyboardController(store).init({
        actions, timelineController: timeline, cueController: cues, doc, win, revealClip,
        modalChecks: dialogs.map((name) => ({ isOpen: () => name.endsWith('open'), close: () => log.push(['close', name]) })),
    });
    const clipKey = (key, clipId, mods = {}) => {
        const e = fakeKey(key, mods, { tagName: 'DIV', blur: () => log.push(['blur']) });
        win.dispatchEvent(Object.assign(new Event('app:clip-keydown'), { detail: { event: e, clipId } }));
        return e;
    };
    const nextFrame = () => frames.splice(0).forEach((fn) => fn());
    return { keyboard, clipKey, log, nextFrame, win };
}

describe('keyboard controller', () => {
    it('page keys run the command of the key, with typing taken from the target; other keys pass untouched', () => {
        // [press, target tag, what ran (null: nothing, the key passes)]
        const cases = [
            [fakeKey('z', { ctrlKey: true }, { tagName: 'INPUT' }), ['run.undo']],
            [fakeKey('c', { ctrlKey: true }, { tagName: 'INPUT' }), null],
            [fakeKey('c', { ctrlKey: true }), ['run.copySelected']],
            [fakeKey(' '), ['run.togglePlay']],
            [fakeKey(' ', {}, { tagName: 'TEXTAREA' }), null],
            [fakeKey('1', { ctrlKey: true }), ['run.jumpToCue', 'A']],
            [fakeKey('@', { shiftKey: true }), ['run.setCueAtPlayhead', 'B']],
            [fakeKey('¡', { altKey: true, code: 'Digit1' }), ['run.toggle', 'palette']],
            [fakeKey('1', { altKey: true }, { tagName: 'INPUT' }), null],
            [fakeKey('Escape'), null], // no dialog open
            [fakeKey('x'), null],
        ];
        for (const [event, ran] of cases) {
            const t = setup({ selection: ['k1'] });
            t.keyboard.handlePageKey(event);
            assert.deepEqual(t.log, ran ? [ran] : [], `${event.key} ${event.target.tagName}`);
            assert.equal(event.defaultPrevented, Boolean(ran), event.key);
        }
    });

    it('a key already handled is left alone; a held Space does not toggle again', () => {
        const t = setup();
        const handled = fakeKey(' ');
        handled.preventDefault();
        assert.equal(t.keyboard.handlePageKey(handled), null);
        const held = Object.assign(fakeKey(' '), { repeat: true });
        assert.equal(t.keyboard.handlePageKey(held), 'play-pause');
        assert.deepEqual([t.log, held.defaultPrevented], [[], true]);
    });

    it('Escape closes the first open dialog only', () => {
        const t = setup({ dialogs: ['about', 'manual open', 'third open'] });
        const e = fakeKey('Escape', {}, { tagName: 'INPUT' });
        assert.equal(t.keyboard.handlePageKey(e), DIALOG_CLOSE);
        assert.deepEqual([t.log, e.defaultPrevented], [[['close', 'manual open']], true]);
    });

    it('clip keys: what each asks the timeline controller, where the focus goes, and whether the key goes on', () => {
        // [key, modifiers, focused clip, selection, log, stopped, default prevented]
        const cases = [
            ['Enter', {}, 'k1', [], [['timeline.selectClips', ['k1']]], true, true],
            [' ', { ctrlKey: true }, 'k2', ['k1'], [['timeline.selectClips', 'k2', true]], true, true],
            ['Tab', {}, 'k2', [], [['focus', 'k1'], ['timeline.selectClips', ['k1']]], false, true],
            ['Tab', { shiftKey: true }, 'k3', [], [['focus', 'k1'], ['timeline.selectClips', ['k1']]], false, true],
            ['Tab', {}, 'k3', [], [], false, true], // the last box: the selection stays
            ['ArrowUp', {}, 'k3', [], [['focus', 'k2'], ['timeline.selectClips', ['k2']]], false, true],
            ['ArrowDown', {}, 'k3', [], [], false, true],
            ['ArrowRight', {}, 'k2', ['k2', 'k3'], [['timeline.nudgeSelected', 'k2', 1], ['focus', 'k2']], false, true],
            ['ArrowLeft', { altKey: true }, 'k2', ['k2'], [['timeline.nudgeSelected', 'k2', -1], ['focus', 'k2']], false, true],
            ['ArrowRight', {}, 'k1', ['k2'], [], false, true], // not selected: nothing moves
            ['ArrowLeft', { shiftKey: true }, 'k1', ['k2'], [['timeline.resizeSelected', 'k1', -1], ['focus', 'k1']], false, true],
            ['ArrowLeft', { ctrlKey: true }, 'k1', ['k1'], [], false, true],
            ['Delete', {}, 'k3', ['k3'], [['timeline.deleteSelected'], ['focus', 'k2']], true, true],
            ['Escape', {}, 'k1', ['k1'], [['timeline.clearSelection'], ['blur']], false, false],
            ['x', {}, 'k1', ['k1'], [], false, false],
        ];
        for (const [key, mods, clipId, selection, log, stopped, prevented] of cases) {
            const t = setup({ selection });
            const e = t.clipKey(key, clipId, mods);
            t.nextFrame();
            const name = `${key} ${JSON.stringify(mods)} on ${clipId}`;
            assert.deepEqual(t.log, log, name);
            assert.deepEqual([e.stopped, e.defaultPrevented], [stopped, prevented], name);
        }
    });

    it('Space on a clip the mouse pressed goes on to the page; after the keyboard moves the focus it selects again', () => {
        class FocusIn extends Event {
            constructor(target) { super('focusin'); this.to = target; }
            get target() { return this.to; }
        }
        const doc = new EventTarget();
        const t = setup({ selection: ['k2'], doc });
        const box = (clipId) => ({ dataset: { clipId } });
        t.win.dispatchEvent(Object.assign(new Event('app:clip-mousedown'), { detail: { clipId: 'k1', event: {} } }));
        doc.dispatchEvent(new FocusIn(box('k1')));
        const played = t.clipKey(' ', 'k1');
        assert.deepEqual([t.log, played.stopped, played.defaultPrevented], [[], false, false]);
        // Drawn anew and focused again (as after a nudge): still the mouse's.
        doc.dispatchEvent(new FocusIn(box('k1')));
        assert.equal(t.clipKey(' ', 'k1').stopped, false);
        // The keyboard takes the focus to another clip, then back.
        doc.dispatchEvent(new FocusIn(box('k3')));
        doc.dispatchEvent(new FocusIn(box('k1')));
        const selected = t.clipKey(' ', 'k1');
        assert.deepEqual([t.log, selected.stopped], [[['timeline.selectClips', ['k1']]], true]);
        // k2 is the only selected clip: Space plays even though the keyboard focused it.
        doc.dispatchEvent(new FocusIn(box('k2')));
        assert.deepEqual([t.clipKey(' ', 'k2').stopped, t.log.length], [false, 1]);
    });

    it('a nudge or resize focuses the box again only in the next frame, after the views have drawn', () => {
        const t = setup({ selection: ['k1'] });
        t.clipKey('ArrowRight', 'k1');
        assert.deepEqual(t.log, [['timeline.nudgeSelected', 'k1', 1]]);
        t.nextFrame();
        assert.deepEqual(t.log.at(-1), ['focus', 'k1']);
    });

    it('Escape lets go of a selected cue too', () => {
        const t = setup({ selection: [], cue: 'A' });
        t.clipKey('Escape', 'k1');
        assert.deepEqual(t.log, [['timeline.clearSelection'], ['cues.selectCue', null], ['blur']]);
    });

    it('stops listening when destroyed', () => {
        const t = setup();
        t.keyboard.destroy();
        t.clipKey('Enter', 'k1');
        assert.deepEqual(t.log, []);
    });
});
