// End-to-end test of the desktop program: the real glowbard-studio on a virtual
// display (Xvfb with openbox), driven over W3C WebDriver by WebKitWebDriver.
// Scripts in the page call the App through window.deskhost; native dialogs are
// answered with xdotool; the window is checked with xprop and xdotool.
//
// Needs: build/studio/glowbard-studio (or GLOWBARD_STUDIO), xvfb-run,
// WebKitWebDriver, openbox, xdotool, xprop, dbus-run-session. Without them the
// test is skipped, except under CI where it fails.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFile, execFileSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = path.resolve(root, process.env.GLOWBARD_BUILD_DIR || 'build');
const binary = process.env.GLOWBARD_STUDIO || path.join(buildDir, 'studio/glowbard-studio');
const artifacts = path.join(buildDir, 'e2e');
const SCREEN = { width: 1600, height: 1000 };

function which(cmd) {
  try {
    execFileSync('sh', ['-c', `command -v ${cmd}`], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

const missing = [];
if (!fs.existsSync(binary)) missing.push(binary);
for (const tool of ['xvfb-run', 'WebKitWebDriver', 'openbox', 'xdotool', 'xprop', 'dbus-run-session']) {
  if (!which(tool)) missing.push(tool);
}
const skip = missing.length > 0 && !process.env.CI ? `missing: ${missing.join(', ')}` : false;

// ---------------------------------------------------------------------------
// Session: virtual display, window manager, WebDriver server.

let session = null; // { proc, port, env, log, workdir, id }

async function freePort() {
  const srv = net.createServer();
  srv.listen(0, '127.0.0.1');
  await once(srv, 'listening');
  const { port } = srv.address();
  srv.close();
  await once(srv, 'close');
  return port;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `probe` until it returns a truthy value; fails after `ms`.
async function until(what, probe, ms = 10000) {
  const end = Date.now() + ms;
  let last;
  while (Date.now() < end) {
    try {
      last = await probe();
      if (last) return last;
    } catch (err) {
      last = err;
    }
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`);
}

function x11(cmd, args) {
  return new Promise((resolve, reject) => {
    execFile(cmd, args, { env: session.env, timeout: 10000 }, (err, stdout, stderr) => {
      if (err) reject(new Error(`${cmd} ${args.join(' ')}: ${stderr || err.message}`));
      else resolve(stdout.trim());
    });
  });
}

async function wd(method, route, body) {
  const res = await fetch(`http://127.0.0.1:${session.port}${route}`, {
    method,
    headers: body ? { 'content-type': 'application/json' } : {},
    body: body ? JSON.stringify(body) : undefined,
    signal: AbortSignal.timeout(30000),
  });
  const json = await res.json();
  if (!res.ok) throw new Error(`${method} ${route}: ${JSON.stringify(json.value)}`);
  return json.value;
}
const wds = (method, route, body) => wd(method, `/session/${session.id}${route}`, body);

// Runs `body` (an async function body) in the page with `args`; resolves to
// its value or throws with the page's error text.
async function inPage(body, ...args) {
  const script = `
    const done = arguments[arguments.length - 1];
    const args = Array.prototype.slice.call(arguments, 0, -1);
    (async function () { ${body} }).apply(null, args)
      .then((value) => done({ ok: true, value: value === undefined ? null : value }),
            (err) => done({ ok: false, error: String(err && err.message || err) }));`;
  const r = await wds('POST', '/execute/async', { script, args });
  if (!r.ok) throw new Error(r.error);
  return r.value;
}

async function findWindow(name) {
  const out = await x11('xdotool', ['search', '--name', `^${name}$`]).catch(() => '');
  return out ? out.split('\n')[0] : null;
}

async function geometry(win) {
  const out = await x11('xdotool', ['getwindowgeometry', '--shell', win]);
  const v = Object.fromEntries(out.split('\n').map((l) => l.split('=')));
  return { x: +v.X, y: +v.Y, width: +v.WIDTH, height: +v.HEIGHT };
}

// Types into the native dialog titled `title` and confirms (or cancels).
async function answerDialog(title, { text, cancel } = {}) {
  const dlg = await until(`the dialog "${title}"`, () => findWindow(title));
  await x11('xdotool', ['windowactivate', '--sync', dlg]).catch(() => {});
  await until(`focus on "${title}"`, async () => (await x11('xdotool', ['getactivewindow'])) === dlg, 5000);
  if (cancel) {
    await x11('xdotool', ['key', '--clearmodifiers', 'Escape']);
  } else {
    if (text !== undefined) {
      await x11('xdotool', ['key', '--clearmodifiers', 'ctrl+a']);
      await x11('xdotool', ['type', '--delay', '2', text]);
    }
    await x11('xdotool', ['key', '--clearmodifiers', 'Return']);
  }
  await until(`"${title}" to close`, async () => !(await findWindow(title)));
}

// Keeps a picture of the whole virtual screen (dialogs included) beside the
// test's other artifacts, when ImageMagick's import is installed.
async function captureScreen(name) {
  if (!which('import')) return;
  await sleep(300); // let the dialog finish drawing; the picture is not checked
  await x11('import', ['-window', 'root', path.join(artifacts, name)]).catch(() => {});
}

function pngSize(file) {
  const b = fs.readFileSync(file);
  assert.equal(b.subarray(1, 4).toString(), 'PNG');
  return { width: b.readUInt32BE(16), height: b.readUInt32BE(20) };
}

before(async () => {
  if (skip) return;
  const workdir = fs.mkdtempSync(path.join(os.tmpdir(), 'glowbard-e2e-'));
  fs.mkdirSync(artifacts, { recursive: true });
  const port = await freePort();
  const log = [];
  const proc = spawn('xvfb-run', ['-a', '-s', `-screen 0 ${SCREEN.width}x${SCREEN.height}x24 -nolisten tcp`,
    'dbus-run-session', '--', 'bash', path.join(root, 'tests/e2e/desktop-session.sh'), String(port), workdir], {
    detached: true, // own process group: everything it starts ends with it
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, NO_AT_BRIDGE: '1', GDK_BACKEND: 'x11' },
  });
  proc.stdout.on('data', (d) => log.push(String(d)));
  proc.stderr.on('data', (d) => log.push(String(d)));
  session = { proc, port, log, workdir, env: null, id: null };

  const line = await until('the virtual display', () => log.join('').match(/X11 DISPLAY=(\S+) XAUTHORITY=(\S*)/), 20000);
  session.env = { ...process.env, DISPLAY: line[1], XAUTHORITY: line[2] };
  await until('WebDriver', async () => (await wd('GET', '/status')).ready, 20000);

  const created = await wd('POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: [] } } },
  });
  session.id = created.sessionId;
  await wds('POST', '/timeouts', { script: 60000 });
  await until('the page and its bridge', async () => {
    const r = await wds('POST', '/execute/sync', {
      script: 'return document.readyState === "complete" && typeof window.deskhost === "object";', args: [],
    });
    return r;
  }, 20000);
});

after(async () => {
  if (!session) return;
  if (session.id) await wd('DELETE', `/session/${session.id}`).catch(() => {});
  try {
    process.kill(-session.proc.pid, 'SIGTERM');
  } catch {}
  const exited = await Promise.race([once(session.proc, 'exit').then(() => true), sleep(5000).then(() => false)]);
  if (!exited) {
    try {
      process.kill(-session.proc.pid, 'SIGKILL');
    } catch {}
  }
  fs.rmSync(session.workdir, { recursive: true, force: true });
  fs.writeFileSync(path.join(artifacts, "desktop-session.log"), session.log.join(""));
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

test('the program reports a missing display on standard error', { skip: !fs.existsSync(binary) && 'not built' }, async () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const child = spawn(binary, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const [code] = await once(child, 'exit');
  assert.match(stderr, /^Error: cannot open display/);
  assert.equal(code, 1);
});

test('desktop window', { skip, timeout: 180000 }, async (t) => {
  assert.deepEqual(missing, [], 'tools for the desktop test');

  await t.test('serves the embedded page with the bridge', async () => {
    assert.ok(await findWindow('Glowbard Studio'), 'a window titled "Glowbard Studio"');
    assert.match(await wds('GET', '/url'), /^glowbard:\/\/app\//);
    const shape = await inPage(`return {
      app: Object.keys(deskhost.App).sort(),
      window: Object.keys(deskhost.window).sort(),
      on: typeof deskhost.events.on,
    };`);
    for (const m of ['RequestSavePath', 'SaveBinary', 'SaveBinaryData']) assert.ok(shape.app.includes(m), m);
    assert.deepEqual(shape.window,
      ['isMaximised', 'maximise', 'minimise', 'quit', 'startMove', 'startResize', 'toggleMaximise']);
    assert.equal(shape.on, 'function');
  });

  await t.test('files come with their types and the security policy', async () => {
    const r = await inPage(`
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
    await wds('POST', '/timeouts', { pageLoad: 2000 });
    // WebDriver waits for each navigation to end (or to time out).
    for (const url of ['http://127.0.0.1:9/', 'file:///etc/hostname', 'about:blank']) {
      await wds('POST', '/url', { url }).catch(() => {});
    }
    assert.equal(await inPage('return location.href;'), 'glowbard://app/');
    assert.equal(await inPage('return typeof deskhost;'), 'object');
  });

  await t.test('methods answer with their error texts', async () => {
    const r = await inPage(`
      const out = {};
      out.generator = await deskhost.App.SaveBinary('{"tracks": [');
      out.base64 = await deskhost.App.SaveBinaryData('@@');
      try { await deskhost.App.SaveBinary(); } catch (e) { out.noArgs = e.message; }
      return out;`);
    assert.match(r.generator, /^Error: failed to parse project JSON: /);
    assert.equal(r.base64, 'Error decoding binary data: illegal base64 data at input byte 0');
    assert.equal(r.noArgs, 'App.SaveBinary takes 1 argument(s), got 0');
    assert.equal(await findWindow('Export Show Binary'), null, 'no dialog opened');
  });

  await t.test('a call waiting in a dialog does not hold up another; the answer reaches the page', async () => {
    // The save dialog stays open while a second call runs to its end.
    const fast = await inPage(`
      window.__savePath = deskhost.App.RequestSavePath();
      return await deskhost.App.SaveBinaryData('@@@@');`);
    assert.equal(fast, 'Error decoding binary data: illegal base64 data at input byte 0');
    assert.ok(await findWindow('Save Project'), 'the project dialog is still open');
    await captureScreen('save-project-dialog.png');
    // Accepting the proposed name in the program's working folder.
    await answerDialog('Save Project');
    assert.equal(await inPage('return await window.__savePath;'), path.join(session.workdir, 'myshow.glw'));
  });

  await t.test('export writes show.bin where the user says; cancelling says so', async () => {
    const target = path.join(session.workdir, 'out.bin');
    const saving = inPage('return await deskhost.App.SaveBinary(arguments[0]);', PROJECT);
    await until('the export dialog', () => findWindow('Export Show Binary'));
    await captureScreen('export-dialog.png');
    await answerDialog('Export Show Binary', { text: target });
    const result = await saving;
    const written = fs.readFileSync(target);
    assert.equal(written.subarray(0, 4).toString('latin1'), 'OCIP');
    // The count reported is the count in the file's header.
    assert.equal(result, `Success! Exported ${written.readUInt16LE(6)} events to ${target}`);
    assert.ok(written.readUInt16LE(6) > 0);

    const cancelled = inPage(`return await deskhost.App.SaveBinaryData('AQID');`);
    await answerDialog('Export Show Binary', { cancel: true });
    assert.equal(await cancelled, 'Cancelled');
  });

  await t.test('events reach every subscriber of their name', async () => {
    const got = await inPage(`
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

  await t.test('the window is frameless and starts maximised; window operations work', async () => {
    const win = await until('the main window', () => findWindow('Glowbard Studio'));
    // Motif hints: decorations flag set, no decorations.
    assert.match(await x11('xprop', ['-id', win, '_MOTIF_WM_HINTS']), /= 0x2, 0x0,/);
    assert.equal(await inPage('return await deskhost.window.isMaximised();'), true);
    assert.deepEqual(await geometry(win), { x: 0, y: 0, ...SCREEN });

    const shot = path.join(artifacts, 'desktop.png');
    fs.writeFileSync(shot, Buffer.from(await wds('GET', '/screenshot'), 'base64'));
    assert.deepEqual(pngSize(shot), SCREEN);

    await inPage('await deskhost.window.toggleMaximise();');
    await until('the window to restore', async () => (await inPage('return await deskhost.window.isMaximised();')) === false);
    const restored = await until('the restored size', async () => {
      const g = await geometry(win);
      return g.width === 1280 && g.height === 800 && g;
    });

    // Resizing from the east edge follows the pointer.
    const y = restored.y + 400;
    await x11('xdotool', ['mousemove', '--sync', String(restored.x + 1278), String(y)]);
    await x11('xdotool', ['mousedown', '1']);
    await inPage('await deskhost.window.startResize(3);');
    await x11('xdotool', ['mousemove', '--sync', String(restored.x + 1378), String(y)]);
    await x11('xdotool', ['mouseup', '1']);
    await until('the window to widen', async () => (await geometry(win)).width > 1300);
    await assert.rejects(inPage('await deskhost.window.startResize(9);'), /edge must be a whole number from 1 to 8/);

    await inPage('await deskhost.window.maximise();');
    await until('the window to maximise', async () => (await inPage('return await deskhost.window.isMaximised();')) === true);

    await inPage('await deskhost.window.minimise();');
    await until('the window to minimise', async () => /_NET_WM_STATE_HIDDEN/.test(await x11('xprop', ['-id', win, '_NET_WM_STATE'])));
    await x11('xdotool', ['windowactivate', win]).catch(() => {});

    await inPage('deskhost.window.quit(); return null;').catch(() => {});
    await until('the window to close', async () => !(await findWindow('Glowbard Studio')));
    session.id = null; // the program is gone with its session
  });
});
