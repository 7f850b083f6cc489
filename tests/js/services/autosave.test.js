// Auto-save on node's mock timers: when it runs, what
// pushes it back or cancels it, the in-flight guard, retries while the project
// stays dirty, and the failure notice at most once per 15 s.
import { describe, test, mock, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import { AutoSave, AUTO_SAVE_DELAY_MS, AUTO_SAVE_NOTICE_INTERVAL_MS } from '../../../frontend/src/services/AutoSave.js';
import { StateManager, createInitialState } from '../../../frontend/src/core/StateManager.js';

// A project service whose save answers what the test says; each call is recorded
// with the mocked time and, when `hold` is set, stays pending until released.
function scriptedService({ fileIO = true } = {}) {
    const service = {
        backend: { kind: 'test', capabilities: { fileIO, exportBinary: true, upload: false, picoStatus: false } },
        calls: [],
        answer: { success: false, message: 'Auto-save skipped: no file handle available' },
        hold: false,
        pending: [],
        onSave: null,
        save(...args) {
            service.calls.push({ args, at: Date.now() });
            if (service.onSave) service.onSave(...args);
            if (!service.hold) return Promise.resolve(service.answer);
            return new Promise((resolve) => service.pending.push(() => resolve(service.answer)));
        },
        getProjectName: () => 'Test',
    };
    return service;
}

const flush = async () => {
    for (let i = 0; i < 5; i++) await new Promise((resolve) => setImmediate(resolve));
};

// Moves the mocked clock in steps, letting promise chains run between them.
async function advance(ms, step = 100) {
    for (let done = 0; done < ms; done += step) {
        mock.timers.tick(Math.min(step, ms - done));
        await flush();
    }
}

let store;
let autoSave;
let service;
let notices;

async function setup({ now = 0, fileIO = true } = {}) {
    mock.timers.enable({ apis: ['setTimeout', 'Date'], now });
    store = new StateManager(createInitialState());
    service = scriptedService({ fileIO });
    notices = [];
    const errorHandler = { showToast: (message, type) => notices.push({ message, type, at: Date.now() - now }) };
    autoSave = new AutoSave({ stateManager: store, projectService: service, errorHandler }).start();
}

afterEach(() => {
    autoSave?.cancel();
    mock.timers.reset();
    mock.restoreAll();
});

// An edit as the controllers make it: a document change that marks the project dirty.
const edit = (fields = {}) => store.update((s) => {
    s.project.duration += 1;
    s.isDirty = true;
    Object.assign(s, fields);
});
const saveTimes = (start = 0) => service.calls.map((c) => c.at - start);

describe('when auto-save runs', () => {
    beforeEach(() => setup());

    test('2000 ms after the last change, silently, without prompting', async () => {
        assert.equal(AUTO_SAVE_DELAY_MS, 2000);
        edit({ filePath: 'show.glw' });
        await advance(1999, 1);
        assert.equal(service.calls.length, 0);
        await advance(1, 1);
        assert.deepEqual(service.calls.map((c) => c.args), [['show.glw', false, true, { allowPrompt: false }]]);
        assert.deepEqual(saveTimes(), [2000]);
    });

    test('each change pushes the save back', async () => {
        edit({ filePath: 'show.glw' });
        await advance(1500);
        edit();
        await advance(1500);
        edit();
        await advance(1999, 1);
        assert.equal(service.calls.length, 0);
        await advance(1, 1);
        assert.deepEqual(saveTimes(), [5000]);
    });

    test('never runs unless the project has a path, is dirty, has auto-save on and the adapter has file access', async () => {
        const cases = [
            { name: 'no filePath', fields: { filePath: null } },
            { name: 'empty filePath', fields: { filePath: '' } },
            { name: 'auto-save off', fields: { filePath: 'a.glw', autoSaveEnabled: false } },
            { name: 'auto-save not exactly true', fields: { filePath: 'a.glw', autoSaveEnabled: 1 } },
            { name: 'dirty not exactly true', fields: { filePath: 'a.glw', isDirty: 'yes' } },
        ];
        for (const c of cases) {
            store.replaceState({ ...store.state, filePath: null, isDirty: false, autoSaveEnabled: true });
            edit(c.fields);
            await advance(10000, 500);
            assert.equal(service.calls.length, 0, c.name);
            assert.equal(autoSave.timer, null, `${c.name}: no timer waits`);
        }
    });

    test('without the fileIO capability it never runs', async () => {
        service.backend.capabilities.fileIO = false;
        edit({ filePath: 'a.glw' });
        await advance(10000, 500);
        assert.equal(service.calls.length, 0);
    });
});

describe('cancelling', () => {
    beforeEach(() => setup());

    test('switching auto-save off, or a save that cleans the project, cancels the pending save', async () => {
        const cases = [
            { name: 'auto-save off', change: (s) => { s.autoSaveEnabled = false; } },
            { name: 'project saved meanwhile', change: (s) => { s.isDirty = false; } },
            { name: 'path gone', change: (s) => { s.filePath = null; } },
        ];
        for (const c of cases) {
            store.replaceState({ ...store.state, filePath: null, isDirty: false, autoSaveEnabled: true });
            edit({ filePath: 'a.glw' });
            await advance(1000);
            store.update(c.change, { skipHistory: true });
            await advance(10000, 500);
            assert.equal(service.calls.length, 0, c.name);
        }
    });

    test('a timer that fires after auto-save was switched off without notice does nothing', async () => {
        edit({ filePath: 'a.glw' });
        // A change that is not notified leaves the timer set; the run checks again.
        store.update((s) => { s.autoSaveEnabled = false; }, { skipHistory: true, skipNotify: true });
        await advance(3000);
        assert.equal(service.calls.length, 0);
        assert.equal(autoSave.timer, null);
    });
});

describe('runs and retries', () => {
    beforeEach(() => setup());

    test('a second auto-save does not start while one is in flight; the first reschedules when it ends', async () => {
        service.hold = true;
        edit({ filePath: 'a.glw' });
        await advance(2000);
        assert.deepEqual(saveTimes(), [2000]);
        assert.equal(autoSave.inFlight, true);
        // A change while in flight restarts the timer; when it fires the guard stops it.
        await advance(500);
        edit();
        await advance(2000);
        assert.deepEqual(saveTimes(), [2000], 'no second save while the first is in flight');
        // The first ends at 5000 with the project still dirty: it schedules again.
        await advance(500);
        service.hold = false;
        service.pending.shift()();
        await flush();
        assert.equal(autoSave.inFlight, false);
        await advance(1999, 1);
        assert.deepEqual(saveTimes(), [2000]);
        await advance(1, 1);
        assert.deepEqual(saveTimes(), [2000, 7000]);
    });

    test('retries every 2000 ms while the project stays dirty, and stops once a save cleans it', async () => {
        edit({ filePath: 'a.glw' });
        await advance(8000);
        assert.deepEqual(saveTimes(), [2000, 4000, 6000, 8000]);
        // A save that succeeds clears isDirty, as the project service does.
        service.answer = { success: true, message: '' };
        service.onSave = () => store.update((s) => { s.isDirty = false; }, { skipHistory: true });
        await advance(2000);
        assert.deepEqual(saveTimes(), [2000, 4000, 6000, 8000, 10000]);
        await advance(10000, 500);
        assert.equal(service.calls.length, 5);
        assert.deepEqual(notices.map((n) => n.at), [2000], 'a silent success shows nothing');
    });
});

describe('failure notices', () => {
    test('at most one notice per 15 s, with the message or "Auto-save failed"', async () => {
        assert.equal(AUTO_SAVE_NOTICE_INTERVAL_MS, 15000);
        const cases = [
            { name: 'clock at the epoch', now: 0, message: 'Auto-save skipped: no file handle available', shown: 'Auto-save skipped: no file handle available' },
            { name: 'clock at today', now: Date.parse('2026-12-15T12:00:00Z'), message: '', shown: 'Auto-save failed' },
            { name: 'no message at all', now: Date.parse('2026-12-15T12:00:00Z'), message: undefined, shown: 'Auto-save failed' },
            { name: 'a save that throws', now: 0, thrown: new Error('bridge gone'), shown: 'bridge gone' },
        ];
        for (const c of cases) {
            await setup({ now: c.now });
            service.answer = { success: false, message: c.message };
            if (c.thrown) service.onSave = () => { throw c.thrown; };
            edit({ filePath: 'a.glw' });
            await advance(36000, 500);
            assert.deepEqual(saveTimes(c.now).slice(0, 3), [2000, 4000, 6000], c.name);
            assert.equal(service.calls.length, 18, c.name);
            // 2000, then the first run more than 15000 ms later (18000), then 34000.
            assert.deepEqual(notices, [
                { message: c.shown, type: 'info', at: 2000 },
                { message: c.shown, type: 'info', at: 18000 },
                { message: c.shown, type: 'info', at: 34000 },
            ], c.name);
            autoSave.cancel();
            mock.timers.reset();
            mock.restoreAll();
        }
    });
});

describe('the version saved on purpose', () => {
    beforeEach(() => setup());

    test('is kept as .bak before the first auto-save over it, and again after each save of the user', async () => {
        const kept = [];
        service.backend.keepBackup = async (path) => { kept.push(path); return { status: 'ok', message: '' }; };
        service.answer = { success: true, message: '' };
        service.onSave = () => store.update((s) => { s.isDirty = false; }, { skipHistory: true });
        edit({ filePath: '/shows/a.glw' });
        await advance(2000);
        edit();
        await advance(2000);
        assert.deepEqual(kept, ['/shows/a.glw'], 'once for two auto-saves');
        // The user saves (not auto-save): that version is the one to keep next.
        edit();
        store.update((s) => { s.isDirty = false; }, { skipHistory: true });
        edit();
        await advance(2000);
        assert.deepEqual(kept, ['/shows/a.glw', '/shows/a.glw']);
        assert.equal(service.calls.length, 3);
    });

    test('when the copy cannot be made, auto-save does not write and says why', async () => {
        service.backend.keepBackup = async () => ({ status: 'error', message: 'Error: disk full' });
        edit({ filePath: '/shows/a.glw' });
        await advance(2000);
        assert.equal(service.calls.length, 0);
        assert.match(notices[0].message, /^Auto-save paused: could not keep a backup of the saved file \(Error: disk full\)$/);
    });
});
