// Device status and upload on the page: the status text of every mode, the
// poll's timing and in-flight rule, the upload's busy state, its notices and
// which back-end events it hears.
import { describe, it, mock } from 'node:test';
import assert from 'node:assert/strict';

import { createPicoPoller, formatPicoStatus, initPicoStatus, PICO_POLL_INTERVAL_MS } from '../../../frontend/src/ui/picoStatus.js';
import { UploadUI, formatManualEjectNotice, formatUploadSummary, initUpload } from '../../../frontend/src/ui/upload.js';

const BUSY_TITLE = '\n\nWarning: Serial port is in use by another application (Arduino IDE, PuTTY, etc.). Auto-reset after upload will fail.';

describe('formatPicoStatus', () => {
    const on = (fields) => ({ connected: true, usbDrive: '', serialPort: '', serialPortLocked: false, ...fields });
    const cases = [
        [undefined, 'Pico: Not detected', 'No Glowbard device detected'],
        [{ connected: false, mode: 'USB', usbDrive: '/media/u/G/' }, 'Pico: Not detected', 'No Glowbard device detected'],
        [{ connected: 'true', mode: 'USB' }, 'Pico: Not detected', 'No Glowbard device detected'],
        [on({ mode: 'USB', usbDrive: 'E:/', serialPort: 'COM5', serialPortLocked: true }), 'Pico: USB (E:/, COM5) [PORT BUSY]', `Glowbard USB upload volume detected${BUSY_TITLE}`],
        [on({ mode: 'USB+SERIAL', usbDrive: '/media/u/GLOWBARD/', serialPort: '/dev/ttyACM0' }), 'Pico: USB (/media/u/GLOWBARD/, /dev/ttyACM0)', 'Glowbard USB upload volume detected'],
        [on({ mode: 'usb', usbDrive: 'E:/' }), 'Pico: USB (E:/)', 'Glowbard USB upload volume detected'],
        [on({ mode: 'USB' }), 'Pico: USB', 'Glowbard USB upload volume detected'],
        [on({ mode: 'BOOTLOADER', usbDrive: 'E:/', serialPort: 'COM5', serialPortLocked: true }), 'Pico: Bootloader (E:/)', 'Pico is in UF2 bootloader mode'],
        [on({ mode: 'BOOTLOADER' }), 'Pico: Bootloader', 'Pico is in UF2 bootloader mode'],
        [on({ mode: 'SERIAL', serialPort: 'COM5' }), 'Pico: Connected (COM5)', 'Glowbard serial connection detected'],
        [on({ mode: 'SERIAL' }), 'Pico: Connected', 'Glowbard serial connection detected'],
        [on({ mode: 'SERIAL', serialPort: 'COM5', serialPortLocked: true }), 'Pico: Connected (COM5) [PORT BUSY]', `Glowbard serial connection detected${BUSY_TITLE}`],
        [on({ mode: 'SOMETHING', serialPortLocked: 'yes' }), 'Pico: Connected', 'Glowbard device detected'],
        [on({}), 'Pico: Connected', 'Glowbard device detected'],
        [on({ mode: 'NONE', serialPortLocked: true }), 'Pico: Connected [PORT BUSY]', `Glowbard device detected${BUSY_TITLE}`],
    ];
    it('gives the text and tooltip of every mode', () => {
        for (const [status, text, title] of cases) assert.deepEqual(formatPicoStatus(status), { text, title }, JSON.stringify(status));
    });
});

/** Timers the test runs by hand. */
function handTimers() {
    const timers = { fn: null, ms: null, cleared: false };
    return {
        timers,
        setTimer: (fn, ms) => { timers.fn = fn; timers.ms = ms; return 7; },
        clearTimer: (id) => { timers.cleared = id === 7; },
    };
}

