import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import {
    placeDroppedClip, dropTime, resizeRight, resizeLeft, moveClips, commitDrag, dragPaths, draggedProject,
} from '../../../frontend/src/core/clipGestures.js';
import { indexClips } from '../../../frontend/src/core/clips.js';
import { StateManager, createInitialState } from '../../../frontend/src/core/StateManager.js';

const c = (startTime, duration) => ({ startTime, duration });

describe('drop placement', () => {
    const snap = { snapEnabled: true, gridSize: 1000 };
    const off = { snapEnabled: false };
    const cases = [
        ['empty track', [], 3000, snap, 3000],
        ['clear of its neighbours', [c(0, 1000), c(8000, 1000)], 3000, snap, 3000],
        ['inside a clip: after it', [c(2000, 3000)], 3000, snap, 5000],
        ['touching ends do not overlap', [c(0, 3000)], 3000, snap, 3000],
        ['past a chain of clips', [c(2000, 3000), c(5000, 3000), c(8000, 1000)], 3000, snap, 9000],
        ['into a gap that fits', [c(2000, 1000), c(6000, 1000)], 2500, off, 3000],
        ['past a gap too small', [c(2000, 1000), c(4000, 1000), c(9000, 1000)], 2500, off, 5000],
        ['unsorted clips', [c(5000, 3000), c(2000, 3000)], 3000, off, 8000],
        ['snapped past an uneven end', [c(2000, 2300)], 3000, snap, 4000],
        ['passes run out: the start found last', [c(2000, 2400)], 3000, snap, 4000],
    ];
    for (const [name, clips, start, opts, expected] of cases) {
        it(name, () => assert.equal(placeDroppedClip(clips, start, opts), expected));
    }

    it('drop x to time: 125 px at zoom 50 is 2500 ms, 3000 ms snapped; never below 0', () => {
        assert.equal(dropTime(125, 50, { snapEnabled: true, gridSize: 1000 }), 3000);
        assert.equal(dropTime(125, 50, { snapEnabled: false }), 2500);
        assert.equal(dropTime(-40, 50, { snapEnabled: false }), 0);
    });
});

describe('resize', () => {
    const right = [
        // [name, clip start ms, duration ms, dx, snap, expected start, duration]
        ['longer by 50 px at zoom 50', 1000, 2000, 50, false, 1000, 3000],
        ['snapped end', 1000, 2000, 30, true, 1000, 3000],
        ['never below 100 ms', 1000, 2000, -500, false, 1000, 100],
        ['snapped to nothing is raised to 100 ms', 0, 1000, -35, true, 0, 100],
    ];
    for (const [name, start, duration, dx, snapEnabled, s, d] of right) {
        it(`right edge: ${name}`, () => {
            const r = resizeRight({ width: duration / 20, start, dx, zoom: 50, snapEnabled, gridSize: 1000 });
            assert.deepEqual([r.start, r.duration], [s, d]);
        });
    }

    const left = [
        ['earlier start, same end', 2000, 2000, -50, false, 1000, 3000],
        ['clamped at 0', 2000, 2000, -500, false, 0, 4000],
        ['never below 100 ms', 2000, 2000, 500, false, 3900, 100],
        ['snapped start keeps the end', 2000, 2000, -30, true, 1000, 3000],
        ['snapped past the end: 100 ms before the end', 2000, 1600, 100, true, 3500, 100],
        ['snapped back keeps the end', 2000, 1200, 55, true, 3000, 200],
    ];
    for (const [name, start, duration, dx, snapEnabled, s, d] of left) {
        it(`left edge: ${name}`, () => {
            const r = resizeLeft({ left: start / 20, width: duration / 20, dx, zoom: 50, snapEnabled, gridSize: 1000 });
            assert.deepEqual([Math.round(r.start * 1000) / 1000, Math.round(r.duration * 1000) / 1000], [s, d]);
        });
    }
});

describe('move', () => {
    const two = [{ id: 'a', start: 1000 }, { id: 'b', start: 5000 }];
    const cases = [
        ['led by the later clip, 2000 ms left', 'b', 250, -100, [0, 3000]],
        ['led by the earlier clip: the lead stops at 0', 'a', 50, -100, [0, 4000]],
        ['to the right, snapped', 'a', 50, 26, [2000, 6000]],
        ['a lead that is not dragged moves nothing', 'x', 50, 100, [1000, 5000]],
    ];
    for (const [name, leadId, leadLeft, dx, expected] of cases) {
        it(name, () => {
            const moved = moveClips({ clips: two, leadId, leadLeft, dx, zoom: 50, snapEnabled: true, gridSize: 1000 });
            assert.deepEqual(moved.map((m) => m.start), expected);
        });
    }
});

