// Nothing lost in the desktop program: the real glowbard-studio under Xvfb is
// edited and killed with SIGKILL at random moments, then started again; the
// work comes back from its recovery journal, missing at most the edits of the
// last second before the kill. Projects never saved and saved ones alternate.
// Then closing with unsaved changes: the close button, Ctrl+Q and a close by
// the window manager ask first.
//
// GLOWBARD_KILL_TRIALS sets the number of kills (30), GLOWBARD_KILL_SEED the
// random moments (printed, to replay a run).
//
// Needs what the desktop test needs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { desktopNeeds, sleep, startDesktop, until } from './lib/desktop.js';
import { mulberry32, songArchive, sweepWav } from './lib/fixtures.js';

const { missing, skip } = desktopNeeds();
const TRIALS = Number(process.env.GLOWBARD_KILL_TRIALS) || 30;
const SEED = Number(process.env.GLOWBARD_KILL_SEED) || (Date.now() % 1e9);
let desk = null;

before(async () => {
  if (!skip) desk = await startDesktop({ name: 'desktop-recovery' });
});

after(async () => {
  await desk?.stop();
});


// What the trials compare: the LED track's clips, with the file path.
const FINGERPRINT = `
  const s = window.app.stateManager;
  const led = s.get('project.tracks').find((t) => t.type === 'led');
  return JSON.stringify([s.get('filePath'), led.clips.map((c) => [c.id, c.startTime])]);`;

// One edit as a user makes it, through the timeline controller.
const EDIT = `
  const [kind, n] = arguments;
  const c = window.app.timelineController;
  const led = window.app.stateManager.get('project.tracks').find((t) => t.type === 'led');
  const clips = led.clips;
  if (kind === 'add' || clips.length === 0) {
    c.addClip(led.id, { id: 'k' + n, type: 'solid', startTime: n * 400, duration: 200, props: { color: '#ff0000' } });
  } else if (kind === 'move') {
    c.updateClip(clips[n % clips.length].id, { startTime: clips[n % clips.length].startTime + 1 });
  } else {
    c.deleteClip(clips[n % clips.length].id);
  }
  return window.app.stateManager.get('isDirty');`;

const dialogText = () => desk.inPage(`
  const m = document.getElementById('choice-modal');
  return m.getAttribute('aria-hidden') === 'false' ? document.getElementById('choice-message').textContent : null;`);
const answer = (key) => desk.inPage(`document.querySelector('#choice-buttons [data-choice="' + arguments[0] + '"]').click();`, key);
const journals = () => {
  const dir = path.join(desk.workdir, '.state/glowbard-studio/recovery');
  return fs.existsSync(dir) ? fs.readdirSync(dir).filter((f) => f.endsWith('.journal')) : [];
};

test('killed at random moments, the studio brings the work back (at most the last second lost)', { skip, timeout: 900000 }, async () => {
  assert.deepEqual(missing, [], 'tools for the desktop test');
  console.log(`kill trials: ${TRIALS}, seed ${SEED} (GLOWBARD_KILL_SEED replays)`);
  const rand = mulberry32(SEED);
  let serial = 0;
  let lost = 0;
  for (let trial = 1; trial <= TRIALS; trial++) {
    const where = `trial ${trial} (seed ${SEED})`;
    // Every third trial starts from a saved project.
    if (trial % 3 === 0) {
      const file = path.join(desk.workdir, `show-${trial}.glw`);
      const saved = await desk.inPage('return (await window.app.projectService.save(arguments[0])).success;', file);
      assert.equal(saved, true, `${where}: saved`);
    }
    const states = [{ done: 0, fp: await desk.inPage(FINGERPRINT) }];
    const count = 1 + Math.floor(rand() * 14);
    for (let k = 0; k < count; k++) {
      const kind = ['add', 'add', 'move', 'delete'][Math.floor(rand() * 4)];
      assert.equal(await desk.inPage(EDIT, kind, serial++), true, `${where}: an edit`);
      states.push({ done: Date.now(), fp: await desk.inPage(FINGERPRINT) });
      await sleep(Math.floor(rand() * 120));
    }
    await sleep(Math.floor(rand() * 900));
    if (process.env.GLOWBARD_KILL_DEBUG) console.log(where, await desk.inPage('const j = window.app.recovery.journal; return JSON.stringify({id: j.id, durable: j.durable, pending: j.pending, timer: j.timer, failing: j.failing, dirty: window.app.stateManager.get("isDirty"), listening: !!j.stopListening});'), journals());
    const killedAt = Date.now();
    assert.equal(await desk.killProgram(), true, `${where}: killed`);
    await desk.launch();

    // Edits made over a second before the kill must all be back.
    const settled = states.filter((s) => s.done <= killedAt - 1000).length - 1;
    const offer = await until('the recovery offer', dialogText, 4000).catch(() => null);
    if (offer) {
      assert.match(offer, /^Recover .+ — unsaved changes from .+ \(\d+ edits\)\?$/, where);
      await answer('recover');
      await until('the recovered document', async () => (await desk.inPage('return window.app.stateManager.get("isDirty");')) === true, 5000);
    }
    if (!offer) {
      // Nothing journaled: the kill came within a moment of the first change
      // since the last save or recovery, which the file or the journal before holds.
      assert.equal(settled, 0, `${where}: no recovery offered, but edits up to ${settled} were over a second old`);
      lost += states.length - 1;
      continue;
    }
    const got = await desk.inPage(FINGERPRINT);
    let r = states.length - 1;
    while (r >= 0 && states[r].fp !== got) r--;
    assert.ok(r >= 0, `${where}: the recovered document is one the session had: ${got}`);
    assert.ok(r >= settled, `${where}: recovered edit ${r} of ${states.length - 1}, but edits up to ${settled} were over a second old`);
    lost += states.length - 1 - r;
  }
  console.log(`kill trials: ${TRIALS} done, ${lost} edit(s) of the last second lost in all`);
});

