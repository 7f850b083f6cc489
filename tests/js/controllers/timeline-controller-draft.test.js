// Writing a drafted show: one store change and one undo step, new tracks
// with free labels, removed clips gone (and out of the selection), ids fresh.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { StateManager, createInitialState } from '../../../frontend/src/core/StateManager.js';
import { TimelineController } from '../../../frontend/src/controllers/TimelineController.js';

const notices = { handle: () => ({ success: false }), success: () => ({ success: true }) };
const clip = (id, startTime, duration = 1000) => ({ id, type: 'solid', startTime, duration, props: { color: '#ff0000' } });
const drafted = (startTime, duration = 500) => ({ type: 'chase', startTime, duration, props: { color: '#00ff00', speed: 0.1 } });

function setup() {
    const state = createInitialState();
    state.project.tracks[1].clips = [clip('old', 1000), clip('kept', 9000)];
    state.selection = ['old', 'kept'];
    const store = new StateManager(state);
    let n = 0;
    const controller = new TimelineController(store, notices, { now: () => 1000 + n++ });
    return { store, controller };
}

describe('applying a draft', () => {
    it('writes clips on existing and new tracks in one undo step, and undo takes all of it back', () => {
        const { store, controller } = setup();
        const before = store.get('project.tracks');
        const changes = [];
        store.subscribe(() => changes.push(1));
        const draft = { tracks: [{ key: 't2', clips: [drafted(0), drafted(500)], remove: ['old'] }, { key: 'new1', clips: [drafted(0, 2000)], remove: [] }] };
        const result = controller.applyDraft(draft, [{ key: 'new1', label: 'Main Track', groupId: 'g_odd' }]);
        assert.equal(changes.length, 1, 'one store change');
        assert.equal(result.added, 3);
        const tracks = store.get('project.tracks');
        assert.deepEqual(tracks[1].clips.map((c) => c.id === 'kept' || c.type), [true, 'chase', 'chase']);
        assert.deepEqual([tracks[2].label, tracks[2].groupId, tracks[2].type, tracks[2].id], ['Main Track 2', 'g_odd', 'led', result.trackIds.new1]);
        const ids = tracks.flatMap((t) => t.clips.map((c) => c.id));
        assert.equal(new Set(ids).size, ids.length, 'fresh ids');
        assert.deepEqual(store.get('selection'), ['kept']);
        assert.equal(store.get('isDirty'), true);
        store.undo();
        assert.deepEqual(store.get('project.tracks'), before);
        assert.deepEqual(store.get('selection'), ['old', 'kept']);
    });

    it('touches only the drafted tracks when it makes none', () => {
        const { store, controller } = setup();
        const audio = store.get('project.tracks')[0];
        controller.applyDraft({ tracks: [{ key: 't2', clips: [drafted(2000)], remove: [] }] });
        assert.equal(store.get('project.tracks')[0], audio);
        assert.equal(store.get('project.tracks')[1].clips.length, 3);
        assert.deepEqual(store.get('selection'), ['old', 'kept']);
    });
});
