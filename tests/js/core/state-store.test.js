import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { StateManager, MAX_HISTORY, createInitialState } from '../../../frontend/src/core/StateManager.js';

// Stand-ins for the Web Audio objects, which node does not have: recognised by shape.
const fakeAudioBuffer = () => ({ numberOfChannels: 2, length: 4, sampleRate: 44100, duration: 0.0001,
    getChannelData: () => new Float32Array(4) });
const fakeGain = () => ({ gain: { value: 1 }, connect() {}, disconnect() {} });
const fakeContext = () => ({ currentTime: 0, state: 'running', createGain: fakeGain, decodeAudioData: async () => {} });
class FakeSource { constructor() { this.buffer = null; } connect() {} disconnect() {} start() {} }

const store = (tree) => new StateManager(tree);
const counter = () => store({ count: 0, user: { name: 'Ann' } });

describe('tree immutability', () => {
    it('freezes the initial tree in place without copying it', () => {
        const tree = { a: { b: [1, { c: 2 }] } };
        const s = store(tree);
        assert.equal(s.state, tree);
        assert.ok(Object.isFrozen(tree) && Object.isFrozen(tree.a) && Object.isFrozen(tree.a.b) && Object.isFrozen(tree.a.b[1]));
    });

    it('defaults to an empty record', () => {
        assert.deepEqual(new StateManager().state, {});
    });

    const attempts = [
        ['top-level member', (st) => { st.count = 5; }],
        ['nested member', (st) => { st.user.name = 'Bob'; }],
        ['new member', (st) => { st.extra = 1; }],
        ['delete member', (st) => { delete st.user; }],
        ['push onto list', (st) => { st.list.push(4); }],
        ['list element', (st) => { st.list[0] = 9; }],
    ];
    for (const [name, attempt] of attempts) {
        it(`rejects changing a ${name} of the current tree and of snapshots`, () => {
            const s = store({ count: 0, user: { name: 'Ann' }, list: [1, 2, 3] });
            s.update((d) => { d.count = 1; });
            const before = JSON.stringify(s.state);
            assert.throws(() => attempt(s.state), TypeError);
            assert.equal(JSON.stringify(s.state), before);
            s.undo();
            assert.throws(() => attempt(s.state), TypeError);
            assert.equal(s.state.count, 0);
        });
    }

    it('hands the updater a changeable copy and returns the new frozen tree', () => {
        const s = counter();
        const old = s.state;
        let seen;
        const result = s.update((d) => {
            seen = d;
            assert.ok(!Object.isFrozen(d) && !Object.isFrozen(d.user));
            d.user.name = 'Bob';
        });
        assert.equal(result, seen);
        assert.equal(s.state, result);
        assert.notEqual(result, old);
        assert.notEqual(result.user, old.user);
        assert.ok(Object.isFrozen(result.user));
        assert.equal(old.user.name, 'Ann');
    });

    it('does not descend into a record that is already frozen', () => {
        const inner = { x: 1 };
        const tree = { wrapper: Object.freeze({ inner }) };
        store(tree);
        assert.ok(!Object.isFrozen(inner));
    });
});