describe('commit', () => {
    function store() {
        const s = createInitialState();
        s.project.tracks[1].clips = [{ id: 'a', type: 'solid', startTime: 0, duration: 1000, props: {} }, { id: 'b', type: 'solid', startTime: 2000, duration: 1000, props: {} }];
        s.project.tracks.push({ id: 't3', type: 'led', label: 'B', groupId: 'g_all', clips: [{ id: 'z', type: 'solid', startTime: 0, duration: 500, props: {} }] });
        s.project.tracks.push({ id: 't4', type: 'led', label: 'C', groupId: 'g_all', clips: [{ id: 'y', type: 'solid', startTime: 0, duration: 500, props: {} }] });
        return new StateManager(s);
    }
    const ids = (sm, i) => sm.state.project.tracks[i].clips.map((x) => `${x.id}@${x.startTime}`);

    // The whole tree copied, and only the paths the release declares.
    const commits = [
        ['whole tree', (sm, change) => sm.update((d) => commitDrag(d, change))],
        ['declared paths', (sm, change) => {
            const tracks = sm.get('project.tracks');
            sm.update((d) => commitDrag(d, change), { paths: dragPaths(indexClips(tracks), tracks, change) });
        }],
    ];
    for (const [how, commit] of commits) {
        describe(how, () => {
            it('writes times and moves the pressed track\'s dragged clips to the end of the target, in one step', () => {
                const sm = store();
                const dragged = [{ id: 'b', start: 2500, duration: 1000 }, { id: 'y', start: 100, duration: 500 }];
                commit(sm, { dragged, mode: 'move', pressedTrackId: 't2', targetTrackId: 't3' });
                assert.deepEqual([ids(sm, 1), ids(sm, 2), ids(sm, 3)], [['a@0'], ['z@0', 'b@2500'], ['y@100']]);
                assert.equal(sm.get('isDirty'), true);
                assert.equal(sm.getHistoryInfo().undoCount, 1);
                sm.undo();
                assert.deepEqual([ids(sm, 1), ids(sm, 2)], [['a@0', 'b@2000'], ['z@0']]);
            });

            it('a resize or a move on its own track only changes times', () => {
                const sm = store();
                commit(sm, { dragged: [{ id: 'a', start: 0, duration: 1500 }], mode: 'resize-right', pressedTrackId: 't2', targetTrackId: 't3' });
                assert.deepEqual([ids(sm, 1), sm.state.project.tracks[1].clips[0].duration], [['a@0', 'b@2000'], 1500]);
                commit(sm, { dragged: [{ id: 'b', start: 3000, duration: 1000 }], mode: 'move', pressedTrackId: 't2', targetTrackId: 't2' });
                assert.deepEqual(ids(sm, 1), ['a@0', 'b@3000']);
            });
        });
    }

    it('declared paths: only the dragged records and the moved lists are new; the rest is shared', () => {
        const sm = store();
        const before = sm.state.project.tracks;
        const change = { dragged: [{ id: 'a', start: 500, duration: 1000 }], mode: 'move', pressedTrackId: 't2', targetTrackId: 't2' };
        const paths = dragPaths(indexClips(before), before, change);
        assert.deepEqual(paths, ['project.tracks.1.clips.0', 'isDirty']);
        sm.update((d) => commitDrag(d, change), { paths });
        const after = sm.state.project.tracks;
        assert.deepEqual([after[0] === before[0], after[2] === before[2], after[3] === before[3]], [true, true, true]);
        assert.deepEqual([after[1].clips[0] === before[1].clips[0], after[1].clips[1] === before[1].clips[1]], [false, true]);
        assert.ok(Object.isFrozen(after[1].clips[0]) && Object.isFrozen(after[1].clips));
        const across = { dragged: [{ id: 'b', start: 0, duration: 1000 }, { id: 'gone', start: 0, duration: 1 }], mode: 'move', pressedTrackId: 't2', targetTrackId: 't4' };
        assert.deepEqual(dragPaths(indexClips(after), after, across),
            ['project.tracks.1.clips.1', 'project.tracks.1.clips', 'project.tracks.3.clips', 'isDirty']);
    });
});

describe('the project as a drag under way shows it', () => {
    const project = {
        tracks: [
            { id: 'a', clips: [{ id: 'c1', startTime: 0, duration: 1000 }, { id: 'c2', startTime: 2000, duration: 1000 }] },
            { id: 'b', clips: [{ id: 'c3', startTime: 500, duration: 500 }] },
            { id: 'c', clips: [] },
        ],
    };
    const view = (p) => p.tracks.map((t) => t.clips.map((c) => `${c.id}@${c.startTime}+${c.duration}`));
    const cases = [
        ['no drag', null, [['c1@0+1000', 'c2@2000+1000'], ['c3@500+500'], []]],
        ['move within the track', { dragged: [{ id: 'c1', trackId: 'a', start: 700, duration: 1000 }], mode: 'move', pressedTrackId: 'a', targetTrackId: 'a' },
            [['c1@700+1000', 'c2@2000+1000'], ['c3@500+500'], []]],
        ['move onto another track', { dragged: [{ id: 'c2', trackId: 'a', start: 4000, duration: 1000 }], mode: 'move', pressedTrackId: 'a', targetTrackId: 'c' },
            [['c1@0+1000'], ['c3@500+500'], ['c2@4000+1000']]],
        ['resize', { dragged: [{ id: 'c3', trackId: 'b', start: 500, duration: 2500 }], mode: 'resize-right', pressedTrackId: 'b', targetTrackId: null },
            [['c1@0+1000', 'c2@2000+1000'], ['c3@500+2500'], []]],
    ];
    for (const [name, drag, expected] of cases) {
        it(name, () => {
            const frozen = structuredClone(project);
            const shown = draggedProject(frozen, drag);
            assert.deepEqual(view(shown), expected);
            assert.deepEqual(frozen, project, 'the document itself is untouched');
            if (drag) assert.equal(shown.tracks.filter((t, i) => t === frozen.tracks[i]).length > 0, true, 'untouched tracks are shared');
        });
    }
});