test('auto-save keeps the version saved on purpose as NAME.glw.bak', { skip, timeout: 60000 }, async () => {
  const file = path.join(desk.workdir, 'bak.glw');
  assert.equal(await desk.inPage('return (await window.app.projectService.save(arguments[0])).success;', file), true);
  const saved = fs.readFileSync(file);
  const autoSave = async () => {
    await desk.inPage(EDIT, 'add', serialBak++);
    await desk.inPage('window.app.autoSave.cancel(); await window.app.autoSave.run();');
    assert.equal(await desk.inPage('return window.app.stateManager.get("isDirty");'), false);
  };
  await autoSave();
  assert.deepEqual(fs.readFileSync(`${file}.bak`), saved, 'the file as the user saved it');
  assert.notDeepEqual(fs.readFileSync(file), saved);
  await autoSave();
  assert.deepEqual(fs.readFileSync(`${file}.bak`), saved, 'one generation: later auto-saves leave it');
  // A save of the user's own is the next version to keep.
  await desk.inPage(EDIT, 'add', serialBak++);
  assert.equal(await desk.inPage('return (await window.app.projectService.save()).success;'), true);
  const mine = fs.readFileSync(file);
  await autoSave();
  assert.deepEqual(fs.readFileSync(`${file}.bak`), mine);
});
let serialBak = 5000;

test('a project opened with its song, changed and killed, comes back with the song', { skip, timeout: 120000 }, async () => {
  // The back end holds an opened project's song and the page names it by
  // address; the journal must still keep the song itself.
  const file = path.join(desk.workdir, 'with song.glw');
  const song = await songArchive({ mib: 1 });
  fs.writeFileSync(file, song.bytes);
  await desk.inPage('window.__opening = window.app.projectService.load(); return null;');
  await desk.answerDialog('Open Project', { text: file, location: true });
  assert.equal(await desk.inPage('return (await window.__opening).message;'), 'Project Loaded');
  assert.match(await desk.inPage("return app.stateManager.get('audioLibrary').song;"), /^glowbard:\/\/app\/audio\/[0-9a-f]{32}$/);
  await desk.inPage(EDIT, 'add', 7001);
  await sleep(800);
  await desk.killProgram();
  await desk.launch();
  await until('the recovery offer', dialogText, 5000);
  await answer('recover');
  const back = await until('the song decoded', () => desk.inPage(`
    const s = window.app.stateManager;
    const b = s.get('assets')?.song;
    return b ? { seconds: Math.round(b.duration), source: s.get('audioLibrary').song, path: s.get('filePath') } : null;`), 60000);
  assert.equal(back.seconds, Math.round(song.seconds));
  assert.equal(back.source, `data:audio/wav;base64,${sweepWav(1024 * 1024).toString('base64')}`);
  assert.equal(back.path, file);
  await desk.inPage('await window.app.projectService.createNew(false);');
});

test('closing with unsaved changes asks; the recovered file is left alone until saved', { skip, timeout: 120000 }, async () => {
  // A saved project, changed, then killed and recovered.
  const file = path.join(desk.workdir, 'kept.glw');
  assert.equal(await desk.inPage('return (await window.app.projectService.save(arguments[0])).success;', file), true);
  const before = fs.readFileSync(file);
  await desk.inPage(EDIT, 'add', 9001);
  await sleep(800);
  await desk.killProgram();
  await desk.launch();
  await until('the recovery offer', dialogText, 5000).catch((e) => { throw new Error(`${e.message}; journals: ${journals().join(', ')}`); });
  await answer('recover');
  assert.equal(await desk.inPage('return window.app.stateManager.get("filePath");'), file);
  await sleep(2600); // longer than auto-save waits
  assert.deepEqual(fs.readFileSync(file), before, 'the file as the user saved it');

  // The close button: Cancel keeps the window; Ctrl+Q asks too.
  await desk.inPage('document.getElementById("btn-window-close").click();');
  assert.equal(await until('the close question', dialogText, 3000), 'Save changes to My Show before closing?');
  await answer('cancel');
  await desk.inPage('document.dispatchEvent(new KeyboardEvent("keydown", { key: "q", code: "KeyQ", ctrlKey: true, bubbles: true }));');
  assert.equal(await until('the close question', dialogText, 3000), 'Save changes to My Show before closing?');
  await answer('cancel');
  // The window manager's close (Alt+F4 in openbox) asks the page, which keeps the window on Cancel.
  const win = await until('the main window', () => desk.findWindow('Glowbard Studio'));
  await desk.x11('xdotool', ['windowactivate', '--sync', win]).catch(() => {});
  await desk.x11('xdotool', ['key', '--clearmodifiers', 'alt+F4']);
  assert.equal(await until('the close question', dialogText, 3000), 'Save changes to My Show before closing?');
  await answer('cancel');
  assert.ok(await desk.findWindow('Glowbard Studio'), 'the window stays');
  assert.equal(journals().length, 1, 'the journal stays until the answer');
  // Don't Save: the journal goes with the window.
  await desk.inPage('document.getElementById("btn-window-close").click();');
  await until('the close question', dialogText, 3000);
  await desk.inPage('setTimeout(() => document.querySelector(\'#choice-buttons [data-choice="discard"]\').click(), 0);');
  await until('the window to close', async () => !(await desk.findWindow('Glowbard Studio')), 10000);
  desk.id = null;
  assert.deepEqual(journals(), []);
  assert.deepEqual(fs.readFileSync(file), before);
});