describe('copy rules', () => {
    const shared = [
        ['ArrayBuffer', () => new ArrayBuffer(8)],
        ['Uint8Array', () => new Uint8Array([1, 2, 3])],
        ['Float32Array view over a shared buffer', () => new Float32Array(new ArrayBuffer(16), 4, 2)],
        ['DataView', () => new DataView(new ArrayBuffer(4))],
        ['decoded audio buffer', fakeAudioBuffer],
        ['audio context', fakeContext],
        ['gain node', fakeGain],
        ['buffer source node (class instance)', () => new FakeSource()],
    ];
    for (const [name, make] of shared) {
        it(`shares a ${name} by reference, never frozen`, () => {
            const obj = make();
            const s = store({ assets: { a: obj }, list: [obj] });
            s.update((d) => { d.touched = true; });
            s.update((d) => { d.touched = false; });
            assert.equal(s.state.assets.a, obj);
            assert.equal(s.state.list[0], obj);
            assert.ok(!Object.isFrozen(obj));
            s.undo();
            assert.equal(s.state.assets.a, obj);
        });
    }

    it('leaves shared objects writable', () => {
        const bytes = new Uint8Array(4);
        const gain = fakeGain();
        const s = store({ assets: { bytes }, audio: { masterGain: gain, ctx: fakeContext() } });
        s.update((d) => { d.audio.masterVolume = 0.5; });
        s.state.assets.bytes[0] = 7;
        s.state.audio.masterGain.gain.value = 0.25;
        assert.equal(bytes[0], 7);
        assert.equal(gain.gain.value, 0.25);
    });

    it('copies dates as dates with the same time', () => {
        const when = new Date('2024-05-01T10:00:00Z');
        const s = store({ savedAt: when });
        s.update(() => {});
        assert.ok(s.state.savedAt instanceof Date);
        assert.equal(s.state.savedAt.getTime(), when.getTime());
    });

    it('keeps functions and primitives, and only own members of records', () => {
        const fn = () => 1;
        const proto = { inherited: 1 };
        const rec = Object.create(proto);
        rec.own = 2;
        const s = store({ fn, rec, values: [1, 'a', true, null, undefined] });
        s.update(() => {});
        assert.equal(s.state.fn, fn);
        assert.deepEqual(Object.keys(s.state.rec), ['own']);
        assert.equal(s.state.rec.inherited, undefined);
        assert.deepEqual(s.state.values, [1, 'a', true, null, undefined]);
    });

    it('makes a new tree on every update, even without a change, and records a step', () => {
        const s = counter();
        const old = s.state;
        s.update(() => {});
        assert.notEqual(s.state, old);
        assert.deepEqual(s.state, old);
        assert.equal(s.getHistoryInfo().undoCount, 1);
    });

    it('copies the application tree of a new project', () => {
        const s = store(createInitialState());
        s.set('project.name', 'Gala');
        assert.equal(s.get('project.name'), 'Gala');
        assert.deepEqual(s.state.project.cues, createInitialState().project.cues);
    });
});

describe('get and set', () => {
    const tree = () => ({ user: { name: 'Ann', tags: ['a'] }, project: { tracks: [{ label: 'Main' }] }, n: 5, nothing: null });

    const reads = [
        ['', (t) => t],
        [undefined, (t) => t],
        ['user.name', () => 'Ann'],
        ['project.tracks.0.label', () => 'Main'],
        ['project.tracks.1.label', () => undefined],
        ['foo.bar.baz', () => undefined],
        ['nothing.x', () => undefined],
        ['n.toFixed', () => undefined],
        ['user.__proto__', () => undefined],
        ['user.constructor', () => undefined],
    ];
    for (const [path, expected] of reads) {
        it(`get(${JSON.stringify(path)})`, () => {
            const s = store(tree());
            assert.equal(s.get(path), expected(s.state));
        });
    }

    it('set changes only the member at the path', () => {
        const s = store(tree());
        const old = s.state;
        s.set('user.name', 'Bob');
        assert.equal(s.get('user.name'), 'Bob');
        assert.deepEqual(s.state.user.tags, ['a']);
        assert.deepEqual(s.state.project, old.project);
        assert.equal(old.user.name, 'Ann');
    });

    it('set creates missing intermediate members as empty records', () => {
        const s = store(tree());
        s.set('a.b.c', 1);
        assert.deepEqual(s.state.a, { b: { c: 1 } });
        s.set('project.tracks.0.clips', []);
        assert.deepEqual(s.get('project.tracks.0'), { label: 'Main', clips: [] });
    });

    const failing = ['n.x', 'user.name.first', 'nothing.x', '', '__proto__.polluted'];
    for (const path of failing) {
        it(`set(${JSON.stringify(path)}) fails and changes nothing`, () => {
            const s = store(tree());
            const old = s.state;
            let calls = 0;
            s.subscribe(() => calls++);
            assert.throws(() => s.set(path, 1), Error);
            assert.equal(s.state, old);
            assert.equal(calls, 0);
            assert.equal(s.getHistoryInfo().undoCount, 0);
            assert.equal({}.polluted, undefined);
        });
    }

    it('set honours skipHistory and skipNotify', () => {
        const s = store(tree());
        let calls = 0;
        s.subscribe(() => calls++);
        s.set('n', 6, { skipHistory: true, skipNotify: true });
        assert.equal(s.get('n'), 6);
        assert.deepEqual([calls, s.getHistoryInfo().undoCount], [0, 0]);
    });
});