describe('status poll', () => {
    it('asks at once, then every 1500 ms, with at most one ask outstanding', async () => {
        const { timers, setTimer, clearTimer } = handTimers();
        const answers = [];
        let asked = 0;
        const shown = [];
        const poller = createPicoPoller({
            ask: () => { asked++; return new Promise((resolve, reject) => answers.push({ resolve, reject })); },
            show: (view) => shown.push(view.text),
            setTimer, clearTimer,
        });
        assert.equal(asked, 1);
        assert.equal(timers.ms, PICO_POLL_INTERVAL_MS);
        timers.fn(); // the first ask is still waiting
        timers.fn();
        assert.equal(asked, 1);
        answers[0].resolve({ connected: true, mode: 'SERIAL', serialPort: '/dev/ttyACM0' });
        await new Promise((r) => setImmediate(r));
        assert.deepEqual(shown, ['Pico: Connected (/dev/ttyACM0)']);
        timers.fn();
        assert.equal(asked, 2);
        answers[1].reject(new Error('bridge gone'));
        await new Promise((r) => setImmediate(r));
        assert.deepEqual(shown, ['Pico: Connected (/dev/ttyACM0)'], 'a failed ask leaves the text');
        timers.fn();
        assert.equal(asked, 3, 'the mark is cleared after a failure');
        poller.stop();
        assert.equal(timers.cleared, true);
    });

    it('runs on real timers at the interval', async () => {
        mock.timers.enable({ apis: ['setInterval'] });
        try {
            let asked = 0;
            const poller = createPicoPoller({ ask: async () => { asked++; return null; }, show() {} });
            await Promise.resolve();
            mock.timers.tick(1499);
            assert.equal(asked, 1);
            mock.timers.tick(1);
            assert.equal(asked, 2);
            await new Promise((r) => setImmediate(r));
            mock.timers.tick(1500);
            await new Promise((r) => setImmediate(r));
            mock.timers.tick(1500);
            assert.equal(asked, 4);
            poller.stop();
        } finally {
            mock.timers.reset();
        }
    });

    it('is hidden and silent in the online version; shown and polled on the desktop', async () => {
        const item = { hidden: false, textContent: '', title: '', classList: { toggle(c, on) { item.connected = on; } } };
        const sep = { hidden: false };
        const doc = { getElementById: (id) => ({ 'status-pico': item, 'status-pico-sep': sep })[id] || null };
        let asked = 0;
        const online = { capabilities: { picoStatus: false }, getPicoConnectionStatus: () => { asked++; } };
        assert.equal(initPicoStatus({ doc, backend: online }), null);
        assert.deepEqual([item.hidden, sep.hidden, asked], [true, true, 0]);

        item.hidden = false;
        sep.hidden = false;
        const { setTimer, clearTimer } = handTimers();
        const desk = { capabilities: { picoStatus: true }, getPicoConnectionStatus: async () => ({ connected: true, mode: 'USB', usbDrive: '/media/u/G/' }) };
        const poller = initPicoStatus({ doc, backend: desk, timers: { setTimer, clearTimer } });
        assert.equal(item.textContent, 'Pico: Not detected');
        await new Promise((r) => setImmediate(r));
        assert.deepEqual([item.hidden, item.textContent, item.title, item.connected], [false, 'Pico: USB (/media/u/G/)', 'Glowbard USB upload volume detected', true]);
        poller.stop();
    });
});

