// Driving the real desktop program in end-to-end tests: a virtual display
// (Xvfb) with a window manager (openbox) and a private session bus, the
// WebDriver server (WebKitWebDriver) that starts glowbard-studio, scripts run
// in the page, X tools for windows and native dialogs, screenshots.
//
//   const needs = desktopNeeds(['sox']);        // what is missing, and whether to skip
//   before(async () => { if (!needs.skip) desk = await startDesktop({ name: 'desktop' }); });
//   after(() => desk?.stop());
//   test('...', { skip: needs.skip }, async () => { await desk.inPage('return 1;'); });
//
// Without the program or the tools a test is skipped, except under CI, where
// it runs and fails on what is missing.
import { spawn, execFile, execFileSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const BUILD_DIR = path.resolve(ROOT, process.env.GLOWBARD_BUILD_DIR || 'build');
export const BINARY = process.env.GLOWBARD_STUDIO || path.join(BUILD_DIR, 'studio/glowbard-studio');
export const ARTIFACTS = path.join(BUILD_DIR, 'e2e');
export const SCREEN = Object.freeze({ width: 1600, height: 1000 });
export const SESSION_TOOLS = Object.freeze(['xvfb-run', 'WebKitWebDriver', 'openbox', 'xdotool', 'xprop', 'dbus-run-session']);

const SESSION_SCRIPT = path.join(ROOT, 'tests/e2e/desktop-session.sh');

/** True when running under CI (CI set to anything but "", "0" or "false"). */
export const IN_CI = !!process.env.CI && !['0', 'false'].includes(process.env.CI.toLowerCase());

export function which(cmd) {
  try {
    execFileSync('sh', ['-c', 'command -v "$1"', 'sh', cmd], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

/**
 * What a desktop test needs that is not there: the built program, the session
 * tools and `extraTools`. `skip` is the reason to skip (false under CI, so the
 * test runs and fails on `missing`).
 */
export function desktopNeeds(extraTools = []) {
  const missing = [];
  if (!fs.existsSync(BINARY)) missing.push(BINARY);
  for (const tool of [...SESSION_TOOLS, ...extraTools]) {
    if (!which(tool)) missing.push(tool);
  }
  const skip = missing.length > 0 && !IN_CI ? `missing: ${missing.join(', ')}` : false;
  return { missing, skip };
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Polls `probe` until it returns a truthy value, which it yields; fails after `ms`. */
export async function until(what, probe, ms = 10000) {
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

async function freePort() {
  const srv = net.createServer();
  srv.listen(0, '127.0.0.1');
  await once(srv, 'listening');
  const { port } = srv.address();
  srv.close();
  await once(srv, 'close');
  return port;
}

/** Width and height of a PNG file. */
export function pngSize(file) {
  const b = fs.readFileSync(file);
  if (b.subarray(1, 4).toString() !== 'PNG') throw new Error(`${file} is not a PNG file`);
  return { width: b.readUInt32BE(16), height: b.readUInt32BE(20) };
}

/** One running program on its own virtual display, with its WebDriver session. */
export class DesktopSession {
  constructor({ proc, port, log, workdir, name }) {
    this.proc = proc;
    this.port = port;
    this.log = log;
    this.workdir = workdir; // the program's working folder (and XDG folders)
    this.name = name;
    this.env = null; // DISPLAY and XAUTHORITY of the virtual display, and its session bus
    this.id = null; // WebDriver session; null once the program has quit
  }

  /** One WebDriver request; yields its `value` or fails with it. */
  async wd(method, route, body) {
    const res = await fetch(`http://127.0.0.1:${this.port}${route}`, {
      method,
      headers: body ? { 'content-type': 'application/json' } : {},
      body: body ? JSON.stringify(body) : undefined,
      signal: AbortSignal.timeout(30000),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${route}: ${JSON.stringify(json.value)}`);
    return json.value;
  }

  /** A WebDriver request within the session. */
  wds(method, route, body) {
    return this.wd(method, `/session/${this.id}${route}`, body);
  }

  /**
   * Runs `body` (the body of an async function) in the page with `args` (JSON
   * values); yields its value or fails with the page's error text.
   */
  async inPage(body, ...args) {
    const script = `
      const done = arguments[arguments.length - 1];
      const args = Array.prototype.slice.call(arguments, 0, -1);
      (async function () { ${body} }).apply(null, args)
        .then((value) => done({ ok: true, value: value === undefined ? null : value }),
              (err) => done({ ok: false, error: String(err && err.message || err) }));`;
    const r = await this.wds('POST', '/execute/async', { script, args });
    if (!r.ok) throw new Error(r.error);
    return r.value;
  }

  /** Runs an X tool on the virtual display; yields its trimmed output. */
  x11(cmd, args) {
    return new Promise((resolve, reject) => {
      execFile(cmd, args, { env: this.env, timeout: 10000 }, (err, stdout, stderr) => {
        if (err) reject(new Error(`${cmd} ${args.join(' ')}: ${stderr || err.message}`));
        else resolve(stdout.trim());
      });
    });
  }

  /** The X window whose title is exactly `name`, or null. */
  async findWindow(name) {
    const out = await this.x11('xdotool', ['search', '--name', `^${name}$`]).catch(() => '');
    return out ? out.split('\n')[0] : null;
  }

  async geometry(win) {
    const out = await this.x11('xdotool', ['getwindowgeometry', '--shell', win]);
    const v = Object.fromEntries(out.split('\n').map((l) => l.split('=')));
    return { x: +v.X, y: +v.Y, width: +v.WIDTH, height: +v.HEIGHT };
  }

  /**
   * Types `text` into the native dialog titled `title` and confirms, or cancels
   * it. An open dialog has no name field: with `location` its location entry is
   * opened first (Ctrl+L), since typing "/" into the file list opens it too
   * late and the next character is lost.
   */
  async answerDialog(title, { text, cancel, location } = {}) {
    const dlg = await until(`the dialog "${title}"`, () => this.findWindow(title));
    await this.x11('xdotool', ['windowactivate', '--sync', dlg]).catch(() => {});
    await until(`focus on "${title}"`, async () => (await this.x11('xdotool', ['getactivewindow'])) === dlg, 5000);
    if (cancel) {
      await this.x11('xdotool', ['key', '--clearmodifiers', 'Escape']);
    } else {
      if (text !== undefined) {
        if (location) await this.x11('xdotool', ['key', '--clearmodifiers', 'ctrl+l']);
        await this.x11('xdotool', ['key', '--clearmodifiers', 'ctrl+a']);
        await this.x11('xdotool', ['type', '--delay', '2', text]);
      }
      await this.x11('xdotool', ['key', '--clearmodifiers', 'Return']);
      // A file dialog ignores Return while it is still reading the folder of
      // a typed path: press it again while the dialog stays open and focused.
      for (let attempt = 1; attempt < 4; attempt++) {
        const closed = await until(`"${title}" to close`, async () => !(await this.findWindow(title)), 3000)
          .catch(() => false);
        if (closed) return;
        if ((await this.findWindow(title)) !== dlg || (await this.x11('xdotool', ['getactivewindow'])) !== dlg) break;
        await this.x11('xdotool', ['key', '--clearmodifiers', 'Return']);
      }
    }
    await until(`"${title}" to close`, async () => !(await this.findWindow(title)));
  }

  /**
   * Keeps a picture of the whole virtual screen (dialogs included) in the
   * artifacts folder, when ImageMagick's import is installed. Not checked.
   */
  async captureScreen(name) {
    if (!which('import')) return;
    await sleep(300); // let a dialog finish drawing
    await this.x11('import', ['-window', 'root', path.join(ARTIFACTS, name)]).catch(() => {});
  }

  /**
   * Starts the program in a new WebDriver session on this display (the same
   * folders: a relaunch finds what the last run left) and waits for its page.
   */
  async launch({ scriptTimeoutMs = 60000, args = [] } = {}) {
    const created = await this.wd('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: BINARY, args } } },
    });
    this.id = created.sessionId;
    await this.wds('POST', '/timeouts', { script: scriptTimeoutMs });
    await until('the page and its bridge', () => this.wds('POST', '/execute/sync', {
      script: 'return document.readyState === "complete" && typeof window.deskhost === "object";', args: [],
    }), 20000);
  }

  /** Kills the program with SIGKILL, as a crash or a power cut would end it; its session is gone. */
  async killProgram() {
    const pids = await new Promise((resolve) => {
      execFile('pgrep', ['-g', String(this.proc.pid), '-x', 'glowbard-studio'], (err, stdout) => resolve(err ? '' : stdout.trim()));
    });
    for (const pid of pids.split('\n').filter(Boolean)) {
      try { process.kill(Number(pid), 'SIGKILL'); } catch { /* gone already */ }
    }
    await this.wd('DELETE', `/session/${this.id}`).catch(() => {});
    this.id = null;
    return pids !== '';
  }

  /** The web view's screenshot (WebDriver), written to the artifacts folder; yields its path. */
  async screenshot(name) {
    const file = path.join(ARTIFACTS, name);
    fs.writeFileSync(file, Buffer.from(await this.wds('GET', '/screenshot'), 'base64'));
    return file;
  }

  /** Ends the WebDriver session and everything the display started; keeps the log. */
  async stop() {
    if (this.id) await this.wd('DELETE', `/session/${this.id}`).catch(() => {});
    this.id = null;
    try {
      process.kill(-this.proc.pid, 'SIGTERM');
    } catch {
      // already gone
    }
    const exited = this.proc.exitCode !== null || this.proc.signalCode !== null
      || await Promise.race([once(this.proc, 'exit').then(() => true), sleep(5000).then(() => false)]);
    if (!exited) {
      try {
        process.kill(-this.proc.pid, 'SIGKILL');
      } catch {
        // exited meanwhile
      }
    }
    fs.rmSync(this.workdir, { recursive: true, force: true });
    fs.writeFileSync(path.join(ARTIFACTS, `${this.name}-session.log`), this.log.join(''));
  }
}

/**
 * The virtual display with its window manager and session bus, running the
 * WebDriver server on `port`, or the program itself when `port` is "plain".
 */
async function startSession(name, port) {
  const { missing } = desktopNeeds();
  if (missing.length) throw new Error(`cannot start the desktop program, missing: ${missing.join(', ')}`);
  const workdir = fs.mkdtempSync(path.join(os.tmpdir(), 'glowbard-e2e-'));
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  const log = [];
  const proc = spawn('xvfb-run', ['-a', '-s', `-screen 0 ${SCREEN.width}x${SCREEN.height}x24 -nolisten tcp`,
    'dbus-run-session', '--', 'bash', SESSION_SCRIPT, port, workdir, ...(port === 'plain' ? [BINARY] : [])], {
    detached: true, // own process group: everything it starts ends with it
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, NO_AT_BRIDGE: '1', GDK_BACKEND: 'x11' },
  });
  proc.stdout.on('data', (d) => log.push(String(d)));
  proc.stderr.on('data', (d) => log.push(String(d)));
  const session = new DesktopSession({ proc, port, log, workdir, name });
  try {
    const line = await until('the virtual display', () => log.join('').match(/X11 DISPLAY=(\S+) XAUTHORITY=(\S*)/), 20000);
    session.env = { ...process.env, DISPLAY: line[1], XAUTHORITY: line[2] };
    const bus = await until('the session bus', () => log.join('').match(/SESSION BUS=(\S*)/), 5000);
    if (bus[1]) session.env.DBUS_SESSION_BUS_ADDRESS = bus[1];
  } catch (err) {
    await session.stop();
    throw err;
  }
  return session;
}

/**
 * The program alone on a virtual display, as a user starts it: no WebDriver,
 * so nothing in the page can be asked; X tools drive it. Waits for its window.
 */
export async function startPlainDesktop({ name = 'desktop-plain' } = {}) {
  const session = await startSession(name, 'plain');
  try {
    await until('the main window', () => session.findWindow('Glowbard Studio'), 20000);
  } catch (err) {
    await session.stop();
    throw err;
  }
  return session;
}

/**
 * Starts the virtual display, the window manager and the WebDriver server,
 * then the program in a WebDriver session, and waits for its page and bridge.
 * `name` names the session's log in the artifacts folder; `args` go on the
 * program's command line. The session's `env` reaches its display and its
 * session bus (where a second launch of the program finds the first).
 */
export async function startDesktop({ name = 'desktop', scriptTimeoutMs = 60000, args = [] } = {}) {
  const port = await freePort();
  const session = await startSession(name, String(port));
  try {
    await until('WebDriver', async () => (await session.wd('GET', '/status')).ready, 20000);
    await session.launch({ scriptTimeoutMs, args });
  } catch (err) {
    await session.stop();
    throw err;
  }
  return session;
}
