// The device in the desktop program, end to end, against the simulated Pico
// (tests/tools/simulated-pico.py: a tmpfs upload drive under /media and a
// pseudo-terminal named to the program as an extra serial device): the
// status bar follows the device as it comes and goes; Upload writes a
// show.bin byte-identical to glowbard-compile's, sends exactly "r\n", the
// device reloads and the success notice shows; a port held by another
// program gives the "Serial Port In Use" notice; a drive without a port gives
// the manual-eject notice.
//
// Mounting needs root (as in CI); elsewhere the file is skipped with the reason.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { BUILD_DIR, IN_CI, ROOT, desktopNeeds, startDesktop, until } from './lib/desktop.js';

const COMPILER = process.env.GLOWBARD_COMPILE || path.join(BUILD_DIR, 'studio/cli/glowbard-compile');
const TOOL = path.join(ROOT, 'tests/tools/simulated-pico.py');
const needs = desktopNeeds(['python3']);
const missing = [...needs.missing, ...(fs.existsSync(COMPILER) ? [] : [COMPILER])];
const isRoot = typeof process.getuid === 'function' && process.getuid() === 0;
const skip = (missing.length > 0 || !isRoot) && !IN_CI
    ? (missing.length ? `missing: ${missing.join(', ')}` : 'mounting the simulated drive needs root')
    : false;

const USER = 'glowbard-e2e';
const LABEL = `GLOWBARD${process.pid}`;
const MOUNT = `/media/${USER}/${LABEL}/`;

let desk = null;
let dir = null;
let pico = null;

/** The simulated Pico: commands on its input, its JSON events collected. */
function startPico(state) {
    const proc = spawn('python3', [TOOL, state, '--user', USER, '--label', LABEL, '--unplugged'], { stdio: ['pipe', 'pipe', 'pipe'] });
    const events = [];
    let stderr = '';
    readline.createInterface({ input: proc.stdout }).on('line', (line) => {
        try {
            events.push(JSON.parse(line));
        } catch {
            events.push({ text: line });
        }
    });
    proc.stderr.on('data', (d) => { stderr += d; });
    return {
        proc,
        events,
        stderr: () => stderr,
        send: (command) => proc.stdin.write(`${command}\n`),
        /** Waits for an event with this key after the first `from` events; yields it. */
        waitFor: (key, from = 0, ms = 10000) => until(`the simulated Pico's "${key}"`, () => events.slice(from).find((e) => key in e), ms),
        stop: async () => {
            if (proc.exitCode !== null) return;
            proc.stdin.end('quit\n');
            await until('the simulated Pico to end', () => proc.exitCode !== null, 5000).catch(() => proc.kill('SIGTERM'));
        },
    };
}

before(async () => {
    if (skip) return;
    if (missing.length) throw new Error(`missing: ${missing.join(', ')}`);
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'glowbard-pico-'));
    pico = startPico(path.join(dir, 'pico'));
    await pico.waitFor('ready').catch((err) => { throw new Error(`${err.message}: ${pico.stderr()}`); });
    // The one user-facing way to name a serial device the USB enumeration does not show.
    process.env.GLOWBARD_EXTRA_SERIAL_PORTS = `${path.join(dir, 'pico', 'ttyPICO')},2E8A,Simulated Pico`;
    desk = await startDesktop({ name: 'pico-desktop' });
    await until('the first frame', () => desk.inPage("return document.documentElement.dataset.ready === 'true';"), 20000);
    await desk.inPage(INSTRUMENT);
});

after(async () => {
    delete process.env.GLOWBARD_EXTRA_SERIAL_PORTS;
    await desk?.stop();
    await pico?.stop();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
    try {
        fs.rmdirSync(path.dirname(MOUNT)); // the tool's /media/<user>, when nothing else is in it
    } catch {
        // Left as it is.
    }
});

// Records the notices, the confirmation dialogs and each upload's result.
const INSTRUMENT = `
    const toast = document.getElementById('toast');
    window.__notices = [];
    new MutationObserver(() => {
        if (toast.classList.contains('show')) window.__notices.push(toast.textContent);
    }).observe(toast, { attributes: true, attributeFilter: ['class'] });
    window.__uploads = [];
    const service = app.projectService;
    const upload = service.uploadToDevice.bind(service);
    service.uploadToDevice = () => {
        const result = upload();
        window.__uploads.push(result);
        return result;
    };
`;

const statusText = () => desk.inPage("return document.getElementById('status-pico').textContent;");

/** A show with two LED tracks over two prop groups, loaded as the open project. */
async function loadShow() {
    return desk.inPage(`
        const state = app.stateManager.state;
        const clip = (id, type, startTime, duration, props) => ({ id, type, startTime, duration, props });
        app.stateManager.update((s) => {
            s.project.propGroups = [{ id: 'gA', name: 'A', ids: '1-8' }, { id: 'gB', name: 'B', ids: '9-12, 20' }];
            s.project.tracks = [
                { id: 'tA', type: 'led', label: 'A', groupId: 'gA', clips: [clip('c1', 'rainbow', 0, 4000, { speed: 1, frequency: 2 }), clip('c2', 'strobe', 4000, 1500, { color: '#ff0000', rate: 8 })] },
                { id: 'tB', type: 'led', label: 'B', groupId: 'gB', clips: [clip('c3', 'chase', 500, 3000, { color: '#00ff00', speed: 2, width: 0.2 })] },
            ];
        });
        return JSON.stringify(app.stateManager.get('project'));`);
}