describe('manual-eject notice', () => {
    const HINT = 'Alternatively, you can Safely eject the Pico drive. This will flush and load the show.bin file';
    const cases = [
        [{ drive: '/media/u/G/', reason: 'PORT_LOCKED:/dev/ttyACM0' }, 'Serial Port In Use',
            ['Upload complete (/media/u/G/), but auto-reset failed.', ' ', 'Another application is using /dev/ttyACM0.', '',
                'Close any other application that utilizes the serial port (i.e. Arduino IDE, PuTTY, Serial Monitor...) then try uploading again.', ' ', HINT]],
        [{ drive: 'E:/', reason: 'PORT_LOCKED:' }, 'Serial Port In Use',
            ['Upload complete (E:/), but auto-reset failed.', ' ', 'Another application is using serial port.', '',
                'Close any other application that utilizes the serial port (i.e. Arduino IDE, PuTTY, Serial Monitor...) then try uploading again.', ' ', HINT]],
        [{ drive: 'E:/', reason: 'RESET_FAILED' }, 'Manual Eject Required',
            ['Upload complete (E:/), but auto-reset failed.', ' ', 'The device did not respond to the reset command.', ' ', HINT]],
        [{ drive: '', reason: 'no suitable USB serial ports found' }, 'Manual Eject Required',
            ['Upload complete, but auto-reset failed.', ' ', 'no suitable USB serial ports found', ' ', HINT]],
        [{}, 'Manual Eject Required', ['Upload complete, but auto-reset failed.', ' ', HINT]],
    ];
    it('has the title and lines of each reason', () => {
        for (const [payload, title, lines] of cases) {
            assert.deepEqual(formatManualEjectNotice(payload), { title, message: lines.join('\n') }, JSON.stringify(payload));
        }
    });

    it('summarises what the show sends', () => {
        assert.equal(formatUploadSummary({ events: 1204, maxEvents: 65535, props: 48, lengthMs: 135300 }), '1,204 of 65,535 events · 48 props · 02:15.30');
        assert.equal(formatUploadSummary({ events: 1, maxEvents: 65535, props: 1, lengthMs: 0 }), '1 of 65,535 events · 1 prop · 00:00.00');
        assert.equal(formatUploadSummary(null), '');
    });
});

/** Elements of the upload: button with icon and label, dialog, status lines, body. */
function uploadPage() {
    const el = (extra = {}) => {
        const attrs = {};
        const classes = new Set();
        return {
            attrs, classes, textContent: '', hidden: false, disabled: false, title: '',
            setAttribute: (k, v) => { attrs[k] = String(v); },
            removeAttribute: (k) => { delete attrs[k]; },
            classList: { add: (...c) => c.forEach((x) => classes.add(x)) },
            ...extra,
        };
    };
    const icon = el({ className: 'fas fa-microchip' });
    const label = el({ textContent: 'Upload' });
    const button = el({ querySelector: (sel) => (sel === 'i' ? icon : label) });
    const nodes = { 'btn-upload': button, 'upload-modal': el(), 'upload-message': el(), 'upload-summary': el() };
    const body = el();
    const doc = { body, getElementById: (id) => nodes[id] || null, defaultView: { requestAnimationFrame: (fn) => setImmediate(fn) } };
    return { doc, button, icon, label, body, nodes };
}

function recorder() {
    const shown = [];
    return {
        shown,
        errorHandler: {
            success: (m) => shown.push(['success', m]),
            handle: (e, { prefix }) => {
                const text = e instanceof Error ? e.message : String(e);
                shown.push(['error', prefix ? `${prefix}: ${text}` : text]);
                return { success: false, message: text };
            },
        },
    };
}