describe('undo and redo', () => {
    it('steps through 1, 2, 3: undo 2, undo 1, redo 2', () => {
        const s = counter();
        for (const v of [1, 2, 3]) s.set('count', v);
        const steps = [['undo', 2], ['undo', 1], ['redo', 2], ['redo', 3], ['undo', 2]];
        for (const [op, count] of steps) {
            assert.equal(s[op](), true);
            assert.equal(s.state.count, count, `${op} → ${count}`);
        }
    });

    it('returns false on empty stacks, notifying nobody', () => {
        const s = counter();
        let calls = 0;
        s.subscribe(() => calls++);
        s.subscribeTo('count', () => calls++);
        const before = s.state;
        assert.equal(s.undo(), false);
        assert.equal(s.redo(), false);
        assert.equal(s.state, before);
        assert.equal(calls, 0);
    });

    it('a recorded update clears redo; an unrecorded one keeps it', () => {
        const s = counter();
        s.set('count', 1);
        s.set('count', 2);
        s.undo();
        s.set('ui', { zoom: 5 }, { skipHistory: true });
        assert.deepEqual(s.getHistoryInfo(), { undoCount: 1, redoCount: 1, canUndo: true, canRedo: true });
        s.set('count', 7);
        assert.deepEqual(s.getHistoryInfo(), { undoCount: 2, redoCount: 0, canUndo: true, canRedo: false });
    });

    it('an update with skipHistory records nothing', () => {
        const s = counter();
        s.set('count', 5, { skipHistory: true });
        assert.equal(s.getHistoryInfo().undoCount, 0);
        assert.equal(s.undo(), false);
        assert.equal(s.state.count, 5);
    });

    it('unrecorded changes after the last step are undone with it and come back on redo', () => {
        const s = counter();
        s.set('count', 1);
        s.set('user.name', 'Zed', { skipHistory: true });
        s.undo();
        assert.deepEqual([s.state.count, s.state.user.name], [0, 'Ann']);
        s.redo();
        assert.deepEqual([s.state.count, s.state.user.name], [1, 'Zed']);
    });

    it(`keeps at most ${MAX_HISTORY} steps: the 51st drops the oldest`, () => {
        assert.equal(MAX_HISTORY, 50);
        assert.equal(StateManager.MAX_HISTORY, 50);
        const s = counter();
        for (let v = 1; v <= 51; v++) s.set('count', v);
        assert.equal(s.getHistoryInfo().undoCount, 50);
        let undone = 0;
        while (s.undo()) undone++;
        assert.equal(undone, 50);
        assert.equal(s.state.count, 1);
        assert.deepEqual(s.getHistoryInfo(), { undoCount: 0, redoCount: 50, canUndo: false, canRedo: true });
        while (s.redo());
        assert.equal(s.state.count, 51);
        assert.equal(s.getHistoryInfo().undoCount, 50);
    });

    it('a failing updater passes its error on and leaves tree, history and listeners alone', () => {
        const s = counter();
        for (let v = 1; v <= 50; v++) s.set('count', v);
        s.undo();
        const before = s.state;
        let calls = 0;
        s.subscribe(() => calls++);
        const boom = new Error('boom');
        assert.throws(() => s.update((d) => { d.count = 99; throw boom; }), (e) => e === boom);
        assert.equal(s.state, before);
        assert.equal(calls, 0);
        assert.deepEqual(s.getHistoryInfo(), { undoCount: 49, redoCount: 1, canUndo: true, canRedo: true });
        while (s.undo());
        assert.equal(s.state.count, 0);
    });

    it('rejects an updater that is not a function', () => {
        assert.throws(() => counter().update(null), TypeError);
    });

    it('undo of a deletion brings back the clips and the selection of that moment', () => {
        const s = store({ project: { tracks: [{ id: 't', clips: [{ id: 'c1' }, { id: 'c2' }] }] }, selection: [] });
        s.set('selection', ['c1', 'c2'], { skipHistory: true });
        s.update((d) => {
            d.project.tracks[0].clips = d.project.tracks[0].clips.filter((c) => !d.selection.includes(c.id));
            d.selection = [];
        });
        s.undo();
        assert.deepEqual(s.state.project.tracks[0].clips.map((c) => c.id), ['c1', 'c2']);
        assert.deepEqual(s.state.selection, ['c1', 'c2']);
    });

    it('undo brings back the clipboard as it was before the undone step', () => {
        const s = store({ count: 0, clipboard: null });
        s.set('count', 1);
        s.set('clipboard', [{ id: 'c1' }], { skipHistory: true });
        s.undo();
        assert.equal(s.state.clipboard, null);
    });

    it('clearHistory empties both stacks and notifies nobody', () => {
        const s = counter();
        s.set('count', 1);
        s.set('count', 2);
        s.undo();
        let calls = 0;
        s.subscribe(() => calls++);
        s.clearHistory();
        assert.deepEqual(s.getHistoryInfo(), { undoCount: 0, redoCount: 0, canUndo: false, canRedo: false });
        assert.equal(calls, 0);
        assert.equal(s.state.count, 1);
    });
});

