import { describe, it, beforeEach } from 'node:test';
import assert from 'node:assert/strict';

import { StateManager, createInitialState } from '../../../frontend/src/core/StateManager.js';
import { createSettingsEdits, moveById } from '../../../frontend/src/controllers/settingsEdits.js';
import { TimelineController } from '../../../frontend/src/controllers/TimelineController.js';
import { InspectorRenderer } from '../../../frontend/src/views/InspectorRenderer.js';
import { stepPerGesture } from '../../../frontend/src/views/inspectorDom.js';

let store;
let edits;
let clock;
beforeEach(() => {
    const state = createInitialState();
    state.project.tracks[1].clips = [{ id: 'c1', type: 'chase', startTime: 0, duration: 3000, props: { color: '#00ff00', speed: 1, width: 0.1 } }];
    store = new StateManager(state);
    clock = 1000;
    // The inspector's edits: the settings edits, and clip edits through the timeline controller.
    const timeline = new TimelineController(store, { success() {}, handle() {} });
    const settings = createSettingsEdits(store, { now: () => clock++ });
    edits = new InspectorRenderer({ stateManager: store, container: null, win: null, doc: null, settings, getTimelineController: () => timeline }).edits;
});

const undoCount = () => store.getHistoryInfo().undoCount;

describe('undo rules', () => {
    // [name, edit, recorded]
    const cases = [
        ['project name', (e) => e.setProjectName('X'), false],
        ['duration', (e) => e.setDuration(90000), true],
        ['add profile', (e) => e.addProfile(), true],
        ['profile name', (e) => e.setProfileName('p_default', 'Y'), false],
        ['profile IDs', (e) => e.setProfileIds('p_default', '1-10'), false],
        ['profile dialog field', (e) => e.setProfileField('p_default', 'ledCount', 300), false],
        ['add palette', (e) => e.addPalette(), true],
        ['delete palette', (e) => e.deletePalette(e.addPalette().id), true],
        ['add group', (e) => e.addGroup(), true],
        ['delete group', (e) => e.deleteGroup('g_1'), true],
        ['group name', (e) => e.setGroupName('g_1', 'Z'), false],
        ['group IDs', (e) => e.setGroupIds('g_1', '1-3'), false],
        ['reorder groups', (e) => e.moveGroup('g_odd', 'g_all'), true],
        ['clip start', (e) => e.setClipTiming('c1', 'startTime', 500), true],
        ['colour parameter', (e) => e.setClipParam('c1', 'color', '#123456'), true],
        ['slider movement', (e) => e.setClipParam('c1', 'speed', 2, { record: false }), false],
        ['audio volume', (e) => e.setClipVolume('c1', 0.5), false],
        ['palette memory', (e) => e.setPaletteMemory('c1', 'colorPaletteIdx', 1), false],
    ];
    for (const [name, run, recorded] of cases) {
        it(`${name}: ${recorded ? 'one undo step' : 'no undo step'}, document marked changed`, () => {
            const before = undoCount();
            run(edits);
            const steps = undoCount() - before;
            if (recorded) assert.ok(steps >= 1 && steps <= 2, `${steps} steps`);
            else assert.equal(steps, 0);
            assert.equal(store.get('isDirty'), true);
        });
    }

    it('a slider gesture is one step: colour, then a Speed and a Width drag, each undone on its own', () => {
        const slider = () => new EventTarget();
        const speed = slider();
        const width = slider();
        const speedStep = stepPerGesture(speed);
        const widthStep = stepPerGesture(width);
        edits.setClipParam('c1', 'color', '#123456');
        for (const v of [1.5, 2, 2.5]) edits.setClipParam('c1', 'speed', v, { record: speedStep() });
        speed.dispatchEvent(new Event('change'));
        for (const v of [0.2, 0.3]) edits.setClipParam('c1', 'width', v, { record: widthStep() });
        width.dispatchEvent(new Event('change'));
        const props = () => store.get('project.tracks.1.clips.0.props');
        assert.deepEqual([props().color, props().speed, props().width], ['#123456', 2.5, 0.3]);
        store.undo();
        assert.deepEqual([props().color, props().speed, props().width], ['#123456', 2.5, 0.1], 'the width drag');
        store.undo();
        assert.deepEqual([props().color, props().speed, props().width], ['#123456', 1, 0.1], 'the speed drag');
        store.undo();
        assert.equal(props().color, '#00ff00', 'the colour');
    });

    it('typing into a field is one step per visit: the first change records, leaving the field ends it', () => {
        const field = new EventTarget();
        const step = stepPerGesture(field);
        const before = undoCount();
        for (const text of ['F', 'Fi', 'Fin']) edits.setProjectName(text, { record: step() });
        field.dispatchEvent(new Event('blur'));
        edits.setProjectName('Final', { record: step() });
        assert.equal(undoCount() - before, 2);
        store.undo();
        assert.equal(store.get('project.name'), 'Fin');
        store.undo();
        assert.equal(store.get('project.name'), 'My Show');
    });

    it('the auto-save switch is a program setting: no step, document unchanged', () => {
        edits.setAutoSave(false);
        assert.equal(store.get('autoSaveEnabled'), false);
        assert.equal(undoCount(), 0);
        assert.equal(store.get('isDirty'), false);
    });
});

