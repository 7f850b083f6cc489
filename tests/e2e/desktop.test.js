// End-to-end test of the desktop program: the real glowbard-studio on a virtual
// display (Xvfb with openbox), driven over W3C WebDriver by WebKitWebDriver.
// Scripts in the page call the App through window.deskhost; native dialogs are
// answered with xdotool; the window is checked with xprop and xdotool.
//
// Needs: build/studio/glowbard-studio (or GLOWBARD_STUDIO), xvfb-run,
// WebKitWebDriver, openbox, xdotool, xprop, dbus-run-session, import (ImageMagick). Without them the
// test is skipped, except under CI where it fails.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import { BINARY, SCREEN, desktopNeeds, pngSize, startDesktop, until } from './lib/desktop.js';

// import (ImageMagick) reads the X screen: what the window really shows.
const { missing, skip } = desktopNeeds(['import']);
let desk = null;

before(async () => {
  if (!skip) desk = await startDesktop({ name: 'desktop' });
});

after(async () => {
  await desk?.stop();
});

// ---------------------------------------------------------------------------

const PROJECT = JSON.stringify({
  version: 1, name: 'E2E', duration: 10000,
  settings: { profiles: [], patch: {} },
  propGroups: [{ id: 'g1', name: 'All', ids: '1-10' }],
  tracks: [{ id: 't1', type: 'led', groupId: 'g1', clips: [
    { id: 'c1', type: 'solid', startTime: 0, duration: 1000, props: { color: '#ff0000' } },
  ] }],
  cues: [],
});

test('the program reports a missing display on standard error', { skip: !fs.existsSync(BINARY) && 'not built' }, async () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const child = spawn(BINARY, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const [code] = await once(child, 'exit');
  assert.match(stderr, /^Error: cannot open display/);
  assert.equal(code, 1);
});