describe('upload', () => {
    it('is busy from the click until the answer, hears events only then, and tells the result', async () => {
        const page = uploadPage();
        const { shown, errorHandler } = recorder();
        const handlers = {};
        const confirms = [];
        let finish;
        const projectService = {
            backend: { capabilities: { upload: true } },
            uploadToDevice: () => new Promise((resolve) => { finish = resolve; }),
        };
        const ui = initUpload({
            doc: page.doc, projectService, errorHandler,
            showConfirm: async (message, title) => { confirms.push(title); return true; },
            events: { on: (name, fn) => { handlers[name] = fn; } },
        });
        assert.deepEqual(Object.keys(handlers).sort(), ['upload:manual-eject', 'upload:status', 'upload:summary']);
        handlers['upload:status']('Generating show.bin...');
        handlers['upload:manual-eject']({ drive: 'E:/', reason: 'RESET_FAILED' });
        assert.equal(page.nodes['upload-message'].textContent, '');
        assert.deepEqual(confirms, []);

        const running = ui.run();
        assert.equal(ui.canUpload(), false);
        assert.equal(await ui.run(), null, 'a second click while busy does nothing');
        assert.deepEqual([page.nodes['upload-modal'].attrs['aria-hidden'], page.body.attrs['aria-busy'], page.button.disabled], ['false', 'true', true]);
        assert.deepEqual([page.icon.className, page.label.textContent, page.nodes['upload-message'].textContent], ['fas fa-spinner fa-spin', 'Uploading...', 'Preparing upload...']);
        await new Promise((r) => setImmediate(r));
        handlers['upload:status']('  Looking for Glowbard USB drive...  ');
        handlers['upload:status']('   ');
        handlers['upload:summary']({ events: 3, maxEvents: 65535, props: 2, lengthMs: 4000 });
        handlers['upload:manual-eject']({ drive: 'E:/', reason: 'PORT_LOCKED:COM5' });
        assert.equal(page.nodes['upload-message'].textContent, 'Looking for Glowbard USB drive...');
        assert.deepEqual([page.nodes['upload-summary'].hidden, page.nodes['upload-summary'].textContent], [false, '3 of 65,535 events · 2 props · 00:04.00']);
        assert.deepEqual(confirms, ['Serial Port In Use']);

        finish({ success: true, message: 'Success! Uploaded 3 events. Device is reloading.' });
        await running;
        assert.deepEqual(shown, [['success', 'Success! Uploaded 3 events. Device is reloading.']]);
        assert.deepEqual([page.nodes['upload-modal'].attrs['aria-hidden'], 'aria-busy' in page.body.attrs, page.button.disabled], ['true', false, false]);
        assert.deepEqual([page.icon.className, page.label.textContent], ['fas fa-microchip', 'Upload']);
        assert.equal(page.nodes['upload-message'].textContent, 'Looking for Glowbard USB drive...', 'the status line keeps its last text');
        handlers['upload:manual-eject']({ drive: 'E:/', reason: 'Device did not disconnect/reload automatically after the reset command.' });
        assert.deepEqual(confirms, ['Serial Port In Use'], 'a late watcher event is dropped');
    });

    it('reports a failed upload and an exception as errors and leaves busy', async () => {
        const page = uploadPage();
        const { shown, errorHandler } = recorder();
        const answers = [{ success: false, message: 'No Pico found. (Hold CONFIG btn while plugging in?)' }, new Error('bridge gone')];
        const projectService = {
            backend: { capabilities: { upload: true } },
            uploadToDevice: async () => { const a = answers.shift(); if (a instanceof Error) throw a; return a; },
        };
        const ui = new UploadUI({ doc: page.doc, projectService, errorHandler, showConfirm: async () => true });
        await ui.run();
        await ui.run();
        assert.deepEqual(shown, [['error', 'No Pico found. (Hold CONFIG btn while plugging in?)'], ['error', 'Upload Error: bridge gone']]);
        assert.deepEqual([ui.uploadInProgress, page.button.disabled, page.label.textContent], [false, false, 'Upload']);
    });

    it('is refused in the online version, with the reason on the button', async () => {
        const page = uploadPage();
        const { errorHandler } = recorder();
        let called = 0;
        const projectService = { backend: { capabilities: { upload: false } }, uploadToDevice: async () => { called++; } };
        const ui = initUpload({ doc: page.doc, projectService, errorHandler, showConfirm: async () => true, events: null });
        assert.deepEqual([page.button.disabled, page.button.title, [...page.button.classes]], [true, 'Upload requires the desktop app', ['opacity-50', 'cursor-not-allowed']]);
        assert.equal(ui.canUpload(), false);
        assert.equal(await ui.run(), null);
        assert.equal(called, 0);
    });
});
