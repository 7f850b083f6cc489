// Opening project files from outside the window, end to end: the real
// glowbard-studio under Xvfb started with a .glw on its command line, then
// launched again on the same display and session bus as the file manager
// would launch it, which hands the file to the running window and ends. Also
// the window's class and icon, which the desktop matches with the entry.
//
// Needs what the desktop test needs, plus python3 (to write the archives).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { BINARY, desktopNeeds, sleep, startDesktop, until } from './lib/desktop.js';
import { songArchive } from './lib/fixtures.js';

const APP_ID = 'io.glowbard.Studio';
const { missing, skip } = desktopNeeds(['python3']);
let dir = null;

before(() => {
  if (skip) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'glowbard-open-'));
  writeArchive(path.join(dir, 'harbour.glw'), show('Harbour Lights', ['Deck', 'Mast']));
  writeArchive(path.join(dir, 'second show.glw'), show('Second Show', ['Bow', 'Stern', 'Keel']));
  fs.writeFileSync(path.join(dir, 'broken.glw'), 'not an archive at all');
});

after(() => {
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

/** A document with one LED track per label (one clip each). */
function show(name, labels) {
  return {
    version: '1.0.0', name, duration: 20000,
    settings: { profiles: [], patch: {}, fieldLayout: {}, palettes: [] },
    propGroups: [{ id: 'g_all', name: 'All', ids: '1-4' }],
    tracks: labels.map((label, i) => ({ id: `t${i}`, type: 'led', label, groupId: 'g_all', clips: [
      { id: `c${i}`, type: 'solid', startTime: i * 1000, duration: 1000, props: { color: '#ff8800' } },
    ] })),
    cues: [],
  };
}

/** A .glw archive written by Python's zipfile, project.json first. */
function writeArchive(file, doc) {
  execFileSync('python3', ['-c', `
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('project.json', sys.argv[2])
`, file, JSON.stringify(doc)]);
}

// Records each notice as it is shown (a start-up notice is read from the element).
const INSTRUMENT = `
  const toast = document.getElementById('toast');
  window.__notices = toast.classList.contains('show') ? [{ text: toast.textContent, type: toast.dataset.type }] : [];
  new MutationObserver(() => {
    if (toast.classList.contains('show')) window.__notices.push({ text: toast.textContent, type: toast.dataset.type });
  }).observe(toast, { attributes: true, attributeFilter: ['class'] });`;

const VIEW = `
  const s = app.stateManager.state;
  return {
    name: s.project.name,
    filePath: s.filePath,
    isDirty: s.isDirty,
    statusProject: document.getElementById('status-project').textContent,
    trackLabels: [...document.querySelectorAll('.track-label')].map((e) => e.textContent),
    confirm: document.getElementById('confirm-modal').getAttribute('aria-hidden') === 'false'
      ? document.getElementById('confirm-message').textContent : null,
  };`;

const takeNotices = (desk) => desk.inPage('const n = window.__notices; window.__notices = []; return n;');

/** Launches the program again on the session's display and bus; yields its exit code and output. */
async function launchAgain(desk, args) {
  const child = spawn(BINARY, args, { env: desk.env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  const timer = setTimeout(() => child.kill('SIGKILL'), 20000);
  const [code] = await once(child, 'exit');
  clearTimeout(timer);
  return { code, output };
}

/** Waits until the page shows `name` as the open project. */
function shown(desk, name) {
  return until(`"${name}" to be open`, async () => {
    const v = await desk.inPage(VIEW);
    return v.statusProject === name && v.trackLabels.length > 0 && v;
  }, 20000);
}

async function answerConfirm(desk, ok) {
  const found = await desk.wds('POST', '/element', { using: 'css selector', value: ok ? '#confirm-ok' : '#confirm-cancel' });
  await desk.wds('POST', `/element/${Object.values(found)[0]}/click`, {});
  await until('the question to close', async () => (await desk.inPage(VIEW)).confirm === null);
}

test('a project named on the command line, then handed over by a second launch', { skip, timeout: 240000 }, async (t) => {
  assert.deepEqual(missing, []);
  const harbour = path.join(dir, 'harbour.glw');
  const second = path.join(dir, 'second show.glw');
  const desk = await startDesktop({ name: 'desktop-open', args: [harbour] });
  t.after(() => desk.stop());

  await t.test('the project opens at start-up: its name in the status bar, its tracks on the timeline', async () => {
    const v = await shown(desk, 'Harbour Lights');
    await desk.inPage(INSTRUMENT);
    assert.deepEqual(v.trackLabels, ['Deck', 'Mast']);
    assert.equal(v.filePath, harbour);
    assert.equal(v.isDirty, false);
    assert.deepEqual(await takeNotices(desk), [{ text: 'Project Loaded', type: 'success' }]);
    await desk.screenshot('desktop-open-start.png');
  });

  await t.test('the file dialogs open in the folder of the project handed over', async () => {
    // A bare file name lands in the folder the dialog opened in.
    const copy = path.join(dir, 'copy here.glw');
    const saving = desk.inPage('return (await app.projectService.save(null, true)).success;');
    await desk.answerDialog('Save Project', { text: 'copy here.glw' });
    assert.equal(await saving, true);
    assert.ok(fs.existsSync(copy), `saved beside the project: ${copy}`);
    assert.deepEqual(await takeNotices(desk), []);
  });

  await t.test('the window carries the application id as its class, and an icon', async () => {
    const win = await until('the window', () => desk.findWindow('Glowbard Studio'));
    assert.equal(await desk.x11('xprop', ['-id', win, 'WM_CLASS']), `WM_CLASS(STRING) = "${APP_ID}", "${APP_ID}"`);
    // The property starts with the first icon's width and height.
    const icon = await desk.x11('xprop', ['-id', win, '-notype', '-f', '_NET_WM_ICON', '32c', ' = $0, $1', '_NET_WM_ICON']);
    const [, width, height] = icon.match(/^_NET_WM_ICON = (\d+), (\d+)$/) || [];
    assert.ok(width >= 16 && width === height, `an icon on the window (${icon})`);
  });

  await t.test('with unsaved changes a second launch asks first; keeping them keeps the project', async () => {
    await desk.inPage("app.stateManager.update((s) => { s.autoSaveEnabled = false; s.project.name = 'Harbour Lights'; s.isDirty = true; });");
    const launch = await launchAgain(desk, [second]);
    assert.equal(launch.code, 0, launch.output);
    const asked = await until('the question', async () => (await desk.inPage(VIEW)).confirm);
    assert.equal(asked, 'You have unsaved changes. Open "second show.glw" anyway?');
    await sleep(1000); // the question fades in
    await desk.captureScreen('desktop-open-question.png');
    await answerConfirm(desk, false);
    const v = await desk.inPage(VIEW);
    assert.equal(v.statusProject, 'Harbour Lights');
    assert.equal(v.isDirty, true);
    assert.deepEqual(await takeNotices(desk), [], 'keeping the changes shows nothing');
  });

  await t.test('answering yes opens the second project in the same window', async () => {
    const launch = await launchAgain(desk, [second]);
    assert.equal(launch.code, 0, launch.output);
    await until('the question', async () => (await desk.inPage(VIEW)).confirm);
    await answerConfirm(desk, true);
    const v = await shown(desk, 'Second Show');
    assert.deepEqual(v.trackLabels, ['Bow', 'Stern', 'Keel']);
    assert.equal(v.filePath, second);
    assert.equal(v.isDirty, false);
    assert.deepEqual(await takeNotices(desk), [{ text: 'Project Loaded', type: 'success' }]);
  });
});

test('bad files on the command line show the Open error and the studio stays usable', { skip, timeout: 180000 }, async (t) => {
  assert.deepEqual(missing, []);
  const broken = path.join(dir, 'broken.glw');
  const desk = await startDesktop({ name: 'desktop-open-bad', args: [broken] });
  t.after(() => desk.stop());

  await t.test('a file that is no archive: the reader\'s notice, the new project stays', async () => {
    const notice = await until('the error notice', () => desk.inPage(`
      const toast = document.getElementById('toast');
      return toast.classList.contains('show') && toast.dataset.type === 'error' && toast.textContent;`));
    assert.match(notice, /^Failed to open zip: /);
    await desk.inPage(INSTRUMENT);
    const v = await desk.inPage(VIEW);
    assert.equal(v.statusProject, 'My Show');
    assert.equal(v.filePath, null);
  });

  await t.test('a missing file handed over: its notice', async () => {
    await takeNotices(desk);
    const launch = await launchAgain(desk, [path.join(dir, 'nowhere.glw')]);
    assert.equal(launch.code, 0, launch.output);
    const notices = await until('the notice', async () => {
      const n = await desk.inPage('return window.__notices;');
      return n.length > 0 && n;
    });
    assert.equal(notices.length, 1);
    assert.equal(notices[0].type, 'error');
    assert.match(notices[0].text, /nowhere\.glw/);
    assert.equal((await desk.inPage(VIEW)).statusProject, 'My Show');
  });

  await t.test('a good file opens afterwards', async () => {
    const launch = await launchAgain(desk, [path.join(dir, 'harbour.glw')]);
    assert.equal(launch.code, 0, launch.output);
    const v = await shown(desk, 'Harbour Lights');
    assert.deepEqual(v.trackLabels, ['Deck', 'Mast']);
  });
});

test('a project holding a 64 MiB song opens with its music', { skip, timeout: 240000 }, async (t) => {
  // The web view's loader refuses data URLs of this size ("Load failed"): the
  // song must still decode, and the notice say plainly that the project loaded.
  const big = path.join(dir, 'big song.glw');
  const song = await songArchive({ mib: 64 });
  fs.writeFileSync(big, song.bytes);
  const desk = await startDesktop({ name: 'desktop-open-big', args: [big] });
  t.after(() => desk.stop());
  await desk.inPage(INSTRUMENT); // the notice comes once the song is decoded
  const decoded = await until('the song decoded', () => desk.inPage(
    "const b = app.stateManager.get('assets')?.song; return b ? Math.round(b.duration) : null;"), 180000);
  assert.equal(decoded, Math.round(song.seconds)); // 380 s of 44.1 kHz 16-bit stereo
  const notices = await until('the notice', async () => {
    const n = await desk.inPage('return window.__notices;');
    return n.length > 0 && n;
  }, 10000);
  assert.deepEqual(notices, [{ text: 'Project Loaded', type: 'success' }]);
});