/** Clicks Upload as a user would and waits for the upload's own end; yields its result and the notices. */
async function upload() {
    const before = await desk.inPage('return window.__uploads.length;');
    const found = await desk.wds('POST', '/element', { using: 'css selector', value: '#btn-upload' });
    const element = Object.values(found)[0];
    // A closing dialog fades out before it lets clicks through.
    await until('a click on Upload', () => desk.wds('POST', `/element/${element}/click`, {}).then(() => true, (err) => {
        if (/element click intercepted/.test(err.message)) return false;
        throw err;
    }), 5000);
    await until('the upload to start', () => desk.inPage('return window.__uploads.length;').then((n) => n > before), 5000)
        .catch(async (err) => {
            await desk.screenshot('pico-desktop-no-upload.png');
            const info = await desk.inPage("const b = document.getElementById('btn-upload'); return { disabled: b.disabled, title: b.title, html: b.outerHTML, uploads: window.__uploads.length, active: document.activeElement && document.activeElement.id };");
            throw new Error(`${err.message}: ${JSON.stringify(info)}`);
        });
    const result = await desk.inPage('return await window.__uploads[window.__uploads.length - 1];');
    await until('the busy state to end', () => desk.inPage("return document.getElementById('upload-modal').getAttribute('aria-hidden') === 'true' && !document.getElementById('btn-upload').disabled;"), 5000);
    return result;
}

/** Title and text of the confirmation dialog once it is open; closes it with OK. */
async function answerNotice() {
    await until('the notice dialog', () => desk.inPage("return document.getElementById('confirm-modal').getAttribute('aria-hidden') === 'false';"), 10000);
    const shown = await desk.inPage("return { title: document.getElementById('confirm-title').textContent, message: document.getElementById('confirm-message').textContent };");
    await desk.inPage("document.getElementById('confirm-ok').click();");
    return shown;
}

test('status bar follows the device; Upload writes the compiled show, resets the device and reports success', { skip }, async () => {
    assert.equal(await statusText(), 'Pico: Not detected');
    const plugged = pico.events.length;
    pico.send('plug');
    await pico.waitFor('plugged', plugged);
    const port = path.join(dir, 'pico', 'ttyPICO');
    const expected = `Pico: USB (${MOUNT}, ${port})`;
    await until(`"${expected}" within 2 s`, async () => (await statusText()) === expected, 2000);
    await desk.screenshot('pico-desktop-status.png');

    const json = await loadShow();
    const eventsBefore = pico.events.length;
    const result = await upload();
    assert.equal(result.success, true, result.message);
    assert.match(result.message, /^Success! Uploaded \d+ events\. Device is reloading\.$/);
    const reloaded = await pico.waitFor('reloaded', eventsBefore);
    assert.ok(reloaded.show, 'the device found show.bin on its drive');

    const source = path.join(dir, 'show.json');
    fs.writeFileSync(source, json);
    const compiled = path.join(dir, 'compiled.bin');
    execFileSync(COMPILER, [source, '-o', compiled]);
    assert.ok(fs.readFileSync(reloaded.show).equals(fs.readFileSync(compiled)), 'show.bin as glowbard-compile writes it');
    // The dialog said what was sent: the file's event count, props 1-8, 9-12 and 20, its length.
    const summary = await desk.inPage("return document.getElementById('upload-summary').textContent;");
    const events = fs.readFileSync(compiled).readUInt16LE(6);
    assert.match(summary, new RegExp(`^${events.toLocaleString('en-US')} of 65,535 events · 13 props · \\d\\d:\\d\\d\\.\\d\\d$`));
    assert.equal(fs.readFileSync(path.join(dir, 'pico', 'serial.log'), 'latin1'), 'r\n');
    await until('the success notice', () => desk.inPage('return window.__notices.includes(arguments[0]);', result.message), 3000);
    assert.equal(fs.existsSync(MOUNT), false, 'the drive went away');

    pico.send('unplug');
    await until('"Pico: Not detected" after it goes', async () => (await statusText()) === 'Pico: Not detected', 2000);
});

test('a port held by another program: the upload succeeds with the "Serial Port In Use" notice', { skip }, async () => {
    const from = pico.events.length;
    pico.send('plug');
    await pico.waitFor('plugged', from);
    pico.send('lock');
    await pico.waitFor('locked', from);
    await until('the busy port in the status bar', async () => (await statusText()).endsWith('[PORT BUSY]'), 4000);
    const [result, notice] = await Promise.all([upload(), answerNotice()]);
    assert.equal(result.success, true);
    assert.equal(result.message, `Success! Uploaded ${/(\d+) events/.exec(result.message)[1]} events to ${MOUNT}. Manual eject required.`);
    assert.equal(notice.title, 'Serial Port In Use');
    assert.match(notice.message, new RegExp(`^Upload complete \\(${MOUNT.replace(/[/]/g, '\\/')}\\), but auto-reset failed\\.\\n \\nAnother application is using .*ttyPICO\\.`));
    assert.equal(fs.existsSync(path.join(MOUNT, 'show.bin')), true, 'written, waiting for a manual eject');
    pico.send('unlock');
});

test('a drive without a serial port: the manual-eject notice', { skip }, async () => {
    fs.unlinkSync(path.join(dir, 'pico', 'ttyPICO')); // the port goes, the drive stays
    await until('the drive alone in the status bar', async () => (await statusText()) === `Pico: USB (${MOUNT})`, 4000);
    const [result, notice] = await Promise.all([upload(), answerNotice()]);
    assert.equal(result.success, true);
    assert.equal(notice.title, 'Manual Eject Required');
    assert.equal(notice.message.split('\n')[2], 'no suitable USB serial ports found');
    pico.send('unplug');
    await until('"Pico: Not detected"', async () => (await statusText()) === 'Pico: Not detected', 4000);
});