describe('replaceState', () => {
    for (const [flag, expected] of [[undefined, [0, 0]], [true, [0, 0]], [false, [1, 1]]]) {
        it(`with clearHistory ${flag} leaves undo/redo at ${expected}`, () => {
            const s = counter();
            s.set('count', 1);
            s.set('count', 2);
            s.undo();
            const old = s.state;
            const next = { count: 42, nested: { a: 1 } };
            const calls = [];
            s.subscribe((n, o) => calls.push([n, o, s.getHistoryInfo().undoCount]));
            if (flag === undefined) s.replaceState(next);
            else s.replaceState(next, flag);
            const info = s.getHistoryInfo();
            assert.deepEqual([info.undoCount, info.redoCount], expected);
            assert.equal(s.state, next);
            assert.ok(Object.isFrozen(next.nested));
            assert.deepEqual(calls, [[next, old, expected[0]]]);
        });
    }
});

describe('notification', () => {
    it('calls global listeners with (new, old) in subscription order, then path listeners', () => {
        const s = counter();
        const log = [];
        s.subscribeTo('count', (n, o) => log.push(['path', n, o]));
        s.subscribe((n, o) => log.push(['g1', n.count, o.count]));
        s.subscribe(() => log.push(['g2']));
        s.set('count', 10);
        assert.deepEqual(log, [['g1', 10, 0], ['g2'], ['path', 10, 0]]);
    });

    it('a path listener hears only changes of its value', () => {
        const s = counter();
        const calls = [];
        s.subscribeTo('count', (n, o) => calls.push([n, o]));
        s.set('user.name', 'Bob');
        s.set('count', 0);
        s.set('count', 10);
        assert.deepEqual(calls, [[10, 0]]);
    });

    it('compares by identity: records report every update, plain values only real changes', () => {
        const s = store({ project: { name: 'x' }, isDirty: false, ui: { zoom: 50 }, missing: undefined });
        const counts = { project: 0, isDirty: 0, 'ui.zoom': 0, 'no.such': 0 };
        for (const path of Object.keys(counts)) s.subscribeTo(path, () => counts[path]++);
        s.update(() => {});
        s.set('isDirty', false);
        s.undo();
        s.redo();
        s.replaceState(structuredClone(s.state), false);
        s.set('ui.zoom', 60);
        assert.deepEqual(counts, { project: 6, isDirty: 0, 'ui.zoom': 1, 'no.such': 0 });
    });

    it('does not report NaN changing to NaN', () => {
        const s = store({ v: NaN });
        let calls = 0;
        s.subscribeTo('v', () => calls++);
        s.set('v', NaN);
        assert.equal(calls, 0);
    });

    it('notifies paths in the order first subscribed; a forgotten path goes last', () => {
        const s = store({ a: 0, b: 0, c: 0 });
        const log = [];
        const la = () => log.push('a');
        const offA = s.subscribeTo('a', la);
        s.subscribeTo('b', () => log.push('b'));
        s.subscribeTo('a', () => log.push('a2'));
        s.subscribeTo('c', () => log.push('c'));
        const bump = () => s.update((d) => { d.a++; d.b++; d.c++; });
        bump();
        assert.deepEqual(log, ['a', 'a2', 'b', 'c']);
        offA();
        log.length = 0;
        bump();
        assert.deepEqual(log, ['a2', 'b', 'c']);
        // Remove a's last callback, then subscribe again: a moves to the end.
        const s2 = store({ a: 0, b: 0 });
        const log2 = [];
        const off = s2.subscribeTo('a', () => log2.push('a'));
        s2.subscribeTo('b', () => log2.push('b'));
        off();
        s2.subscribeTo('a', () => log2.push('a'));
        s2.update((d) => { d.a++; d.b++; });
        assert.deepEqual(log2, ['b', 'a']);
    });

    it('holds a callback once however often it is subscribed, and unsubscribing removes it', () => {
        const s = counter();
        let global = 0;
        let path = 0;
        const g = () => global++;
        const p = () => path++;
        const offG = s.subscribe(g);
        s.subscribe(g);
        const offP = s.subscribeTo('count', p);
        s.subscribeTo('count', p);
        s.set('count', 1);
        assert.deepEqual([global, path], [1, 1]);
        offG();
        offP();
        offP();
        s.set('count', 2);
        assert.deepEqual([global, path], [1, 1]);
    });

    it('skipNotify is not reported; the next change compares with the tree just before it', () => {
        const s = counter();
        const calls = [];
        s.subscribeTo('count', (n, o) => calls.push([n, o]));
        s.set('count', 1, { skipNotify: true });
        s.set('user.name', 'Bob');
        assert.deepEqual(calls, []);
        s.set('count', 2);
        assert.deepEqual(calls, [[2, 1]]);
    });

    it('undo and redo notify with (new, old)', () => {
        const s = counter();
        s.set('count', 1);
        const calls = [];
        s.subscribe((n, o) => calls.push([n.count, o.count]));
        s.subscribeTo('count', (n, o) => calls.push(['path', n, o]));
        s.undo();
        s.redo();
        assert.deepEqual(calls, [[0, 1], ['path', 0, 1], [1, 0], ['path', 1, 0]]);
    });

    it('reports failing listeners on the console and goes on', (t) => {
        const errors = t.mock.method(console, 'error', () => {});
        const s = counter();
        const heard = [];
        const bad = new Error('listener broke');
        s.subscribe(() => { throw bad; });
        s.subscribe(() => heard.push('g2'));
        s.subscribeTo('count', () => { throw bad; });
        s.subscribeTo('count', () => heard.push('p2'));
        assert.doesNotThrow(() => s.set('count', 3));
        assert.equal(s.state.count, 3);
        assert.deepEqual(heard, ['g2', 'p2']);
        assert.deepEqual(errors.mock.calls.map((c) => c.arguments), [
            ['Error in state listener:', bad],
            ["Error in listener for path 'count':", bad],
        ]);
    });

    it('runs a nested update to its end before the outer notification goes on', () => {
        const s = store({ count: 0, other: 0 });
        const log = [];
        s.subscribe((n) => {
            if (n.count === 1 && n.other === 0) s.set('other', 1);
        });
        s.subscribe((n, o) => log.push(['g2', n.count, n.other, o.count, o.other]));
        s.subscribeTo('count', (n, o) => log.push(['count', n, o]));
        s.subscribeTo('other', (n, o) => log.push(['other', n, o]));
        s.set('count', 1);
        assert.deepEqual(log, [
            ['g2', 1, 1, 1, 0], ['other', 1, 0],
            ['g2', 1, 0, 0, 0], ['count', 1, 0],
        ]);
        assert.deepEqual(s.state, { count: 1, other: 1 });
        assert.equal(s.getHistoryInfo().undoCount, 2);
    });

    it('a listener added during notification waits for the next change; one removed is not called', () => {
        const s = counter();
        const log = [];
        let offLate = null;
        const late = () => log.push('late');
        s.subscribe(() => {
            log.push('first');
            if (!offLate) offLate = s.subscribe(late);
            offSecond();
        });
        const offSecond = s.subscribe(() => log.push('second'));
        s.set('count', 1);
        assert.deepEqual(log, ['first']);
        s.set('count', 2);
        assert.deepEqual(log, ['first', 'first', 'late']);
    });
});

