// Project operations in the desktop program, end to end: the real
// glowbard-studio under Xvfb, its real project buttons clicked over WebDriver,
// its native file dialogs answered with xdotool, the real back end writing and
// reading .glw archives and show.bin files in a temporary folder.
//
// Each project operation the buttons start is recorded in the page (its result
// promise), so a check waits for the operation's own end, never for a time;
// the notices shown are recorded from the notice element as they appear.
//
// Needs what the desktop test needs, plus sox, unzip, python3 and the
// command-line compiler build/studio/cli/glowbard-compile.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { BUILD_DIR, IN_CI, desktopNeeds, startDesktop, until } from './lib/desktop.js';

const COMPILER = process.env.GLOWBARD_COMPILE || path.join(BUILD_DIR, 'studio/cli/glowbard-compile');
const needs = desktopNeeds(['sox', 'unzip', 'python3']);
const missing = [...needs.missing, ...(fs.existsSync(COMPILER) ? [] : [COMPILER])];
const skip = missing.length > 0 && !IN_CI ? `missing: ${missing.join(', ')}` : false;

const RATE = 48000;
let desk = null;
let dir = null; // temporary folder for every file the tests write
const wavs = {}; // name -> base64 of a WAV file made with sox

before(async () => {
  if (skip) return;
  if (missing.length) throw new Error(`missing: ${missing.join(', ')}`);
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'glowbard-project-'));
  // A short tone for the show, and a longer stereo one that makes saving take a while.
  for (const [name, channels, synth] of [
    ['tone.wav', '1', ['0.5', 'sine', '440', 'vol', '0.5']],
    ['long.wav', '2', ['20', 'sine', '220', 'sine', '330', 'vol', '0.5']],
  ]) {
    const file = path.join(dir, name);
    execFileSync('sox', ['-n', '-r', String(RATE), '-b', '16', '-c', channels, file, 'synth', ...synth]);
    wavs[name] = fs.readFileSync(file).toString('base64');
  }
  desk = await startDesktop({ name: 'project-desktop' });
  await desk.inPage(INSTRUMENT);
});