test('desktop window', { skip, timeout: 180000 }, async (t) => {
  assert.deepEqual(missing, [], 'tools for the desktop test');

  await t.test('display frames run: animation frames, start-up, a clip drawn after start-up', async () => {
    // Where WebKit's GL compositor cannot present frames (software GL, as
    // under Xvfb) frame callbacks stop and the window stops repainting right
    // after start-up; a dialog shown later can hide that, so this runs first.
    const frame = 'return await new Promise((resolve, reject) => { requestAnimationFrame(() => resolve(true)); '
      + 'setTimeout(() => reject(new Error("no animation frame within 5 s")), 5000); });';
    assert.equal(await desk.inPage(frame), true);
    // The window runs the page of the build that ships: the bundle, no source module.
    const sourceFolders = ['core', 'ui', 'views', 'services', 'controllers'];
    assert.deepEqual(await desk.inPage(`return [...document.querySelectorAll('script[type=module]')]
      .map((s) => new URL(s.src).pathname).concat(performance.getEntriesByType('resource')
        .map((r) => new URL(r.name).pathname).filter((p) => arguments[0].includes(p.split('/')[2])));`, sourceFolders),
    ['/src/dist/main.js']);
    await until('start-up to finish', () => desk.inPage('return !document.documentElement.classList.contains("is-starting");'), 5000);
    // The X screen shows the page, not only the window's background colour.
    const colours = await desk.x11('import', ['-window', 'root', '-format', '%k', 'info:']);
    assert.ok(Number(colours) > 100, `colours on the screen: ${colours}`);

    const lane = await desk.inPage(`
      const track = app.stateManager.get('project.tracks').find((t) => t.type === 'led');
      const box = document.querySelector('.track-lane[data-track-id="' + track.id + '"]').getBoundingClientRect();
      return { track: track.id, x: Math.round(box.left), y: Math.round(box.top), height: Math.round(box.height) };`);
    const region = ['-window', 'root', '-crop', `300x${lane.height}+${lane.x}+${lane.y}`, '-format', '%#', 'info:'];
    const before = await desk.x11('import', region);
    assert.deepEqual(await desk.inPage(`return app.timelineController.addClip(arguments[0],
      { id: 'c_frames', type: 'solid', startTime: 0, duration: 4000, props: { color: '#ff0000' } });`, lane.track), { success: true });
    await until('the clip in the timeline', () => desk.inPage('return !!document.getElementById("clip-c_frames");'), 5000);
    await until('the clip on the screen', async () => (await desk.x11('import', region)) !== before, 5000);
    await desk.captureScreen('desktop-frames.png');
    await desk.inPage('app.timelineController.deleteClip("c_frames"); app.stateManager.update((s) => { s.isDirty = false; });');
  });

  await t.test('serves the embedded page with the bridge', async () => {
    assert.ok(await desk.findWindow('Glowbard Studio'), 'a window titled "Glowbard Studio"');
    assert.match(await desk.wds('GET', '/url'), /^glowbard:\/\/app\//);
    const shape = await desk.inPage(`return {
      app: Object.keys(deskhost.App).sort(),
      window: Object.keys(deskhost.window).sort(),
      on: typeof deskhost.events.on,
    };`);
    for (const m of ['RequestSavePath', 'SaveBinary', 'SaveBinaryData', 'KeepBackup', 'JournalAppend', 'JournalRead']) assert.ok(shape.app.includes(m), m);
    assert.deepEqual(shape.window,
      ['guardClose', 'isMaximised', 'maximise', 'minimise', 'quit', 'startMove', 'startResize', 'toggleMaximise']);
    assert.equal(shape.on, 'function');
  });

  await t.test('files come with their types and the security policy', async () => {
    const r = await desk.inPage(`
      const page = await fetch('/');
      const missing = await fetch('/no/such/file.js');
      let evalBlocked = false;
      try { eval('1'); } catch (e) { evalBlocked = true; }
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
      try { await fetch('http://127.0.0.1:9/'); } catch (e) {}
      await new Promise((r) => setTimeout(r, 0));
      localStorage.setItem('glowbard:e2e', 'kept');
      const wasm = await fetch('/src/wasm/bingen.wasm');
      let wasmCompiles = null;
      if (wasm.ok) {
        wasmCompiles = (await WebAssembly.compileStreaming(wasm)) instanceof WebAssembly.Module;
      }
      return {
        pageType: page.headers.get('content-type'),
        csp: page.headers.get('content-security-policy'),
        missing: missing.status,
        evalBlocked, violations,
        storage: localStorage.getItem('glowbard:e2e'),
        removed: (localStorage.removeItem('glowbard:e2e'), true),
        wasmStatus: wasm.status, wasmType: wasm.headers.get('content-type'), wasmCompiles,
      };`);
    assert.match(r.pageType, /^text\/html/);
    assert.match(r.csp, /script-src 'self' 'wasm-unsafe-eval'/);
    assert.equal(r.missing, 404);
    assert.equal(r.evalBlocked, true, 'eval is refused');
    assert.ok(r.violations.includes('connect-src'), `other origins are refused (${r.violations})`);
    assert.equal(r.storage, 'kept');
    if (r.wasmStatus === 200) {
      assert.equal(r.wasmType, 'application/wasm');
      assert.equal(r.wasmCompiles, true);
    }
  });

  await t.test('navigation away from the application is refused', async () => {
    await desk.wds('POST', '/timeouts', { pageLoad: 2000 });
    // WebDriver waits for each navigation to end (or to time out).
    for (const url of ['http://127.0.0.1:9/', 'file:///etc/hostname', 'about:blank']) {
      await desk.wds('POST', '/url', { url }).catch(() => {});
    }
    assert.equal(await desk.inPage('return location.href;'), 'glowbard://app/');
    assert.equal(await desk.inPage('return typeof deskhost;'), 'object');
  });

  await t.test('methods answer with their error texts', async () => {
    const r = await desk.inPage(`
      const out = {};
      out.generator = await deskhost.App.SaveBinary('{"tracks": [');
      out.base64 = await deskhost.App.SaveBinaryData('@@');
      try { await deskhost.App.SaveBinary(); } catch (e) { out.noArgs = e.message; }
      return out;`);
    assert.match(r.generator, /^Error: failed to parse project JSON: /);
    assert.equal(r.base64, 'Error decoding binary data: illegal base64 data at input byte 0');
    assert.equal(r.noArgs, 'App.SaveBinary takes 1 argument(s), got 0');
    assert.equal(await desk.findWindow('Export Show Binary'), null, 'no dialog opened');
  });

  await t.test('a call waiting in a dialog does not hold up another; the answer reaches the page', async () => {
    // The save dialog stays open while a second call runs to its end.
    const fast = await desk.inPage(`
      window.__savePath = deskhost.App.RequestSavePath();
      return await deskhost.App.SaveBinaryData('@@@@');`);
    assert.equal(fast, 'Error decoding binary data: illegal base64 data at input byte 0');
    assert.ok(await desk.findWindow('Save Project'), 'the project dialog is still open');
    await desk.captureScreen('save-project-dialog.png');
    // Accepting the proposed name in the program's working folder.
    await desk.answerDialog('Save Project');
    assert.equal(await desk.inPage('return await window.__savePath;'), path.join(desk.workdir, 'myshow.glw'));
  });

  await t.test('export writes show.bin where the user says; cancelling says so', async () => {
    const target = path.join(desk.workdir, 'out.bin');
    const saving = desk.inPage('return await deskhost.App.SaveBinary(arguments[0]);', PROJECT);
    await until('the export dialog', () => desk.findWindow('Export Show Binary'));
    await desk.captureScreen('export-dialog.png');
    await desk.answerDialog('Export Show Binary', { text: target });
    const result = await saving;
    const written = fs.readFileSync(target);
    assert.equal(written.subarray(0, 4).toString('latin1'), 'OCIP');
    // The count reported is the count in the file's header.
    assert.equal(result, `Success! Exported ${written.readUInt16LE(6)} events to ${target}`);
    assert.ok(written.readUInt16LE(6) > 0);

    const cancelled = desk.inPage(`return await deskhost.App.SaveBinaryData('AQID');`);
    await desk.answerDialog('Export Show Binary', { cancel: true });
    assert.equal(await cancelled, 'Cancelled');
  });

  await t.test('events reach every subscriber of their name', async () => {
    const got = await desk.inPage(`
      const seen = [];
      const offA = deskhost.events.on('upload:status', (v) => seen.push(['a', v]));
      const offB = deskhost.events.on('upload:status', (v) => seen.push(['b', v]));
      const offC = deskhost.events.on('upload:manual-eject', (v) => seen.push(['c', v]));
      await deskhost.automation.emit('upload:status', 'Compiling show...');
      offB();
      await deskhost.automation.emit('upload:status', 'Writing show.bin...');
      await deskhost.automation.emit('upload:manual-eject', { drive: '/media/u/GLOWBARD/', reason: 'RESET_FAILED' });
      await deskhost.automation.emit('other', 1);
      offA(); offC();
      return seen;`);
    assert.deepEqual(got, [
      ['a', 'Compiling show...'],
      ['b', 'Compiling show...'],
      ['a', 'Writing show.bin...'],
      ['c', { drive: '/media/u/GLOWBARD/', reason: 'RESET_FAILED' }],
    ]);
  });

  await t.test('palette drags with quick movements drop where the button comes up, near 0 s too', async () => {
    // A fresh LED track at 50 px/s without snapping: x px into the lane is x / 50 s.
    const lane = await desk.inPage(`
      const c = window.app.timelineController;
      c.setZoom(50);
      c.setSnapEnabled(false);
      c.addTrack('led');
      window.app.frames.flushNow();
      const tracks = window.app.stateManager.get('project.tracks');
      const id = tracks[tracks.length - 1].id;
      const scroll = document.getElementById('timeline-scroll-area');
      scroll.scrollLeft = 0;
      const el = document.querySelector('.track-lane[data-track-id="' + id + '"]');
      el.scrollIntoView({ block: 'center' });
      const card = document.querySelector('.palette-item[data-type="chase"]').getBoundingClientRect();
      const r = el.getBoundingClientRect();
      return { id, left: r.left, y: r.top + r.height / 2, card: [card.left + card.width / 2, card.top + card.height / 2] };`);
    const starts = () => desk.inPage(`return window.app.stateManager.get('project.tracks')
      .find((t) => t.id === arguments[0]).clips.map((c) => c.startTime).sort((a, b) => a - b);`, lane.id);
    const at = (v) => String(Math.round(v));
    // [px into the lane, pointer movements between press and release]
    const drags = [[2, 1], [160, 1], [330, 2], [500, 3], [0, 2], [670, 1]];
    for (const [dx, moves] of drags) {
      await desk.x11('xdotool', ['mousemove', at(lane.card[0]), at(lane.card[1])]);
      await desk.x11('xdotool', ['mousedown', '1']);
      for (let k = 1; k <= moves; k++) {
        const f = k / moves;
        await desk.x11('xdotool', ['mousemove', at(lane.card[0] + (lane.left + dx - lane.card[0]) * f), at(lane.card[1] + (lane.y - lane.card[1]) * f)]);
      }
      await desk.x11('xdotool', ['mouseup', '1']);
    }
    // Each drop lands at its point or, where clips are, after them (the one at 0 s goes past four).
    const got = await until('six clips', async () => { const s = await starts(); return s.length === 6 && s; });
    assert.deepEqual(got, [40, 3200, 6600, 10000, 13000, 16000]);
  });

  await t.test('the window is frameless and starts maximised; window operations work', async () => {
    const win = await until('the main window', () => desk.findWindow('Glowbard Studio'));
    // Motif hints: decorations flag set, no decorations.
    assert.match(await desk.x11('xprop', ['-id', win, '_MOTIF_WM_HINTS']), /= 0x2, 0x0,/);
    assert.equal(await desk.inPage('return await deskhost.window.isMaximised();'), true);
    assert.deepEqual(await desk.geometry(win), { x: 0, y: 0, ...SCREEN });

    assert.deepEqual(pngSize(await desk.screenshot('desktop.png')), SCREEN);

    await desk.inPage('await deskhost.window.toggleMaximise();');
    await until('the window to restore', async () => (await desk.inPage('return await deskhost.window.isMaximised();')) === false);
    const restored = await until('the restored size', async () => {
      const g = await desk.geometry(win);
      return g.width === 1280 && g.height === 800 && g;
    });

    // Resizing from the east edge follows the pointer.
    const y = restored.y + 400;
    await desk.x11('xdotool', ['mousemove', '--sync', String(restored.x + 1278), String(y)]);
    await desk.x11('xdotool', ['mousedown', '1']);
    await desk.inPage('await deskhost.window.startResize(3);');
    await desk.x11('xdotool', ['mousemove', '--sync', String(restored.x + 1378), String(y)]);
    await desk.x11('xdotool', ['mouseup', '1']);
    await until('the window to widen', async () => (await desk.geometry(win)).width > 1300);
    await assert.rejects(desk.inPage('await deskhost.window.startResize(9);'), /edge must be a whole number from 1 to 8/);

    await desk.inPage('await deskhost.window.maximise();');
    await until('the window to maximise', async () => (await desk.inPage('return await deskhost.window.isMaximised();')) === true);

    await desk.inPage('await deskhost.window.minimise();');
    await until('the window to minimise', async () => /_NET_WM_STATE_HIDDEN/.test(await desk.x11('xprop', ['-id', win, '_NET_WM_STATE'])));
    await desk.x11('xdotool', ['windowactivate', win]).catch(() => {});

    await desk.inPage('deskhost.window.quit(); return null;').catch(() => {});
    await until('the window to close', async () => !(await desk.findWindow('Glowbard Studio')));
    desk.id = null; // the program is gone with its session
  });
});