describe('updates that declare their paths', () => {
    const tree = () => ({
        project: { tracks: [{ id: 't1', clips: [{ id: 'c1', props: { color: '#f00' } }, { id: 'c2' }] }, { id: 't2', clips: [] }] },
        selection: ['c1'],
        isDirty: false,
    });

    it('copies only along the paths and shares the rest', () => {
        const s = store(tree());
        const old = s.state;
        s.update((d) => {
            d.project.tracks[0].clips[0].props.color = '#0f0';
            d.isDirty = true;
        }, { paths: ['project.tracks.0.clips.0', 'isDirty'] });
        assert.equal(s.get('project.tracks.0.clips.0.props.color'), '#0f0');
        assert.equal(old.project.tracks[0].clips[0].props.color, '#f00');
        assert.equal(s.state.project.tracks[0].clips[1], old.project.tracks[0].clips[1]);
        assert.equal(s.state.project.tracks[1], old.project.tracks[1]);
        assert.equal(s.state.selection, old.selection);
        assert.ok(Object.isFrozen(s.state.project.tracks[0].clips[0].props));
        assert.equal(s.getHistoryInfo().undoCount, 1);
        s.undo();
        assert.equal(s.state, old);
    });

    it('fails whole on a write outside the paths', () => {
        const s = store(tree());
        const old = s.state;
        assert.throws(() => s.update((d) => {
            d.isDirty = true;
            d.project.tracks[1].clips.push({ id: 'x' });
        }, { paths: ['isDirty'] }), TypeError);
        assert.equal(s.state, old);
        assert.equal(s.getHistoryInfo().undoCount, 0);
    });

    it('shallow: the list at a path\'s end is copied one level, its members stay the same objects', () => {
        const s = store(tree());
        const old = s.state;
        s.update((d) => {
            const clips = d.project.tracks[0].clips;
            clips[1] = { ...clips[1], startTime: 5 };
            clips.push({ id: 'c3' });
        }, { paths: ['project.tracks.0.clips'], shallow: true });
        const clips = s.get('project.tracks.0.clips');
        assert.equal(clips[0], old.project.tracks[0].clips[0], 'untouched member kept');
        assert.deepEqual(clips.map((c) => c.id), ['c1', 'c2', 'c3']);
        assert.equal(clips[1].startTime, 5);
        // A write into a kept member is refused whole.
        const now = s.state;
        assert.throws(() => s.update((d) => { d.project.tracks[0].clips[0].id = 'x'; }, { paths: ['project.tracks.0.clips'], shallow: true }), TypeError);
        assert.equal(s.state, now);
    });

    it('lets the updater create a member at the end of a path', () => {
        const s = store(tree());
        s.update((d) => { d.ui = { zoom: 60 }; }, { paths: ['ui.zoom'] });
        assert.deepEqual(s.get('ui'), { zoom: 60 });
    });

    it('notifies only the paths whose values changed', () => {
        const s = store(tree());
        const heard = [];
        for (const path of ['project', 'selection', 'isDirty']) s.subscribeTo(path, () => heard.push(path));
        s.update((d) => { d.selection = ['c2']; }, { paths: ['selection'], skipHistory: true });
        assert.deepEqual(heard, ['selection']);
    });

    it('rejects paths that are not a list of paths', () => {
        const s = store(tree());
        for (const paths of ['selection', [''], [null]]) {
            assert.throws(() => s.update(() => {}, { paths }), TypeError);
        }
    });
});