after(async () => {
  await desk?.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// ---------------------------------------------------------------------------
// Page side

// Records each notice as it is shown, and the result promise of every
// operation the project service starts (buttons and auto-save alike).
const INSTRUMENT = `
  const toast = document.getElementById('toast');
  window.__notices = [];
  new MutationObserver(() => {
    if (toast.classList.contains('show')) window.__notices.push({ text: toast.textContent, type: toast.dataset.type });
  }).observe(toast, { attributes: true, attributeFilter: ['class'] });
  const service = app.projectService;
  window.__ops = {};
  for (const name of ['save', 'load', 'createNew', 'exportBinary']) {
    const original = service[name].bind(service);
    window.__ops[name] = [];
    service[name] = (...a) => {
      const result = original(...a);
      window.__ops[name].push(result);
      return result;
    };
  }
  // Calls of the adapter's export, which is where anything would be compiled.
  const backend = service.backend;
  const saveBinary = backend.saveBinary.bind(backend);
  window.__exports = 0;
  backend.saveBinary = (...a) => { window.__exports++; return saveBinary(...a); };
`;

// The state the tests look at, as plain JSON.
const SNAPSHOT = `
  const s = app.stateManager.state;
  const toast = document.getElementById('toast');
  return {
    project: s.project,
    filePath: s.filePath,
    isDirty: s.isDirty,
    autoSaveEnabled: s.autoSaveEnabled,
    history: app.stateManager.getHistoryInfo(),
    assets: Object.fromEntries(Object.entries(s.assets || {}).map(([id, b]) => [id, {
      duration: b && b.duration, channels: b && b.numberOfChannels, rate: b && b.sampleRate,
    }])),
    audioLibrary: s.audioLibrary,
    title: document.title,
    statusProject: document.getElementById('status-project').textContent,
    dirtyMarkShown: !document.getElementById('status-dirty').hidden,
  };`;

const snapshot = () => desk.inPage(SNAPSHOT);

/** Takes the notices shown so far (and forgets them). */
const takeNotices = () => desk.inPage('const n = window.__notices; window.__notices = []; return n;');

async function opCount(name) {
  return desk.inPage('return window.__ops[arguments[0]].length;', name);
}

/**
 * Clicks the element with this id through WebDriver, as a user would: once
 * nothing covers it (a closing dialog fades out before it lets clicks through).
 */
async function click(id) {
  const found = await desk.wds('POST', '/element', { using: 'css selector', value: `#${id}` });
  const element = Object.values(found)[0];
  let covered = null;
  try {
    await until(`a click on #${id}`, async () => {
      try {
        await desk.wds('POST', `/element/${element}/click`, {});
        return true;
      } catch (err) {
        if (!/element click intercepted/.test(err.message)) throw err;
        covered = await desk.inPage(`
          const r = document.getElementById(arguments[0]).getBoundingClientRect();
          const e = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
          return e && (e.id || e.className || e.tagName);`, id);
        return false;
      }
    }, 5000);
  } catch (err) {
    throw new Error(`${err.message}${covered ? ` (covered by ${covered})` : ''}`);
  }
}

/**
 * Clicks a project button whose operation is `op`, lets `answer` deal with
 * what comes up (a native dialog, the confirmation), then waits for the
 * operation to end; yields its result and the notices it showed.
 */
async function press(id, op, answer = async () => {}) {
  const before = await opCount(op);
  await click(id);
  await until(`${op} to start`, async () => (await opCount(op)) > before);
  try {
    await answer();
  } catch (err) {
    // A picture of the screen as it was (dialogs included) for the artifacts.
    await desk.captureScreen(`project-desktop-${id}-${op}-failed.png`);
    throw err;
  }
  // The button's handler goes on after the result: one more turn of the page.
  const result = await desk.inPage(`
    const r = await window.__ops[arguments[0]][arguments[1]];
    await new Promise((resolve) => setTimeout(resolve, 0));
    return r;`, op, before);
  return { result, notices: await takeNotices() };
}

/** Edits the document as an editing operation would: one store update that marks it dirty. */
function edit(body, ...args) {
  return desk.inPage(`app.stateManager.update((s) => { ${body}; s.isDirty = true; });`, ...args);
}

/** New, confirming when there are unsaved changes. */
function startFresh() {
  return press('btn-new', 'createNew', async () => {
    if (await desk.inPage('return app.stateManager.state.isDirty === true;')) await answerConfirm(true);
  });
}

/** Loads a WAV made here through the audio engine under `bufferId`; yields its duration. */
function loadWav(name, bufferId) {
  return desk.inPage(`
    const [name, base64, bufferId] = args;
    const bin = atob(base64);
    const bytes = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
    const buffer = await app.audioService.loadAudioFile(new File([bytes], name, { type: 'audio/wav' }), bufferId);
    return buffer.duration;`, name, wavs[name], bufferId);
}

/** Answers the confirmation dialog of the page with its OK or Cancel button. */
async function answerConfirm(ok) {
  await until('the confirmation dialog', () => desk.inPage(
    "return document.getElementById('confirm-modal').getAttribute('aria-hidden') === 'false';"));
  const message = await desk.inPage("return document.getElementById('confirm-message').textContent;");
  await click(ok ? 'confirm-ok' : 'confirm-cancel');
  return message;
}

// ---------------------------------------------------------------------------
// Files

const unzipList = (file) => execFileSync('unzip', ['-Z1', file], { encoding: 'utf8' }).split('\n').filter(Boolean).sort();
const unzipEntry = (file, name) => execFileSync('unzip', ['-p', file, name], { maxBuffer: 64 << 20 });
const unzipTest = (file) => execFileSync('unzip', ['-tq', file], { encoding: 'utf8' });

/** Writes a .glw archive with Python's zipfile: entries name -> text or bytes. */
function writeArchive(file, entries) {
  const list = Object.entries(entries).map(([name, data]) => [name, Buffer.from(data).toString('base64')]);
  execFileSync('python3', ['-c', `
import base64, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name, data in json.loads(sys.argv[2]):
        z.writestr(name, base64.b64decode(data))
`, file, JSON.stringify(list)]);
}

/** show.bin of a project document from the command-line compiler. */
function compileNatively(projectJson, name) {
  const input = path.join(dir, `${name}.json`);
  const output = path.join(dir, `${name}.native.bin`);
  fs.writeFileSync(input, projectJson);
  execFileSync(COMPILER, [input, '-o', output]);
  return fs.readFileSync(output);
}

const notice = (text, type) => ({ text, type });

// ---------------------------------------------------------------------------

const BUFFER_ID = 'audio_e2e1';
const SHOW_NAME = 'Harbour Lights';

// An LED clip and an audio clip that plays the tone; the name has characters
// that JSON and ZIP must carry as they are.
const SHOW_EDIT = `
  const [bufferId, name] = args;
  s.project.name = name;
  s.project.tracks[0].clips.push({
    id: 'c_audio', type: 'audio', startTime: 0, duration: 500, bufferId,
    props: { name: 'tone.wav', volume: 0.8, sourceData: 'kept only in memory' },
  });
  s.project.tracks[1].clips.push({
    id: 'c_led', type: 'solid', startTime: 250, duration: 1000, props: { color: '#ff8800' },
  });`;

test('save a show with its audio, start anew, open it again', { skip, timeout: 240000 }, async (t) => {
  const target = path.join(dir, 'harbour lights.glw');

  await t.test('the show is made: one tone loaded, two clips, unsaved', async () => {
    const duration = await loadWav('tone.wav', BUFFER_ID);
    assert.ok(Math.abs(duration - 0.5) < 0.002, `tone of ${duration} s`);
    await edit(SHOW_EDIT, BUFFER_ID, SHOW_NAME);
    const s = await snapshot();
    // The file went to the back end as bytes; the page knows it by address.
    assert.match(s.audioLibrary[BUFFER_ID], /^glowbard:\/\/app\/audio\/[0-9a-f]{32}$/);
    assert.equal(s.filePath, null);
    assert.equal(s.isDirty, true);
    assert.equal(s.title, `${SHOW_NAME}* - Glowbard Studio`);
    assert.equal(s.dirtyMarkShown, true);
  });

  await t.test('Save asks for a path in the native dialog and writes the archive there', async () => {
    const { result, notices } = await press('btn-save', 'save', () => desk.answerDialog('Save Project', { text: target }));
    assert.deepEqual(result, { success: true, message: 'Project Saved', path: target });
    assert.deepEqual(notices, [notice('Project Saved', 'success')]);

    const s = await snapshot();
    assert.equal(s.filePath, target);
    assert.equal(s.isDirty, false);
    assert.equal(s.title, `${SHOW_NAME} - Glowbard Studio`, 'the title has no dirty mark');
    assert.equal(s.statusProject, SHOW_NAME);
    assert.equal(s.dirtyMarkShown, false, 'the status bar has no dirty mark');
    // The state keeps its clip as it was; only the saved copy changes.
    assert.deepEqual(s.project.tracks[0].clips[0].props, { name: 'tone.wav', volume: 0.8, sourceData: 'kept only in memory' });

    // The archive: the document and the tone, under the extension of its type.
    assert.deepEqual(unzipList(target), [`audio/${BUFFER_ID}.wav`, 'project.json']);
    unzipTest(target);
    assert.deepEqual(unzipEntry(target, `audio/${BUFFER_ID}.wav`), Buffer.from(wavs['tone.wav'], 'base64'));
    const saved = JSON.parse(unzipEntry(target, 'project.json').toString('utf8'));
    const expected = structuredClone(s.project);
    expected.tracks[0].clips[0].props = { name: 'tone.wav', volume: 0.8, audioSrcPath: `audio/${BUFFER_ID}.bin` };
    assert.deepEqual(saved, expected, 'the document with the audio clip pointing at its entry, without sourceData');
  });

  await t.test('New asks first when there are unsaved changes; cancelling keeps everything', async () => {
    // An unsaved edit with auto-save switched off, so nothing rewrites the file meanwhile.
    await edit("s.autoSaveEnabled = false; s.project.duration = 45000;");
    const asked = await press('btn-new', 'createNew', async () => {
      assert.equal(await answerConfirm(false), 'You have unsaved changes. Create new project anyway?');
    });
    assert.deepEqual(asked.result, { success: false, message: 'New project cancelled' });
    assert.deepEqual(asked.notices, [], 'a cancelled New shows nothing');
    const kept = await snapshot();
    assert.equal(kept.project.name, SHOW_NAME);
    assert.equal(kept.filePath, target);
    assert.ok(BUFFER_ID in kept.assets);

    const { result, notices } = await press('btn-new', 'createNew', () => answerConfirm(true));
    assert.deepEqual(result, { success: true, message: 'New Project Created' });
    assert.deepEqual(notices, [notice('New Project Created', 'success')]);
    const s = await snapshot();
    assert.equal(s.project.name, 'My Show');
    assert.deepEqual(s.project.tracks.map((tr) => tr.clips.length), [0, 0]);
    assert.equal(s.filePath, null);
    assert.equal(s.isDirty, false);
    assert.equal(s.autoSaveEnabled, true, 'auto-save is on again');
    assert.deepEqual(s.assets, {}, 'the audio engine was cleared');
    assert.deepEqual(s.audioLibrary, {});
    assert.equal(s.history.undoCount, 0);
    assert.equal(s.statusProject, 'My Show');
  });

  await t.test('Open reads it back through the native dialog: document, audio, path, no history', async () => {
    // Some history to lose.
    await edit("s.project.name = 'Scratch';");
    assert.equal((await snapshot()).history.undoCount, 1);
    // Unsaved changes do not stop Open (no question is asked).
    const { result, notices } = await press('btn-open', 'load', () => desk.answerDialog('Open Project', { text: target, location: true }));
    assert.deepEqual(result, { success: true, message: 'Project Loaded' });
    assert.deepEqual(notices, [notice('Project Loaded', 'success')]);

    const s = await snapshot();
    const saved = JSON.parse(unzipEntry(target, 'project.json').toString('utf8'));
    assert.deepEqual(s.project, saved, 'the document as saved');
    assert.equal(s.project.version, '1.0.0');
    assert.equal(s.filePath, target);
    assert.equal(s.isDirty, false);
    assert.equal(s.autoSaveEnabled, true);
    assert.deepEqual(s.history, { undoCount: 0, redoCount: 0, canUndo: false, canRedo: false });
    assert.deepEqual(Object.keys(s.assets), [BUFFER_ID], 'the buffer is decoded again');
    assert.ok(Math.abs(s.assets[BUFFER_ID].duration - 0.5) < 0.002, `duration ${s.assets[BUFFER_ID].duration}`);
    assert.equal(s.assets[BUFFER_ID].channels, 1);
    // The back end holds the song and names it by address: the page fetched
    // the bytes from there, and hands the address back when it saves.
    const source = s.audioLibrary[BUFFER_ID];
    assert.match(source, /^glowbard:\/\/app\/audio\/[0-9a-f]{32}$/);
    const served = await desk.inPage(`const r = await fetch(arguments[0]);
      const bytes = new Uint8Array(await r.arrayBuffer());
      let text = ''; for (const b of bytes) text += String.fromCharCode(b);
      return { status: r.status, type: r.headers.get('Content-Type'), base64: btoa(text) };`, source);
    assert.deepEqual(served, { status: 200, type: 'audio/wav', base64: wavs['tone.wav'] });
    assert.equal(s.title, `${SHOW_NAME} - Glowbard Studio`);
    assert.equal(s.statusProject, SHOW_NAME);
    assert.equal(s.dirtyMarkShown, false);
  });

  await t.test('saved again unchanged, the archive holds the same document and audio', async () => {
    await edit('');
    const { result } = await press('btn-save', 'save');
    assert.deepEqual(result, { success: true, message: 'Project Saved', path: target });
    assert.deepEqual(unzipList(target), [`audio/${BUFFER_ID}.wav`, 'project.json']);
    assert.deepEqual(unzipEntry(target, `audio/${BUFFER_ID}.wav`), Buffer.from(wavs['tone.wav'], 'base64'));
  });

  await t.test('starting anew lets the back end go of the song', async () => {
    const source = (await snapshot()).audioLibrary[BUFFER_ID];
    await startFresh();
    const status = await desk.inPage('return (await fetch(arguments[0])).status;', source);
    assert.equal(status, 404);
  });
});

test('archives written elsewhere', { skip, timeout: 120000 }, async (t) => {
  const doc = {
    name: 'Old Show', duration: 8000,
    settings: { profiles: [], patch: {}, fieldLayout: {}, palettes: [] },
    propGroups: [{ id: 'g_all', name: 'All', ids: '1-4' }],
    tracks: [
      { id: 't1', type: 'audio', label: 'Music', groupId: null, clips: [
        { id: 'c1', type: 'audio', startTime: 0, duration: 500, bufferId: 'old_tone', props: { audioSrcPath: 'audio/old_tone.bin' } },
      ] },
      { id: 't2', type: 'led', label: 'Lights', groupId: 'g_all', clips: [] },
    ],
    cues: [],
  };
  const cases = [
    {
      name: 'a document without version gets "1.0.0" and nothing else changes',
      entries: { 'project.json': JSON.stringify(doc), 'audio/old_tone.wav': Buffer.from(wavs['tone.wav'], 'base64') },
      result: { success: true, message: 'Project Loaded' },
      project: { ...doc, version: '1.0.0' },
      assets: ['old_tone'],
    },
    {
      name: 'a document with its own version keeps it',
      entries: { 'project.json': JSON.stringify({ ...doc, version: '0.9.2' }) },
      result: { success: true, message: 'Project Loaded' },
      project: { ...doc, version: '0.9.2' },
      assets: [],
    },
    {
      name: 'an archive without project.json fails on the empty text',
      entries: { 'audio/old_tone.wav': Buffer.from(wavs['tone.wav'], 'base64') },
      // The page's own parser message for "".
      error: 'try { JSON.parse(""); } catch (e) { return "Load Error: " + e.message; }',
    },
    ...[['null', 'null'], ['a list', '[{"name": "Not A Show"}]'], ['a number', '42']].map(([what, text]) => ({
      name: `a document that is ${what} is refused`,
      entries: { 'project.json': text },
      error: 'return "Invalid project file";',
    })),
  ];
  for (const [i, c] of cases.entries()) {
    await t.test(c.name, async () => {
      const file = path.join(dir, `written-${i}.glw`);
      writeArchive(file, c.entries);
      const before = await snapshot();
      const { result, notices } = await press('btn-open', 'load', () => desk.answerDialog('Open Project', { text: file, location: true }));
      if (c.error) {
        const message = await desk.inPage(c.error);
        assert.deepEqual(result, { success: false, message });
        assert.deepEqual(notices, [notice(message, 'error')]);
        const s = await snapshot();
        assert.deepEqual(s.project, before.project, 'the open project stays');
        assert.equal(s.filePath, before.filePath);
        return;
      }
      assert.deepEqual(result, c.result);
      assert.deepEqual(notices, [notice(c.result.message, 'success')]);
      const s = await snapshot();
      assert.deepEqual(s.project, c.project);
      assert.equal(s.filePath, file);
      assert.equal(s.isDirty, false);
      assert.deepEqual(Object.keys(s.assets), c.assets);
      assert.deepEqual(Object.keys(s.audioLibrary), c.assets);
    });
  }
});

// A show with something in every part the compiler reads.
const EXPORT_EDIT = `
  s.project.name = 'Export Show';
  s.project.settings.profiles = [
    { id: 'p_a', name: 'Short', assignedIds: '1-4', ledCount: 30, ledType: 0, colorOrder: 0, brightnessCap: 200 },
    { id: 'p_b', name: 'Long', assignedIds: '5-8', ledCount: 120, ledType: 1, colorOrder: 2, brightnessCap: 255 },
  ];
  s.project.tracks[1].clips = [
    { id: 'e1', type: 'solid', startTime: 0, duration: 1000, props: { color: '#ff0000' } },
    { id: 'e2', type: 'rainbow', startTime: 1000, duration: 2000, props: {} },
    { id: 'e3', type: 'strobe', startTime: 3000.5, duration: 750, props: { color: '#00ff00' } },
  ];
  s.project.cues = s.project.cues.map((cue, i) => (i === 0 ? { ...cue, time: 1500, enabled: true } : cue));
  s.autoSaveEnabled = false;`;

test('export show.bin through the native dialog', { skip, timeout: 180000 }, async (t) => {
  await startFresh();
  await edit(EXPORT_EDIT);
  const projectJson = await desk.inPage('return JSON.stringify(app.stateManager.get("project"));');
  const native = compileNatively(projectJson, 'export');
  assert.equal(native.subarray(0, 4).toString('latin1'), 'OCIP');

  await t.test('compiled in the page, the bytes equal the command-line compiler\'s', async () => {
    const target = path.join(dir, 'show.bin');
    const { result, notices } = await press('btn-export-bin', 'exportBinary',
      () => desk.answerDialog('Export Show Binary', { text: target }));
    assert.deepEqual(result, { success: true, message: 'Binary Exported' });
    assert.deepEqual(notices, [notice('Binary Exported', 'success')]);
    assert.deepEqual(fs.readFileSync(target), native);
    assert.equal((await snapshot()).isDirty, true, 'exporting does not save the project');
  });

  await t.test('without the page\'s generator the back end compiles: its success text, the same bytes', async () => {
    const target = path.join(dir, 'fallback.bin');
    await desk.inPage('window.__generator = globalThis.glowbard; globalThis.glowbard = undefined;');
    try {
      assert.equal(await desk.inPage('return globalThis.glowbard === undefined;'), true, 'the generator is out of reach');
      const { result, notices } = await press('btn-export-bin', 'exportBinary',
        () => desk.answerDialog('Export Show Binary', { text: target }));
      const written = fs.readFileSync(target);
      const message = `Success! Exported ${written.readUInt16LE(6)} events to ${target}`;
      assert.deepEqual(result, { success: true, message });
      assert.deepEqual(notices, [notice(message, 'success')]);
      assert.deepEqual(written, native);
    } finally {
      await desk.inPage('globalThis.glowbard = window.__generator;');
    }
  });

  await t.test('cancelling the dialog shows "Cancelled" as an error and writes nothing', async () => {
    const before = fs.readdirSync(dir).sort();
    const { result, notices } = await press('btn-export-bin', 'exportBinary',
      () => desk.answerDialog('Export Show Binary', { cancel: true }));
    assert.deepEqual(result, { success: false, message: 'Cancelled' });
    assert.deepEqual(notices, [notice('Cancelled', 'error')]);
    assert.deepEqual(fs.readdirSync(dir).sort(), before);
  });

  await t.test('profile conflicts refuse the export before anything is compiled', async () => {
    await edit(`s.project.settings.profiles = [
      { id: 'p_a', name: 'Alpha', assignedIds: '1-10', ledCount: 30 },
      { id: 'p_b', name: 'Beta', assignedIds: '5-12', ledCount: 60 },
    ];`);
    const exportsBefore = await desk.inPage('return window.__exports;');
    const { result, notices } = await press('btn-export-bin', 'exportBinary');
    const message = 'Cannot export: Hardware profile conflicts detected.\n\n'
      + 'Props 5-10 assigned to both Alpha and Beta\n\n'
      + 'Please fix overlapping prop assignments in Settings before exporting.';
    assert.deepEqual(result, { success: false, message });
    assert.deepEqual(notices, [notice(message, 'error')]);
    assert.equal(await desk.inPage('return window.__exports;'), exportsBefore, 'the adapter was not asked to compile');
    assert.equal(await desk.findWindow('Export Show Binary'), null, 'no dialog opened');
  });
});

test('cancelled dialogs', { skip, timeout: 120000 }, async (t) => {
  await startFresh();
  await edit("s.project.name = 'Never Saved';");

  const cases = [
    { button: 'btn-save', op: 'save', dialog: 'Save Project', message: 'Save cancelled', shown: [notice('Save cancelled', 'error')] },
    { button: 'btn-save-as', op: 'save', dialog: 'Save Project', message: 'Save cancelled', shown: [notice('Save cancelled', 'error')] },
    { button: 'btn-open', op: 'load', dialog: 'Open Project', message: 'Load cancelled', shown: [] },
  ];
  for (const c of cases) {
    await t.test(`${c.button}: ${c.shown.length ? `"${c.message}" as an error` : 'no notice'}; still unsaved`, async () => {
      const before = await snapshot();
      const { result, notices } = await press(c.button, c.op, () => desk.answerDialog(c.dialog, { cancel: true }));
      assert.deepEqual(result, { success: false, message: c.message });
      assert.deepEqual(notices, c.shown);
      const s = await snapshot();
      assert.deepEqual(s.project, before.project);
      assert.equal(s.filePath, null);
      assert.equal(s.isDirty, true);
      assert.equal(s.title, 'Never Saved* - Glowbard Studio');
      assert.equal(s.dirtyMarkShown, true);
    });
  }
});

test('a manual save while an auto-save writes the same file leaves a valid archive', { skip, timeout: 180000 }, async (t) => {
  await startFresh();
  const seconds = await loadWav('long.wav', 'audio_long');
  assert.ok(Math.abs(seconds - 20) < 0.01);
  await edit(`
    s.project.name = 'Both At Once';
    s.project.tracks[0].clips.push({ id: 'c_long', type: 'audio', startTime: 0, duration: 20000, bufferId: 'audio_long', props: { name: 'long.wav' } });`);
  const target = path.join(dir, 'both.glw');
  const first = await press('btn-save-as', 'save', () => desk.answerDialog('Save Project', { text: target }));
  assert.equal(first.result.success, true, first.result.message);
  const long = Buffer.from(wavs['long.wav'], 'base64');

  for (const round of [1, 2, 3]) {
    await t.test(`round ${round}`, async () => {
      await edit(`s.project.duration = ${60000 + round};`);
      const before = await opCount('save');
      // In one turn of the page: the auto-save starts (as when its timer
      // fires) and the Save button is clicked, so both writes are under way
      // in the back end at once.
      await desk.inPage(`
        app.autoSave.cancel();
        window.__auto = app.autoSave.run();
        document.getElementById('btn-save').click();`);
      const results = await desk.inPage(`
        await window.__auto;
        const all = await Promise.all(window.__ops.save.slice(arguments[0]));
        await new Promise((resolve) => setTimeout(resolve, 0));
        return all;`, before);
      // The first auto-save over the file keeps its .bak before writing, so
      // in round 1 the manual save may reach the back end first.
      assert.deepEqual(results.sort((a, b) => a.message.localeCompare(b.message)), [
        { success: true, message: '', path: target },
        { success: true, message: 'Project Saved', path: target },
      ], 'the auto-save (silent) and the manual save');
      assert.deepEqual(await takeNotices(), [notice('Project Saved', 'success')]);
      unzipTest(target);
      assert.deepEqual(unzipList(target), ['audio/audio_long.wav', 'project.json']);
      assert.equal(JSON.parse(unzipEntry(target, 'project.json')).duration, 60000 + round);
      assert.ok(unzipEntry(target, 'audio/audio_long.wav').equals(long), 'the audio entry is whole');
      const s = await snapshot();
      assert.equal(s.isDirty, false);
      assert.equal(s.dirtyMarkShown, false);
    });
  }
});
