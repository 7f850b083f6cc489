// ProjectService over scripted adapters, with the real store and audio engine
// (on a recording audio context), and the two adapters' own rules.
import { test, describe, mock, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import { ProjectService } from '../../../frontend/src/services/ProjectService.js';
import { AudioService } from '../../../frontend/src/services/AudioService.js';
import { StateManager, createInitialState } from '../../../frontend/src/core/StateManager.js';
import {
  RESULT, createDeskhostBackend, createOnlineBackend, getBackend, readDeskAnswer, readResetFailure,
} from '../../../frontend/src/core/backend.js';
import { FakeContext } from '../fixtures/fakeAudio.js';

// An adapter whose answers the test sets, recording every call. Answers to
// writes are given in the desktop program's words and read as the desktop
// adapter reads them.
function scriptedBackend(answers = {}, capabilities = {}) {
  const calls = [];
  const WRITES = new Set(['saveProjectToPath', 'saveBinary', 'uploadToPico']);
  const op = (name) => async (...args) => {
    calls.push([name, ...args]);
    const a = answers[name];
    if (a instanceof Error) throw a;
    const answer = typeof a === 'function' ? a(...args) : a;
    return WRITES.has(name) ? readDeskAnswer(answer) : answer;
  };
  return {
    kind: 'test',
    capabilities: { fileIO: true, exportBinary: true, upload: true, picoStatus: true, ...capabilities },
    requestSavePath: op('requestSavePath'),
    saveProjectToPath: op('saveProjectToPath'),
    loadProject: op('loadProject'),
    takeOpenRequest: op('takeOpenRequest'),
    loadRequestedProject: op('loadRequestedProject'),
    saveBinary: op('saveBinary'),
    uploadToPico: op('uploadToPico'),
    calls,
  };
}

function setup(answers, { capabilities, confirm = true, tree } = {}) {
  const store = new StateManager(tree || createInitialState());
  const ctx = new FakeContext();
  const audio = new AudioService(store, { createContext: () => ctx });
  const backend = scriptedBackend(answers, capabilities);
  const events = [];
  const eventTarget = new EventTarget();
  eventTarget.addEventListener('app:stop-playback', (e) => events.push(e.type));
  const confirms = [];
  const service = new ProjectService(store, audio, backend, {
    showConfirm: async (m) => { confirms.push(m); return confirm; },
    eventTarget,
  });
  return { store, audio, backend, service, events, confirms, ctx };
}

const withAudioClip = () => {
  const tree = createInitialState();
  tree.project.tracks[0].clips.push(
    { id: 'c1', type: 'audio', startTime: 0, duration: 1000, bufferId: 'audio_1', props: { name: 'a.wav', sourceData: 'data:old', volume: 0.5 } },
    { id: 'c2', type: 'audio', startTime: 0, duration: 1000, bufferId: 'audio_missing', props: { name: 'b.wav' } },
  );
  tree.audioLibrary = { audio_1: 'data:audio/wav;base64,UklGRg==' };
  tree.isDirty = true;
  return tree;
};

let errors;
beforeEach(() => { errors = mock.method(console, 'error', () => {}); mock.method(console, 'warn', () => {}); });
afterEach(() => mock.restoreAll());

describe('save', () => {
  test('prepares the document without touching the state, and marks it clean', async () => {
    const { service, store, backend } = setup({ requestSavePath: '/shows/a.glw', saveProjectToPath: 'Saved' }, { tree: withAudioClip() });
    const before = JSON.parse(JSON.stringify(store.state.project));
    const r = await service.save();
    assert.deepEqual(r, { success: true, message: 'Project Saved', path: '/shows/a.glw' });
    const [, path, json, audio, options] = backend.calls.find((c) => c[0] === 'saveProjectToPath');
    assert.equal(path, '/shows/a.glw');
    assert.deepEqual(audio, { audio_1: 'data:audio/wav;base64,UklGRg==' });
    assert.deepEqual(options, { allowPrompt: true });
    const saved = JSON.parse(json);
    assert.deepEqual(saved.tracks[0].clips[0].props, { name: 'a.wav', volume: 0.5, audioSrcPath: 'audio/audio_1.bin' });
    assert.deepEqual(saved.tracks[0].clips[1].props, { name: 'b.wav' }, 'a clip without audio data is left as it is');
    assert.deepEqual(store.state.project, before, 'the document in the state is unchanged');
    assert.equal(store.state.project.tracks[0].clips[0].props.sourceData, 'data:old');
    assert.equal(store.get('filePath'), '/shows/a.glw');
    assert.equal(store.get('isDirty'), false);
    assert.equal(store.getHistoryInfo().undoCount, 0);

    // Saving again goes to the known path without asking.
    const again = await service.save(null, false, true);
    assert.deepEqual(again, { success: true, message: '', path: '/shows/a.glw' });
    assert.equal(backend.calls.filter((c) => c[0] === 'requestSavePath').length, 1);
  });

  test('failures', async () => {
    const cases = [
      { answers: { requestSavePath: '' }, args: [], message: 'Save cancelled' },
      { answers: { requestSavePath: '/x.glw', saveProjectToPath: 'Error saving file: disk full' }, args: [], message: 'Error saving file: disk full' },
      { answers: { saveProjectToPath: new Error('bridge gone') }, args: ['/x.glw'], message: 'Save Error: bridge gone' },
      { answers: {}, args: [null, false, true, { allowPrompt: false }], message: 'Auto-save skipped: no save path yet' },
      { answers: {}, args: [], capabilities: { fileIO: false }, message: 'Save is not available in the online version' },
    ];
    for (const c of cases) {
      const { service, store } = setup(c.answers, { capabilities: c.capabilities, tree: withAudioClip() });
      assert.deepEqual(await service.save(...c.args), { success: false, message: c.message });
      assert.equal(store.get('isDirty'), true, `${c.message}: still dirty`);
      assert.equal(store.get('filePath'), null);
    }
  });

  test('save as always asks', async () => {
    const { service, store, backend } = setup({ requestSavePath: '/new.glw', saveProjectToPath: 'Saved' });
    store.update((s) => { s.filePath = '/old.glw'; }, { skipHistory: true });
    const r = await service.save(null, true);
    assert.equal(r.path, '/new.glw');
    assert.equal(backend.calls[0][0], 'requestSavePath');
  });
});

describe('load and new', () => {
  test('a loaded project replaces the state, gets a version, and its audio is decoded one buffer after another', async () => {
    const doc = { name: 'Loaded', tracks: [], settings: {} };
    const { service, store, audio, events, ctx } = setup({
      loadProject: { projectJson: JSON.stringify(doc), audioFiles: { a1: 'data:audio/wav;base64,AAAA', bad: 'data:audio/wav;base64,BBBB', a2: 'data:audio/ogg;base64,CCCC' }, filePath: '/p.glw', error: '' },
    });
    ctx.decode = async (bytes, n) => { if (n === 2) throw new Error('Unable to decode audio data'); return { duration: n }; };
    store.update((s) => { s.playback.isPlaying = true; s.autoSaveEnabled = false; s.isDirty = true; });
    const stops = mock.method(audio, 'clearAll');

    const r = await service.load();
    // The document opens; the notice names the audio that did not decode (no clip names it here: its id).
    assert.deepEqual(r, { success: true, message: 'Project Loaded, but its audio could not be decoded: bad' });
    assert.deepEqual(events, ['app:stop-playback']);
    assert.equal(stops.mock.callCount(), 1);
    assert.equal(store.get('project.version'), '1.0.0');
    assert.equal(store.get('project.name'), 'Loaded');
    assert.equal(store.get('filePath'), '/p.glw');
    assert.equal(store.get('isDirty'), false);
    assert.equal(store.get('autoSaveEnabled'), true);
    assert.equal(store.getHistoryInfo().undoCount, 0);
    assert.deepEqual(Object.keys(store.get('assets')), ['a1', 'a2']);
    assert.equal(store.get('audioLibrary').a2, 'data:audio/ogg;base64,CCCC');
    // Not heard, but kept: saving the project again must not drop the user's music.
    assert.equal(store.get('audioLibrary').bad, 'data:audio/wav;base64,BBBB');
    assert.ok(errors.mock.calls.some((c) => c.arguments[0] === 'Failed to load audio buffer bad:'));
  });

  test('load failures', async () => {
    const cases = [
      { answer: undefined, message: 'Load cancelled' },
      { answer: { error: 'Cancelled' }, message: 'Load cancelled' },
      { answer: { error: 'Failed to open x: no such file' }, message: 'Failed to open x: no such file' },
      { answer: { projectJson: 'null', error: '' }, message: 'Invalid project file' },
      { answer: { projectJson: '0', error: '' }, message: 'Invalid project file' },
      { answer: { projectJson: '42', error: '' }, message: 'Invalid project file' },
      { answer: { projectJson: 'true', error: '' }, message: 'Invalid project file' },
      { answer: { projectJson: '"My Show"', error: '' }, message: 'Invalid project file' },
      { answer: { projectJson: '[]', error: '' }, message: 'Invalid project file' },
      { answer: { projectJson: '[{"name": "x"}]', error: '' }, message: 'Invalid project file' },
      { answer: { projectJson: '', audioFiles: {}, error: '' }, message: /^Load Error: .*JSON/ },
      // The back end holds the audio it read: a refused document lets it go.
      { answer: { projectJson: '[]', audioFiles: { a: 'glowbard://app/audio/a1', b: 'data:audio/wav;base64,AA==' }, error: '' },
        message: 'Invalid project file', released: ['glowbard://app/audio/a1', 'data:audio/wav;base64,AA=='] },
      { answer: { projectJson: '{', audioFiles: { a: 'glowbard://app/audio/a2' }, error: '' }, message: /^Load Error: .*JSON/, released: ['glowbard://app/audio/a2'] },
      { answer: new Error('boom'), message: 'Load Error: boom' },
    ];
    for (const c of cases) {
      const { service, store, audio } = setup({ loadProject: c.answer });
      const released = [];
      audio.release = (sources) => released.push(...sources);
      const before = store.state;
      const r = await service.load();
      assert.deepEqual(released, c.released || []);
      assert.equal(r.success, false);
      if (c.message instanceof RegExp) assert.match(r.message, c.message);
      else assert.equal(r.message, c.message);
      assert.equal(store.state, before, 'state untouched');
    }
    const { service } = setup({}, { capabilities: { fileIO: false } });
    assert.deepEqual(await service.load(), { success: false, message: 'Load is not available in the online version' });
  });

  test('new asks only when there are unsaved changes', async () => {
    const no = setup({}, { confirm: false });
    no.store.update((s) => { s.isDirty = true; s.project.name = 'Edited'; });
    assert.deepEqual(await no.service.createNew(), { success: false, message: 'New project cancelled' });
    assert.deepEqual(no.confirms, ['You have unsaved changes. Create new project anyway?']);
    assert.equal(no.store.get('project.name'), 'Edited');

    const yes = setup({}, { confirm: true });
    yes.store.update((s) => { s.isDirty = true; s.project.name = 'Edited'; s.playback.isPlaying = true; });
    assert.deepEqual(await yes.service.createNew(), { success: true, message: 'New Project Created' });
    assert.equal(yes.store.get('project.name'), 'My Show');
    assert.equal(yes.store.getHistoryInfo().undoCount, 0);
    assert.deepEqual(yes.events, ['app:stop-playback']);

    const clean = setup({}, { confirm: false });
    assert.equal((await clean.service.createNew()).success, true);
    assert.equal(clean.confirms.length, 0);
    assert.equal((await yes.service.createNew(false)).success, true);
  });

  test('names and flags', () => {
    const { service, store } = setup({});
    assert.equal(service.getProjectName(), 'My Show');
    store.set('project.name', '');
    assert.equal(service.getProjectName(), 'Untitled');
    assert.equal(service.hasUnsavedChanges(), false);
    store.set('isDirty', 'yes');
    assert.equal(service.hasUnsavedChanges(), false, 'only exactly true counts');
    store.set('isDirty', true);
    assert.equal(service.hasUnsavedChanges(), true);
    assert.equal(service.getFilePath(), null);
  });
});

describe('files handed to the program from outside', () => {
  const loaded = { projectJson: '{"name":"Handed"}', audioFiles: {}, filePath: '/shows/handed.glw', error: '' };
  const request = { id: 7, name: 'handed.glw' };
  const dirty = (store) => store.update((s) => { s.isDirty = true; s.project.name = 'Edited'; });
  const calls = (backend) => backend.calls.map((c) => c.join(' '));

  test('a waiting file opens as Open opens it; with unsaved changes the user is asked first', async () => {
    const cases = [
      { name: 'clean', dirty: false, confirm: false, asked: 0, opened: true },
      { name: 'unsaved, the user goes on', dirty: true, confirm: true, asked: 1, opened: true },
      { name: 'unsaved, the user keeps them', dirty: true, confirm: false, asked: 1, opened: false },
    ];
    for (const c of cases) {
      const { service, store, backend, confirms } = setup({ takeOpenRequest: request, loadRequestedProject: loaded }, { confirm: c.confirm });
      if (c.dirty) dirty(store);
      const r = await service.openRequested();
      assert.equal(confirms.length, c.asked, c.name);
      if (c.asked) assert.equal(confirms[0], 'You have unsaved changes. Open "handed.glw" anyway?');
      if (c.opened) {
        assert.deepEqual(r, { success: true, message: 'Project Loaded' }, c.name);
        assert.deepEqual(calls(backend), ['takeOpenRequest', 'loadRequestedProject 7'], c.name);
        assert.equal(store.get('project.name'), 'Handed');
        assert.equal(store.get('project.version'), '1.0.0');
        assert.equal(store.get('filePath'), '/shows/handed.glw');
        assert.equal(store.get('isDirty'), false);
      } else {
        assert.deepEqual(r, { success: false, message: 'Load cancelled' }, c.name);
        assert.deepEqual(calls(backend), ['takeOpenRequest'], `${c.name}: the file is not read`);
        assert.equal(store.get('project.name'), 'Edited');
        assert.equal(store.get('isDirty'), true);
      }
    }
  });

  test('nothing waiting, a bad file, a back end without requests', async () => {
    const cases = [
      { answers: { takeOpenRequest: { id: 0, name: '' } }, message: 'Load cancelled', calls: ['takeOpenRequest'] },
      { answers: { takeOpenRequest: null }, message: 'Load cancelled', calls: ['takeOpenRequest'] },
      { answers: { takeOpenRequest: new Error('bridge gone') }, message: 'Load Error: bridge gone', calls: ['takeOpenRequest'] },
      {
        answers: { takeOpenRequest: request, loadRequestedProject: { projectJson: '', audioFiles: null, filePath: '', error: 'Failed to open zip: Not a zip archive' } },
        message: 'Failed to open zip: Not a zip archive', calls: ['takeOpenRequest', 'loadRequestedProject 7'],
      },
      { answers: { takeOpenRequest: request, loadRequestedProject: { projectJson: '[1]', error: '' } }, message: 'Invalid project file', calls: ['takeOpenRequest', 'loadRequestedProject 7'] },
    ];
    for (const c of cases) {
      const { service, store, backend } = setup(c.answers);
      const before = store.state;
      assert.deepEqual(await service.openRequested(), { success: false, message: c.message });
      assert.deepEqual(calls(backend), c.calls, c.message);
      assert.equal(store.state, before, `${c.message}: state untouched`);
    }
    const { service, backend } = setup({});
    delete backend.takeOpenRequest;
    assert.deepEqual(await service.openRequested(), { success: false, message: 'Load cancelled' });
  });
});

describe('export and upload', () => {
  const overlapping = () => {
    const tree = createInitialState();
    tree.project.settings.profiles.push({ ...tree.project.settings.profiles[0], id: 'p2', name: 'Second', assignedIds: '5-6' });
    return tree;
  };

  test('answers map to results', async () => {
    const cases = [
      ['OK', { success: true, message: 'Binary Exported' }],
      ['Success: Binary saved (3 events)', { success: true, message: 'Success: Binary saved (3 events)' }],
      ['Cancelled', { success: false, message: 'Cancelled' }],
      [new Error('nope'), { success: false, message: 'Export Error: nope' }],
    ];
    for (const [answer, want] of cases) {
      const { service, backend, store } = setup({ saveBinary: answer });
      assert.deepEqual(await service.exportBinary(), want);
      assert.deepEqual(JSON.parse(backend.calls[0][1]), JSON.parse(JSON.stringify(store.get('project'))));
    }
    const { service } = setup({}, { capabilities: { exportBinary: false } });
    assert.deepEqual(await service.exportBinary(), { success: false, message: 'Export is not available in the online version' });
  });

  test('profile conflicts stop export and upload before anything is compiled', async () => {
    const { service, backend } = setup({ saveBinary: 'OK', uploadToPico: 'Success' }, { tree: overlapping() });
    const ex = await service.exportBinary();
    assert.equal(ex.success, false);
    assert.match(ex.message, /^Cannot export: Hardware profile conflicts detected\.\n\n.+\n\nPlease fix overlapping prop assignments in Settings before exporting\.$/s);
    const up = await service.uploadToDevice();
    assert.match(up.message, /^Cannot upload: Hardware profile conflicts detected\.\n\n.+\n\nPlease fix overlapping prop assignments in Settings before uploading\.$/s);
    assert.equal(backend.calls.length, 0);
  });

  test('upload results', async () => {
    const cases = [
      ['Success: Uploaded to /media/GLOWBARD', true],
      ['Error generating binary: x', false],
    ];
    for (const [answer, success] of cases) {
      const { service } = setup({ uploadToPico: answer });
      assert.deepEqual(await service.uploadToDevice(), { success, message: answer });
    }
    const off = setup({}, { capabilities: { upload: false } });
    assert.deepEqual(await off.service.uploadToDevice(), { success: false, message: 'Upload is not available in the online version' });
    const thrown = setup({ uploadToPico: new Error('gone') });
    assert.deepEqual(await thrown.service.uploadToDevice(), { success: false, message: 'Upload Error: gone' });
  });
});

describe('adapters', () => {
  test('desktop export compiles in the page and falls back to the back end', async () => {
    const calls = [];
    const app = {
      SaveBinaryData: async (b64) => { calls.push(['SaveBinaryData', b64]); return 'Success: saved'; },
      SaveBinary: async (json) => { calls.push(['SaveBinary', json]); return 'Success: back end'; },
    };
    const working = { generateBinaryBase64Async: async () => ({ base64: 'T0NJUA==', eventCount: 1 }) };
    const broken = { generateBinaryBase64Async: async () => { throw new Error('WASM binary generator not initialized'); } };
    assert.deepEqual(await createDeskhostBackend(app, { generator: working }).saveBinary('{}'), { status: 'ok', message: 'Success: saved' });
    assert.deepEqual(calls.shift(), ['SaveBinaryData', 'T0NJUA==']);
    assert.deepEqual(await createDeskhostBackend(app, { generator: broken }).saveBinary('{"a":1}'), { status: 'ok', message: 'Success: back end' });
    assert.deepEqual(calls.shift(), ['SaveBinary', '{"a":1}']);
    app.SaveBinary = async () => { throw new Error('no back end'); };
    const failed = { status: 'error', message: 'Error: no back end' };
    assert.deepEqual(await createDeskhostBackend(app, { generator: broken }).saveBinary('{}'), failed);
    assert.deepEqual(await createDeskhostBackend(app, { generator: working }).saveBinary('not json'), failed);
  });

  test('desktop: a loaded audio file is posted to the back end, which answers its address', async () => {
    const posts = [];
    const answers = [
      { status: 201, text: 'glowbard://app/audio/0123456789abcdef0123456789abcdef' },
      { status: 413, text: 'Error: Audio file too large (max 200MB)' },
      { status: 500, text: '' },
    ];
    const fetch = async (url, init) => {
      posts.push([url, init.method, init.headers['Content-Type'], init.body.byteLength]);
      const a = answers.shift();
      return { status: a.status, text: async () => a.text };
    };
    const desk = createDeskhostBackend({}, { fetch });
    const song = new Blob([new Uint8Array(5)], { type: 'audio/mpeg' });
    assert.equal(await desk.keepAudio(song), 'glowbard://app/audio/0123456789abcdef0123456789abcdef');
    await assert.rejects(desk.keepAudio(new Blob([new Uint8Array(3)])), { message: 'Audio file too large (max 200MB)' });
    await assert.rejects(desk.keepAudio(song), { message: 'the audio was not kept (500)' });
    assert.deepEqual(posts, [
      ['glowbard://app/audio', 'POST', 'audio/mpeg', 5],
      ['glowbard://app/audio', 'POST', 'application/octet-stream', 3],
      ['glowbard://app/audio', 'POST', 'audio/mpeg', 5],
    ]);
  });

  test('desktop answers are read as results in one place', () => {
    assert.deepEqual(RESULT, { OK: 'ok', CANCELLED: 'cancelled', ERROR: 'error' });
    const cases = [
      ['Saved', 'ok', ''],
      ['OK', 'ok', ''],
      ['Success! Exported 12 events to /tmp/show.bin', 'ok', 'Success! Exported 12 events to /tmp/show.bin'],
      ['Success! Uploaded 3 events. Device is reloading.', 'ok', 'Success! Uploaded 3 events. Device is reloading.'],
      ['Cancelled', 'cancelled', 'Cancelled'],
      ['Export cancelled', 'cancelled', 'Export cancelled'],
      ['Error: Invalid path - not a .glw file', 'error', 'Error: Invalid path - not a .glw file'],
      ['Error saving file: disk full', 'error', 'Error saving file: disk full'],
      ['No Pico found', 'error', 'No Pico found'],
      ['Failed to open /media/G: busy', 'error', 'Failed to open /media/G: busy'],
      ['Saved.', 'error', 'Saved.'],
      ['', 'error', ''],
      [undefined, 'error', 'No answer from the desktop program'],
      [{ status: 'ok' }, 'error', 'No answer from the desktop program'],
    ];
    for (const [answer, status, message] of cases) {
      assert.deepEqual(readDeskAnswer(answer), { status, message }, JSON.stringify(answer));
    }
  });

  test('every desktop write goes through the reading', async () => {
    const app = {
      SaveProjectToPath: async () => 'Saved',
      UploadToPico: async () => 'Failed to write to /media/G: full',
      SaveTextFile: async () => 'Cancelled',
    };
    const desk = createDeskhostBackend(app);
    assert.deepEqual(await desk.saveProjectToPath('/a.glw', '{}', {}), { status: 'ok', message: '' });
    assert.deepEqual(await desk.uploadToPico('{}'), { status: 'error', message: 'Failed to write to /media/G: full' });
    assert.deepEqual(await desk.saveTextFile('a.csv', 'x', 'text/csv'), { status: 'cancelled', message: 'Cancelled' });
    app.SaveTextFile = async () => { throw new Error('bridge gone'); };
    assert.deepEqual(await desk.saveTextFile('a.csv', 'x', 'text/csv'), { status: 'error', message: 'Error: bridge gone' });
  });

  test('why a device was not reset after an upload', () => {
    const cases = [
      ['PORT_LOCKED:/dev/ttyACM0', { cause: 'port-locked', port: '/dev/ttyACM0', message: '' }],
      ['PORT_LOCKED:COM5', { cause: 'port-locked', port: 'COM5', message: '' }],
      ['PORT_LOCKED:', { cause: 'port-locked', port: '', message: '' }],
      ['RESET_FAILED', { cause: 'no-reply', port: '', message: '' }],
      ['Serial write failed', { cause: 'other', port: '', message: 'Serial write failed' }],
      [undefined, { cause: 'other', port: '', message: '' }],
    ];
    for (const [reason, want] of cases) assert.deepEqual(readResetFailure(reason), want, String(reason));
  });

  test('online: auto-save without a remembered handle never prompts', async () => {
    let prompts = 0;
    const win = { showSaveFilePicker: async () => { prompts++; throw new Error('should not ask'); } };
    const online = createOnlineBackend({ window: win, glwFile: { createGlwBytes: async () => new Uint8Array([1]) } });
    assert.deepEqual(await online.saveProjectToPath('show.glw', '{}', {}, { allowPrompt: false }),
      { status: 'error', message: 'Auto-save skipped: no file handle available' });
    assert.equal(prompts, 0);
    assert.deepEqual(await online.uploadToPico('{}'), { status: 'error', message: 'Not available in online version' });
    assert.deepEqual(online.capabilities, { fileIO: true, exportBinary: true, upload: false, picoStatus: false });
  });

  test('online: a picked handle is remembered by name and written through', async () => {
    const written = [];
    const handle = {
      name: 'mine.glw',
      createWritable: async () => ({ write: async (b) => written.push(b), close: async () => written.push('closed') }),
    };
    let asked = 0;
    const win = { showSaveFilePicker: async (opts) => { asked++; assert.equal(opts.types[0].description, 'Glowbard Project'); return handle; } };
    let built;
    const online = createOnlineBackend({ window: win, glwFile: { createGlwBytes: async (json, audio, o) => { built = [json, audio, o]; return new Uint8Array([9]); } } });
    assert.equal(await online.requestSavePath(), 'mine.glw');
    assert.deepEqual(await online.saveProjectToPath('mine.glw', '{"v":1}', { a: 'data:' }, { allowPrompt: false }), { status: 'ok', message: '' });
    assert.equal(asked, 1);
    assert.deepEqual(built, ['{"v":1}', { a: 'data:' }, { compress: false }]);
    assert.deepEqual(written, [new Uint8Array([9]), 'closed']);
  });

  test('online: once a project is saved or opened, the pickers open in its folder', async () => {
    const asked = [];
    const saved = { name: 'mine.glw', kind: 'file', createWritable: async () => ({ write: async () => {}, close: async () => {} }) };
    const opened = { name: 'other.glw', kind: 'file', getFile: async () => ({ name: 'other.glw', size: 4, arrayBuffer: async () => new ArrayBuffer(4) }) };
    const win = {
      showSaveFilePicker: async (opts) => { asked.push(['save', opts.suggestedName, opts.startIn?.name ?? null]); return saved; },
      showOpenFilePicker: async (opts) => { asked.push(['open', opts.startIn?.name ?? null]); return [opened]; },
    };
    const online = createOnlineBackend({
      window: win,
      glwFile: { createGlwBytes: async () => new Uint8Array([1]), parseGlwBytes: async () => ({ projectJson: '{}', audioFiles: {} }) },
      generator: { generateBinaryBytesAsync: async () => ({ bytes: new Uint8Array([2]) }) },
    });
    await online.requestSavePath();
    await online.saveBinary('{}');
    await online.loadProject();
    await online.requestSavePath();
    assert.deepEqual(asked, [
      ['save', 'myshow.glw', null],
      ['save', 'show.bin', 'mine.glw'],
      ['open', 'mine.glw'],
      ['save', 'myshow.glw', 'other.glw'],
    ]);
  });

  test('online: a dismissed save picker is "Save cancelled": no download, no second picker, still unsaved', async () => {
    let asked = 0;
    const aborted = Object.assign(new Error('The user aborted a request.'), { name: 'AbortError' });
    const win = { showSaveFilePicker: async () => { asked++; throw aborted; } };
    let built = 0;
    const online = createOnlineBackend({ window: win, glwFile: { createGlwBytes: async () => { built++; return new Uint8Array([1]); } } });
    const store = new StateManager(createInitialState());
    store.update((s) => { s.isDirty = true; }, { skipHistory: true });
    const service = new ProjectService(store, { clearAll() {} }, online, { eventTarget: new EventTarget() });
    for (const forceSaveAs of [false, true]) {
      asked = 0;
      assert.deepEqual(await service.save(null, forceSaveAs), { success: false, message: 'Save cancelled' });
      assert.equal(asked, 1, 'one picker');
    }
    assert.deepEqual([built, store.get('isDirty'), store.get('filePath')], [0, true, null], 'nothing written or downloaded');
    // Straight to the adapter with a name: the same.
    assert.deepEqual(await online.saveProjectToPath('show.glw', '{}', {}), { status: 'cancelled', message: 'Save cancelled' });
  });

  test('getBackend picks the desktop adapter exactly when the bridge is present', () => {
    assert.equal(getBackend().kind, 'online');
    globalThis.deskhost = { App: {} };
    try {
      const b = getBackend();
      assert.equal(b.kind, 'deskhost');
      assert.deepEqual(b.capabilities, { fileIO: true, exportBinary: true, upload: true, picoStatus: true });
    } finally {
      delete globalThis.deskhost;
    }
  });
});

describe('beat grids', () => {
  test('are saved beside the document for its audio and handed back on open, outside the document', async () => {
    const exported = [];
    const imported = [];
    const beatGrids = {
      export: (id) => { exported.push(id); return id === 'audio_1' ? { bpm: 120, beats: [0, 0.5] } : null; },
      import: (id, grid) => imported.push([id, grid]),
    };
    const { service, backend } = setup({ requestSavePath: '/b.glw', saveProjectToPath: 'Saved' }, { tree: withAudioClip() });
    service.beatGrids = beatGrids;
    await service.save();
    const [, , json] = backend.calls.find((c) => c[0] === 'saveProjectToPath');
    assert.deepEqual(JSON.parse(json).beatGrids, { audio_1: { bpm: 120, beats: [0, 0.5] } });
    assert.deepEqual(exported, ['audio_1']);

    const doc = { name: 'Beats', tracks: [], settings: {}, beatGrids: { a1: { bpm: 100, beats: [0, 0.6] } } };
    const opened = setup({ loadProject: { projectJson: JSON.stringify(doc), audioFiles: {}, filePath: '/b.glw', error: '' } });
    opened.service.beatGrids = beatGrids;
    await opened.service.load();
    assert.deepEqual(imported, [['a1', { bpm: 100, beats: [0, 0.6] }]]);
    assert.equal('beatGrids' in opened.store.state.project, false);
  });
});