describe('profiles and the patch', () => {
    it('the lower profile in the list wins a contested prop; reordering flips it, undo restores it', () => {
        const id = edits.addProfile();
        assert.equal(id, 'p_1000');
        const added = store.get('project.settings.profiles')[1];
        assert.deepEqual([added.name, added.ledCount, added.assignedIds], ['New Hardware', 164, '']);
        edits.setProfileIds(id, '5');
        assert.equal(store.get('project.settings.patch')['5'], id);
        edits.moveProfile(id, 'p_default');
        assert.equal(store.get('project.settings.patch')['5'], 'p_default');
        store.undo();
        assert.equal(store.get('project.settings.patch')['5'], id);
    });

    it('the last profile cannot be deleted; deleting recomputes the patch', () => {
        assert.equal(edits.deleteProfile('p_default'), false);
        assert.equal(undoCount(), 0);
        const id = edits.addProfile();
        edits.setProfileIds(id, '5');
        assert.equal(edits.deleteProfile(id), true);
        assert.equal(store.get('project.settings.patch')['5'], 'p_default');
    });

    it('dialog fields are clamped and the profile is written back whole', () => {
        store.update((s) => { s.project.settings.profiles = [{ id: 'old', name: 'Old', assignedIds: '1', ledCount: 10 }]; }, { skipHistory: true });
        edits.setProfileField('old', 'brightnessCap', 400);
        edits.setProfileField('old', 'colorOrder', 9);
        const p = store.get('project.settings.profiles')[0];
        assert.deepEqual([p.brightnessCap, p.colorOrder, p.ledType, p.voltage, p.notes], [255, 0, 0, 5, '']);
    });

    it('a document without profiles or patch gets the fallback profile and the computed patch, unrecorded', () => {
        store.update((s) => { delete s.project.settings.profiles; delete s.project.settings.patch; }, { skipHistory: true });
        assert.equal(edits.ensureDefaultProfiles(), true);
        const [p] = store.get('project.settings.profiles');
        assert.deepEqual([p.id, p.name, p.ledCount, p.assignedIds], ['p_def', 'Standard Prop', 164, '1-164']);
        assert.equal(store.get('project.settings.patch')['164'], 'p_def');
        assert.equal(undoCount(), 0);
        assert.equal(edits.ensureDefaultProfiles(), false);
    });
});

describe('palettes', () => {
    it('a new palette goes first; a document without palettes gets the built-ins behind it', () => {
        store.update((s) => { delete s.project.settings.palettes; }, { skipHistory: true });
        const palette = edits.addPalette();
        const names = store.get('project.settings.palettes').map((p) => p.name);
        assert.deepEqual(names, ['My Palette', 'Warm', 'Cool', 'Ocean', 'Forest']);
        assert.deepEqual(palette.colors, ['#FFFFFF', '#FF0000', '#00FF00', '#0000FF']);
    });

    it('a copy is put first, an edit replaces in place, built-ins cannot be deleted', () => {
        edits.commitPalette({ id: 'pal_x', name: 'Warm (Custom)', builtin: false, colors: ['#000000'] }, true);
        edits.commitPalette({ id: 'pal_x', name: 'Renamed', builtin: false, colors: ['#111111'] }, false);
        edits.deletePalette('pal_warm');
        const list = store.get('project.settings.palettes');
        assert.deepEqual(list.map((p) => p.name), ['Renamed', 'Warm', 'Cool', 'Ocean', 'Forest']);
        assert.deepEqual(list[0].colors, ['#111111']);
    });
});

describe('clip edits', () => {
    it('write only their own field, as the document holds the clip at that moment', () => {
        edits.setClipParam('c1', 'speed', 3, { record: false });
        edits.setClipParam('c1', 'width', 0.3, { record: false });
        edits.setClipTiming('c1', 'startTime', 90000);
        const clip = store.get('project.tracks')[1].clips[0];
        assert.deepEqual(clip.props, { color: '#00ff00', speed: 3, width: 0.3 });
        assert.equal(clip.startTime, 90000);
    });

    it('volume creates props when the clip has none', () => {
        store.update((s) => { delete s.project.tracks[1].clips[0].props; }, { skipHistory: true });
        edits.setClipVolume('c1', 0.5);
        assert.deepEqual(store.get('project.tracks')[1].clips[0].props, { volume: 0.5 });
    });
});

describe('moveById', () => {
    const ids = (list) => list.map((x) => x.id).join('');
    const list = () => ['a', 'b', 'c', 'd'].map((id) => ({ id }));
    const cases = [['a', 'c', 'bacd'], ['d', 'a', 'dabc'], ['a', null, 'bcda'], ['b', 'b', 'abcd'], ['x', 'a', 'abcd'], ['c', 'gone', 'abdc']];
    for (const [from, before, expected] of cases) {
        it(`${from} before ${before} → ${expected}`, () => assert.equal(ids(moveById(list(), from, before)), expected));
    }
});
